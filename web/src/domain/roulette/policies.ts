// The roulette policies: each reads a table's numbers and its progression and decides what, if anything, to bet.
import type { Side } from "../baccarat";
import { buildPatternIndex, matchPattern, sidesText } from "../engine/matching";
import type { PatternEntry } from "../strategy";
import { findBet } from "./catalogue";
import { amountAt, PROGRESSION_LABELS, type Progression, type ProgressionKind, progressionAmount } from "./progression";
import { coldest, hottest, rankNumbers } from "./stats";
import { AXIS_LABELS, AXIS_SIDES, type Axis, mapNumbers, RED_NUMBERS } from "./wheel";
import { CORE_FOUR, type CustomPreset, ROTATION_ZONES, ZERO_NEAR, ZONE_PRESETS, zoneOfNumber } from "./zones";

export const POLICIES = ["outside", "custom", "frequency", "zone", "straight", "ai"] as const;
export type Policy = (typeof POLICIES)[number];

export const POLICY_LABELS: Readonly<Record<Policy, string>> = {
  outside: "바깥 베팅",
  custom: "번호 묶음",
  frequency: "출현 번호",
  zone: "구역 순환",
  straight: "단독 번호",
  ai: "자동 추천",
};

/** The engine name that each bet of a policy carries. */
export const POLICY_ENGINES: Readonly<Record<Policy, string>> = {
  outside: "외곽·중국매",
  custom: "커스텀 영역",
  frequency: "빈도 순위",
  zone: "구역 순환",
  straight: "단독번호",
  ai: "지능 가중치",
};

export const STRAIGHT_PRESETS = ["core4", "zero_near", "hot4"] as const;
export type StraightPreset = (typeof STRAIGHT_PRESETS)[number];
export const STRAIGHT_PRESET_LABELS: Readonly<Record<StraightPreset, string>> = {
  core4: "핵심 4개 (0·7·17·23)",
  zero_near: "0 주변 6개",
  hot4: "자주 나온 4개",
};

export interface PolicySettings {
  policy: Policy;
  progression: ProgressionKind;
  axis: Axis;
  customPreset: CustomPreset;
  zeroHandling: "skip" | "bet";
  freqDirection: "hot" | "cold";
  freqCount: number;
  freqWindow: number;
  zoneAlwaysMove: boolean;
  straightPreset: StraightPreset;
  straightResetAll: boolean;
}

export const DEFAULT_POLICY: PolicySettings = {
  policy: "outside",
  progression: "martingale",
  axis: "color",
  customPreset: "quarter",
  zeroHandling: "skip",
  freqDirection: "hot",
  freqCount: 4,
  freqWindow: 100,
  zoneAlwaysMove: true,
  straightPreset: "core4",
  straightResetAll: false,
};

/** What a table brings to a decision. */
export interface PolicyInput {
  numbers: readonly number[];
  progression: Progression;
  ladder: readonly number[];
  /** Baccarat-style patterns for the outside bets, and whether they bet in reverse. */
  entries: readonly PatternEntry[];
  reverse: boolean;
  /** The custom zone kept for the table, by name. */
  keptZone: string | null;
  /** Under martingale without reset-all, each straight number's own step. */
  straightSteps: Readonly<Record<number, number>>;
  /** Spins of the table in its shoe; the history's length when unknown. */
  spins: number;
}

export interface RouletteDecision {
  bet: boolean;
  policy: Policy;
  side: Side | null;
  unit: number;
  total: number;
  /** The bet's catalogue token, for a single bet ("RED", "1D"); null for a set of straight numbers. */
  token: string | null;
  numbers: number[];
  /** The amount on each target number, in the order of `numbers`. */
  perNumber: number[];
  payout: number;
  spots: number;
  badge: string;
  label: string;
  sub: string;
  status: string;
  detail: string;
  /** The custom zone bet or waited for, to keep for the table. */
  zone: string | null;
  confidence?: number;
}

