// How a follow sizes its copies: the settings and their reading rules, the amount texts of the follow dialog and
// the tie insurance. Shared by the follow provider and the rail.
import { formatAmount, formatWon } from "../format";
import type { ProgressionSystem } from "../strategy";

export type StepMode = "ai" | "mine" | "insure";
export type AiVendor = "evolution" | "pragmatic";

export interface FollowSettings {
  ratio: number;
  perDecisionCap: number;
  maxStep: number;
  lossLimit: number;
  sizing: "ladder";
  stepMode: StepMode;
  multiplier: number;
  stepLimit: number;
  holdStep: boolean;
  stepAcrossRooms: boolean;
  reverse: boolean;
  pairAiIds?: string[];
}

/** The ceiling of one real copied bet. */
export const REAL_COPY_CEILING = 10_000_000;
export const MULTIPLIERS = [...Array.from({ length: 20 }, (_, i) => i + 1), 25, 30, 40, 50, 60, 70, 80, 90, 100];
export const STEP_MODE_LABELS: Record<StepMode, string> = { ai: "AI 그대로", mine: "AI 픽만", insure: "AI 보험" };

export const vendorOf = (aiId: string): AiVendor => (aiId.startsWith("evo-") ? "evolution" : "pragmatic");
export const vendorTag = (vendor: AiVendor): string => (vendor === "evolution" ? "에볼" : "프라");

const intIn = (value: unknown, low: number, high: number): number | null =>
  typeof value === "number" && Number.isInteger(value) && value >= low && value <= high ? value : null;

/** The largest loss limit of a follow. */
export const FOLLOW_LOSS_LIMIT_MAX = 1_000_000_000;

/** A loss limit above the largest one is held there, never read as none; anything but a whole won is none. */
function lossLimitOf(value: unknown): number {
  if (typeof value !== "number" || !Number.isInteger(value) || value < 0) return 0;
  return Math.min(value, FOLLOW_LOSS_LIMIT_MAX);
}

export const readStepMode = (value: unknown): StepMode => (value === "mine" || value === "insure" ? value : "ai");

/** Reads stored or received settings with the defaults and reading rules of a follow. */
export function normaliseSettings(raw: unknown, preferredMode: StepMode = "ai"): FollowSettings {
  const fields = (raw && typeof raw === "object" ? raw : {}) as Record<string, unknown>;
  const stepMode = fields.stepMode === undefined ? preferredMode : readStepMode(fields.stepMode);
  const pairs = Array.isArray(fields.pairAiIds)
    ? fields.pairAiIds.filter((id): id is string => typeof id === "string")
    : typeof fields.pairAiId === "string"
      ? [fields.pairAiId]
      : [];
  return {
    ratio: intIn(fields.ratio, 1, 1_000) ?? 50,
    perDecisionCap: intIn(fields.perDecisionCap, 0, 100_000_000) ?? 50_000,
    maxStep: intIn(fields.maxStep, 1, 100) ?? 5,
    lossLimit: lossLimitOf(fields.lossLimit),
    sizing: "ladder",
    stepMode,
    multiplier: intIn(fields.multiplier, 1, 100) ?? 1,
    stepLimit: intIn(fields.stepLimit, 1, 20) ?? 0,
    holdStep: typeof fields.holdStep === "boolean" ? fields.holdStep : stepMode === "ai",
    stepAcrossRooms: fields.stepAcrossRooms === true,
    reverse: fields.reverse === true,
    ...(pairs.length > 0 && { pairAiIds: pairs }),
  };
}

export const multiplierLabel = (m: number): string => (m > 1 ? `AI 금액 × ${m}` : "AI 금액 그대로");

const positive = (ladder: readonly number[]) => ladder.filter((amount) => amount > 0);

/** The largest stake of an "ai" follow, or null for the other modes or an empty ladder. */
export function followMaxBet(
  ladder: readonly number[],
  settings: Pick<FollowSettings, "stepMode" | "stepLimit" | "multiplier">,
): number | null {
  if (settings.stepMode !== "ai") return null;
  const steps = settings.stepLimit > 0 ? ladder.slice(0, settings.stepLimit) : ladder;
  const amounts = positive(steps);
  return amounts.length === 0 ? null : Math.max(...amounts) * settings.multiplier;
}