const won = (amount: number) => `${amount.toLocaleString("ko-KR")}원`;
const down100 = (amount: number) => Math.floor(amount / 100) * 100;
/** An amount split over `count` numbers: to 100 when at least 100, else at least 1. */
const split = (amount: number, count: number) => {
  const share = amount / Math.max(1, count);
  return share >= 100 ? down100(share) : Math.max(1, Math.floor(share));
};

const OUTSIDE_TOKENS: Readonly<Record<Axis, Readonly<Record<Side, string>>>> = {
  color: { B: "RED", P: "BLACK" },
  parity: { B: "ODD", P: "EVEN" },
  range: { B: "LOW", P: "HIGH" },
};

function rest(policy: Policy, fields: Partial<RouletteDecision>): RouletteDecision {
  return {
    bet: false,
    policy,
    side: null,
    unit: 0,
    total: 0,
    token: null,
    numbers: [],
    perNumber: [],
    payout: 0,
    spots: 0,
    badge: "쉬기",
    label: "쉬기",
    sub: "",
    status: "",
    detail: "",
    zone: null,
    ...fields,
  };
}

function numbersBet(
  policy: Policy,
  numbers: readonly number[],
  unit: number,
  fields: Partial<RouletteDecision>,
): RouletteDecision {
  return rest(policy, {
    bet: unit > 0 && numbers.length > 0,
    unit,
    total: unit * numbers.length,
    numbers: [...numbers],
    perNumber: numbers.map(() => unit),
    payout: 35,
    spots: numbers.length,
    ...fields,
  });
}

export function decide(settings: PolicySettings, input: PolicyInput): RouletteDecision {
  switch (settings.policy) {
    case "outside":
      return decideOutside(settings, input);
    case "custom":
      return decideCustom(settings, input);
    case "frequency":
      return decideFrequency(settings, input);
    case "zone":
      return decideZone(settings, input);
    case "straight":
      return decideStraight(settings, input);
    case "ai":
      return decideAi(settings, input);
  }
}

function decideOutside(settings: PolicySettings, input: PolicyInput): RouletteDecision {
  const prog = PROGRESSION_LABELS[settings.progression];
  const status = `바깥 베팅 (${AXIS_LABELS[settings.axis]}) · ${prog}`;
  const mapped = mapNumbers(input.numbers.slice(-100), settings.axis);
  const match = matchPattern(buildPatternIndex(input.entries), sidesText(mapped));
  if (!match) {
    const reason = input.entries.length === 0 ? "서식이 없습니다" : "맞는 서식 대기";
    return rest("outside", { sub: reason, status, detail: `${status} — ${reason}` });
  }
  const side: Side = input.reverse ? (match.entry.bet === "P" ? "B" : "P") : match.entry.bet;
  const amount = progressionAmount(input.progression, input.ladder);
  const sideLabel = AXIS_SIDES[settings.axis][side];
  const token = OUTSIDE_TOKENS[settings.axis][side];
  return rest("outside", {
    bet: amount > 0,
    side,
    unit: amount,
    total: amount,
    token,
    payout: 1,
    spots: 1,
    badge: sideLabel,
    label: sideLabel,
    sub: `서식 ${match.matched} · ${prog}`,
    status,
    detail: `${status} — 다음 추천: ${sideLabel} (${won(amount)})`,
  });
}