/** "최대 한 판 m", "한 판 m" or "한 판 f ~ 최대 m", with the group, the real ceiling and the recent top. */
export function maxBetText(max: number, first: number | null, recent: number | null, ais = 1): string {
  let text =
    first === null
      ? `최대 한 판 ${formatWon(max)}`
      : first >= max
        ? `한 판 ${formatWon(max)}`
        : `한 판 ${formatWon(first)} ~ 최대 ${formatWon(max)}`;
  if (ais === 2) text += "(두 AI 중 큰 쪽)";
  else if (ais >= 3) text += `(AI ${ais}개 중 큰 쪽)`;
  if (max > REAL_COPY_CEILING) text += ` · 실베팅은 ${formatWon(REAL_COPY_CEILING)}까지`;
  if (recent !== null && recent > 0 && recent <= max) text += ` · 최근엔 ${formatWon(recent)}까지`;
  return text;
}

/**
 * The maximum-bet line of an "ai" follow and its partners: the largest stake of the group (the AI's own ladder up to
 * `limit`, each partner's up to the step limit), from the smallest first stake, with the AI's recent top; without a
 * ladder, the range of its recent stakes. Null in the other modes or with nothing to tell.
 */
export function groupMaxBetLine(
  ladder: readonly number[],
  partners: readonly (readonly number[])[],
  settings: Pick<FollowSettings, "stepMode" | "stepLimit" | "multiplier">,
  limit: number,
  recent: readonly number[],
): string | null {
  if (settings.stepMode !== "ai") return null;
  const m = settings.multiplier;
  const own = followMaxBet(ladder, { ...settings, stepLimit: limit });
  const tops = [own, ...partners.map((other) => followMaxBet(other, settings))].filter((top) => top !== null);
  const recentStakes = positive(recent.slice(0, 50));
  if (tops.length === 0) return recentRange(recentStakes, m);
  const firsts = [ladder, ...partners].map((steps) => positive(steps)[0]).filter((first) => first !== undefined);
  const first = firsts.length > 0 ? Math.min(...firsts) * m : null;
  const recentTop = recentStakes.length > 0 ? Math.max(...recentStakes) * m : null;
  return maxBetText(Math.max(...tops), first, recentTop, 1 + partners.length);
}

/** "3만" for whole ten-thousands, else "3,500원". */
export const shortWon = (amount: number): string =>
  amount % 10_000 === 0 && amount > 0 ? `${amount / 10_000}만` : formatWon(amount);

export function stepLimitText(limit: number, ladder: readonly number[], multiplier: number): string {
  const head = "고른 단계까지만 AI 와 같이 올리고, AI 가 그보다 높게 걸면 나는 처음 금액(1단계)으로 겁니다.";
  const amounts = positive(ladder);
  if (limit <= 0 || limit >= amounts.length) return `${head} «끝까지» 는 AI 가 올리는 대로 끝까지 따라갑니다.`;
  const shown = amounts.slice(0, limit + 1);
  const mine = shown.map((amount, i) => (i < limit ? amount : (amounts[0] ?? 0)) * multiplier);
  const times = multiplier > 1 ? ` · ×${multiplier}` : "";
  return `${head} 예) ${limit}단계까지${times}: AI ${shown.map(shortWon).join(" → ")} 이면 나는 ${mine.map(shortWon).join(" → ")}`;
}

/** "1,000원 → 2,000원 …", at most five steps. */
export function ladderText(ladder: readonly number[]): string {
  const amounts = positive(ladder);
  if (amounts.length === 0) return "금액표 없음";
  const head = amounts.slice(0, 5).map(formatWon).join(" → ");
  return amounts.length > 5 ? `${head} 외 ${amounts.length - 5}단계` : head;
}

export function modeLabel(
  settings: Pick<FollowSettings, "stepMode" | "multiplier">,
  ladder: readonly number[],
): string {
  if (settings.stepMode === "insure") return `내 금액표 ${ladderText(ladder)} + 타이`;
  if (settings.stepMode === "mine") return `내 금액표 ${ladderText(ladder)}`;
  return multiplierLabel(settings.multiplier);
}

export const SYSTEM_RULES: Record<ProgressionSystem, string> = {
  paroli: "맞히면 다음 단계 · 지면 1단계",
  dalembert: "지면 한 단계 위 · 맞히면 한 단계 아래",
  hkcruise: "홍콩크루즈 규칙대로",
  martingale: "지면 다음 단계 · 맞히면 1단계",
};
const systemRule = (system: string) => SYSTEM_RULES[system as ProgressionSystem] ?? SYSTEM_RULES.martingale;

/** The example line under each mode of the stake settings. */
export function modeDetail(
  mode: StepMode,
  {
    ladder,
    system,
    multiplier,
    holdStep,
  }: { ladder: readonly number[]; system: string; multiplier: number; holdStep?: boolean },
): string {
  const amounts = positive(ladder);
  if (mode === "mine") {
    const first = amounts[0] === undefined ? "" : ` ${formatWon(amounts[0])}`;
    return `내 단계 설정 · 처음 1단계${first} · ${systemRule(system)}`;
  }
  if (mode === "insure") {
    const rows = tieInsurance(amounts);
    const row = rows[0];
    return row
      ? `처음 1단계 ${formatWon(row.main)} + 타이 ${formatWon(row.tie)} · 타이가 맞으면 1단계`
      : "내 금액표 + 같은 판 타이";
  }
  if (holdStep)
    return multiplier > 1
      ? `AI 금액표 × ${multiplier} · 내 단계로(처음 1단계)`
      : "AI 금액표 그대로 · 내 단계로(처음 1단계)";
  return multiplier > 1 ? `AI 가 거는 금액 × ${multiplier}` : "AI 가 거는 금액 그대로";
}

/** The money rule of an AI from its own system, with whether its steps carry across rooms. */
export function systemDescription(
  system: string | undefined,
  vendor: AiVendor,
  roomMode: string | undefined,
): string | null {
  if (!system) return null;
  const rule = systemRule(system);
  const room = roomMode ?? "";
  if (room.startsWith("싱글방")) return `${rule} · 방을 옮겨도 이어서`;
  if (room.startsWith("여러 방") || room.startsWith("멀티방"))
    return `${rule} · ${vendor === "evolution" ? "방을 옮겨도 이어서" : "방마다 따로"}`;
  return rule;
}

/** The style word of a ladder under its system, or null for a system without one. */
export function ladderStyle(system: string | undefined, ladder: readonly number[]): string | null {
  const amounts = positive(ladder);
  const doubles = amounts.length > 1 && amounts.every((amount, i) => i === 0 || amount === (amounts[i - 1] ?? 0) * 2);
  if (system === "martingale") return doubles ? "지면 2배" : "지면 올림";
  if (system === "paroli") return doubles ? "맞히면 2배" : "맞히면 올림";
  if (system === "dalembert") return "한 칸씩";
  if (system === "hkcruise") return "홍콩크루즈";
  return null;
}

/** Whether an AI's own room rule already carries its steps across rooms. */
export function carriesAcrossRooms(roomMode: string | undefined, vendor: AiVendor): boolean {
  const room = roomMode ?? "";
  return (
    room.startsWith("싱글방") ||
    room.startsWith("분배") ||
    ((room.startsWith("여러 방") || room.startsWith("멀티방")) && vendor === "evolution")
  );
}

/** "20,000·40,000 단계는 …" for the ladder steps above the real per-bet cap; empty when none is. */
export function capNote(ladder: readonly number[], cap: number): string {
  const over = [...new Set(positive(ladder).filter((amount) => amount > cap))].sort((a, b) => a - b);
  if (over.length === 0) return "";
  const steps =
    over.length >= 3
      ? `${formatAmount(over[0] ?? 0)}~${formatAmount(over.at(-1) ?? 0)}`
      : over.map(formatAmount).join("·");
  return `${steps} 단계는 실베팅 1회 상한 ${formatAmount(cap)}원까지만 걸립니다`;
}

export function pendingLadderText(run: readonly number[], next: readonly number[]): string {
  const from = ladderText(run);
  const to = ladderText(next);
  return from === to ? "" : `지금 실행은 ${from} · ⏹ 중지 → ▶ 시작하면 ${to}`;
}

export function recentRange(amounts: readonly number[], multiplier: number): string | null {
  const recent = positive(amounts.slice(0, 50)).map(Math.floor);
  if (recent.length === 0) return null;
  const low = Math.min(...recent) * multiplier;
  const high = Math.max(...recent) * multiplier;
  return low === high
    ? `최근 기준 한 번에 ${formatWon(low)}`
    : `최근 기준 한 번에 ${formatAmount(low)}~${formatWon(high)}`;
}

export interface InsuranceStep {
  step: number;
  main: number;
  tie: number;
  lostBefore: number;
  tieHit: number;
  mainWin: number;
}

/** For each step the main stake and the tie that wins back what the earlier steps lost. */
export function tieInsurance(ladder: readonly number[]): InsuranceStep[] {
  let lost = 0;
  return positive(ladder).map((amount, index) => {
    const main = Math.floor(amount / 100) * 100;
    const tie = Math.max(1_000, Math.ceil(Math.ceil(lost / 8) / 1_000) * 1_000);
    const row = { step: index + 1, main, tie, lostBefore: lost, tieHit: tie * 8 - lost, mainWin: main - tie - lost };
    lost += main + tie;
    return row;
  });
}