function decideCustom(settings: PolicySettings, input: PolicyInput): RouletteDecision {
  const preset = ZONE_PRESETS[settings.customPreset];
  const prog = PROGRESSION_LABELS[settings.progression];
  const step = input.progression.currentStep;
  const { numbers } = input;
  const last = numbers.at(-1);
  const secondLast = numbers.at(-2);
  const kept = preset.zones.find((zone) => zone.name === input.keptZone);
  const inForce = kept ?? (secondLast !== undefined ? zoneOfNumber(preset, secondLast) : undefined) ?? preset.zones[0];
  const candidate = (last !== undefined ? zoneOfNumber(preset, last) : undefined) ?? inForce;
  const resting = (status: string, zone: string | null) =>
    rest("custom", { sub: status, status, detail: `${preset.name} (${preset.summary}) — ${status}`, zone });
  if (last === undefined || !inForce || !candidate) return resting("번호 부족 (스핀 대기 중)", null);
  if (step > 1 && numbers.length < 2 && !kept) {
    return resting(`번호 부족 · 구분 '${inForce.group}' 대기 (${step}단계 보류)`, inForce.name);
  }
  if (last === 0 && settings.zeroHandling === "skip") {
    return resting(`0 출현 · 이번 판은 쉼 · 구분 '${inForce.group}' 대기`, inForce.name);
  }
  if (step > 1 && candidate.name !== inForce.name) {
    return resting(`대기 중 · 결과 ${last}번 → 구분 '${inForce.group}' 불일치 (${step}단계 유지)`, inForce.name);
  }
  const status =
    step > 1
      ? `대기 해제 · 구분 '${candidate.group}' 일치 → ${candidate.label} (${step}단계 재개)`
      : `현재 ${candidate.label} · 구분 '${candidate.group}' (${candidate.numbers.length}개 번호)`;
  const unit = split(progressionAmount(input.progression, input.ladder), candidate.numbers.length);
  return numbersBet("custom", candidate.numbers, unit, {
    side: "B",
    badge: `영역 ${candidate.name}`,
    label: candidate.label,
    sub: `구분 '${candidate.group}' · ${candidate.numbers.length}개 번호 · ${prog}`,
    status,
    detail: `${preset.name}: ${status} (번호당 ${won(unit)})`,
    zone: candidate.name,
  });
}

function decideFrequency(settings: PolicySettings, input: PolicyInput): RouletteDecision {
  const window = settings.freqWindow > 0 ? input.numbers.slice(-settings.freqWindow) : [...input.numbers];
  if (window.length === 0) {
    return rest("frequency", {
      sub: "번호 기록 대기 중",
      status: "번호 부족 (스핀 대기 중)",
      detail: "스핀 기록이 들어오면 빈도 순위를 계산합니다.",
    });
  }
  const hot = settings.freqDirection === "hot";
  const count = Math.min(12, Math.max(1, Math.round(settings.freqCount)));
  const ranks = rankNumbers(window);
  const picked = (hot ? hottest(ranks) : coldest(ranks)).slice(0, count).map((rank) => rank.n);
  const unit = split(progressionAmount(input.progression, input.ladder), picked.length);
  const word = hot ? "자주 나온" : "오래 안 나온";
  const status = `${word} ${picked.length}개 (${picked.join("·")}번)`;
  return numbersBet("frequency", picked, unit, {
    side: hot ? "B" : "P",
    badge: hot ? "출현 상위" : "미출현",
    label: status,
    sub: `번호: ${picked.join(" · ")} (${PROGRESSION_LABELS[settings.progression]})`,
    status,
    detail: `최근 ${window.length}판 기준 ${status} · 번호당 ${won(unit)}`,
  });
}

function decideZone(settings: PolicySettings, input: PolicyInput): RouletteDecision {
  const turn = settings.zoneAlwaysMove ? input.spins : input.progression.currentStep - 1;
  const index = ((turn % 4) + 4) % 4;
  const zone = ROTATION_ZONES[index] ?? ROTATION_ZONES[0];
  const next = ROTATION_ZONES[(index + 1) % 4] ?? ROTATION_ZONES[0];
  const mode = settings.zoneAlwaysMove ? "매 판 순환" : "단계 순환";
  const status = `현재 ${zone.name} → 다음 ${next.name} (${mode})`;
  const amount = progressionAmount(input.progression, input.ladder);
  const texts = {
    side: "B" as Side,
    badge: `${index + 1}구역`,
    label: zone.name,
    sub: `${status} · ${PROGRESSION_LABELS[settings.progression]}`,
    status,
    detail: `${status} (대상 번호 ${zone.numbers.length}개)`,
  };
  if (zone.payout === 2) {
    return rest("zone", {
      ...texts,
      bet: amount > 0,
      unit: amount,
      total: amount,
      token: zone.token,
      numbers: [...zone.numbers],
      perNumber: [],
      payout: 2,
      spots: 1,
    });
  }
  return numbersBet("zone", zone.numbers, split(amount, zone.numbers.length), texts);
}

function decideStraight(settings: PolicySettings, input: PolicyInput): RouletteDecision {
  const { numbers, progression, ladder } = input;
  let targets: number[];
  if (settings.straightPreset === "zero_near") targets = [...ZERO_NEAR];
  else if (settings.straightPreset === "hot4" && numbers.length > 0)
    targets = hottest(rankNumbers(numbers.slice(-100)))
      .slice(0, 4)
      .map((rank) => rank.n);
  else targets = [...CORE_FOUR];
  const martingale = settings.progression === "martingale";
  const ownSteps = martingale && !settings.straightResetAll;
  const steps = targets.map((n) => (ownSteps ? (input.straightSteps[n] ?? 1) : progression.currentStep));
  const perNumber = steps.map((step) =>
    split(amountAt(progression.kind, ladder, step, progression.isOnWinLine), targets.length),
  );
  const total = perNumber.reduce((sum, amount) => sum + amount, 0);
  const prog = PROGRESSION_LABELS[settings.progression];
  const resetLabel = martingale ? (settings.straightResetAll ? "당첨 시 전체 초기화" : "번호별 개별 초기화") : prog;
  const status = `${targets.length}개 번호 선택 (${resetLabel}) · 합계 ${won(total)}`;
  const items = targets.map((n, index) => `${n}번(${steps[index]}단)`).join(", ");
  return rest("straight", {
    bet: total > 0,
    side: "B",
    unit: perNumber[0] ?? 0,
    total,
    numbers: targets,
    perNumber,
    payout: 35,
    spots: targets.length,
    badge: `단독 ${targets.length}곳`,
    label: `단독 ${targets.join("·")}번`,
    sub: martingale
      ? `${STRAIGHT_PRESET_LABELS[settings.straightPreset]} · ${settings.straightResetAll ? "전체 초기화" : "개별 초기화"} · ${prog}`
      : `${STRAIGHT_PRESET_LABELS[settings.straightPreset]} · ${prog}`,
    status,
    detail: `${status} — 번호별 단계: ${items}`,
  });
}

/** Each straight number's step after a result under martingale without reset-all. */
export function advanceStraightSteps(
  steps: Readonly<Record<number, number>>,
  targets: readonly number[],
  number: number,
  maxStep: number,
): Record<number, number> {
  const next = { ...steps };
  for (const n of targets) {
    const step = next[n] ?? 1;
    next[n] = n === number || step >= maxStep ? 1 : step + 1;
  }
  return next;
}

const AI_PICKS = [
  { token: "RED", label: "빨강", side: "B" as Side, covers: (n: number) => RED_NUMBERS.has(n) },
  { token: "BLACK", label: "검정", side: "P" as Side, covers: (n: number) => n !== 0 && !RED_NUMBERS.has(n) },
  { token: "ODD", label: "홀", side: "B" as Side, covers: (n: number) => n % 2 === 1 },
  { token: "EVEN", label: "짝", side: "P" as Side, covers: (n: number) => n !== 0 && n % 2 === 0 },
  { token: "LOW", label: "1~18", side: "B" as Side, covers: (n: number) => n >= 1 && n <= 18 },
  { token: "HIGH", label: "19~36", side: "P" as Side, covers: (n: number) => n >= 19 },
] as const;
const OPPOSITE: Readonly<Record<string, string>> = {
  RED: "BLACK",
  BLACK: "RED",
  ODD: "EVEN",
  EVEN: "ODD",
  LOW: "HIGH",
  HIGH: "LOW",
};

export interface AiScore {
  token: string;
  label: string;
  side: Side;
  score: number;
  confidence: number;
  reasons: string[];
}

const EVEN_SHARE = 18 / 37;

/** The six outside bets scored on the last 60 numbers, best first. */
export function scoreOutside(all: readonly number[]): AiScore[] {
  const numbers = all.slice(-60);
  const ranks = rankNumbers(numbers);
  const hot4 = hottest(ranks).slice(0, 4);
  const cold6 = coldest(ranks).slice(0, 6);
  const scores = AI_PICKS.map((pick) => {
    const opposite = AI_PICKS.find((other) => other.token === OPPOSITE[pick.token]) ?? pick;
    let streak = 0;
    for (let index = numbers.length - 1; index >= 0; index -= 1) {
      const n = numbers[index] as number;
      if (n === 0) continue;
      if (!opposite.covers(n)) break;
      streak += 1;
    }
    const share = numbers.filter(pick.covers).length / Math.max(1, numbers.length);
    const deviation = Math.abs(EVEN_SHARE - share);
    const hotShare = hot4.filter((rank) => pick.covers(rank.n)).length / 4;
    const coldShare = cold6.filter((rank) => pick.covers(rank.n)).length / 6;
    const longAbsent = cold6.filter((rank) => pick.covers(rank.n) && rank.gap >= 25);
    const u = Math.min(1, 0.25 * streak) * 1.5;
    const m = Math.min(1, 2.6 * Math.max(0, EVEN_SHARE - share) + 0.6 * deviation);
    const g = 0.55 * hotShare;
    const v = 0.45 * coldShare * 0.8;
    const b = 0.6 * (longAbsent.length / 6) * 1.2;
    const lastThree = numbers
      .filter((n) => n !== 0)
      .slice(-3)
      .map((n) => (pick.covers(n) ? "own" : "opp"));
    const pattern =
      lastThree.join() === "opp,own,opp" || lastThree.join() === "opp,opp,opp"
        ? 0.65
        : lastThree.slice(-2).join() === "own,own"
          ? 0.4
          : 0;
    const score = u + m + g + v + b + pattern * 2;
    const confidence = score <= 0 ? 0 : Math.min(0.99, Math.max(0.05, Math.round((score / 2.985) * 100) / 100));
    const reasons: string[] = [];
    if (streak >= 2) reasons.push(`${streak}연속 반전`);
    if (pattern > 0) reasons.push("서식 일치");
    if (deviation >= 0.05) reasons.push("구간 편향");
    if (longAbsent.length > 0) reasons.push("장기 미출현");
    if (hotShare >= 0.5) reasons.push("자주 나옴");
    if (coldShare >= 0.5) reasons.push("오래 안 나옴");
    if (reasons.length === 0) reasons.push("균형 분포");
    return { token: pick.token, label: pick.label, side: pick.side, score, confidence, reasons };
  });
  return scores.sort((a, b) => b.score - a.score || b.confidence - a.confidence);
}

function decideAi(settings: PolicySettings, input: PolicyInput): RouletteDecision {
  const count = input.numbers.length;
  if (count < 10) {
    const status = `기록 부족 (${count}/10판 · 최소 10판 필요)`;
    return rest("ai", {
      sub: status,
      status,
      detail: `기록 부족 (${count}/10판 · 최소 10판이 쌓이면 6대 가중치를 계산합니다)`,
    });
  }
  const best = scoreOutside(input.numbers)[0];
  const prog = PROGRESSION_LABELS[settings.progression];
  if (!best) return rest("ai", { sub: "추천 분석 대기", status: "추천 분석 대기", detail: "추천 분석 대기" });
  const status = `추천 1순위: ${best.label} (${best.reasons.slice(0, 2).join(" · ")})`;
  const detail = `추천 1순위: ${best.label} (근거 점수 ${Math.round(best.confidence * 100)}점 · ${best.reasons.join(" · ")})`;
  if (best.confidence < 0.55) return rest("ai", { sub: status, status, detail, confidence: best.confidence });
  const amount = progressionAmount(input.progression, input.ladder);
  const bet = findBet(best.token);
  return rest("ai", {
    bet: amount > 0,
    side: best.side,
    unit: amount,
    total: amount,
    token: best.token,
    numbers: [],
    payout: bet?.payout ?? 1,
    spots: 1,
    badge: best.label,
    label: `추천 · ${best.label}`,
    sub: `${best.reasons.join(" · ")} (${prog})`,
    status,
    detail,
    confidence: best.confidence,
  });
}

/** The axis an outside bet of `token` is judged on. */
export function axisOfToken(token: string): Axis | null {
  if (token === "RED" || token === "BLACK") return "color";
  if (token === "ODD" || token === "EVEN") return "parity";
  if (token === "LOW" || token === "HIGH") return "range";
  return null;
}
