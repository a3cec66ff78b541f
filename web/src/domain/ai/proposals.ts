// The proposal cards of the assistant: what each says, and how it changes the strategy when accepted.
import type { Outcome, Side } from "../baccarat";
import { formatAmount } from "../format";
import type { StepPreset, StrategyPattern } from "../strategy";

export type Proposal =
  | { kind: "add_pattern" | "remove_pattern"; sequence: string; bet: Side }
  | { kind: "start_virtual" | "stop_run" | "open_real_arm" | "open_phone_link" }
  | { kind: "follow_ai" | "unfollow_ai" | "create_my_ai"; name: string }
  | { kind: "set_ladder"; amounts: number[] }
  | { kind: "set_stops"; stopWin?: number; stopLoss?: number; waitAfterWin?: number; waitAfterLoss?: number }
  | { kind: "exclude_tables" | "include_tables"; keyword: string }
  | { kind: "limit_tables"; count: number };

const SEQUENCE = /^[PBT]{1,12}$/;
const whole = (value: unknown): number | undefined =>
  typeof value === "number" && Number.isInteger(value) && value >= 0 ? value : undefined;

/** A card from the server, or null when it is not one this interface carries out. */
export function readProposal(raw: unknown): Proposal | null {
  if (!raw || typeof raw !== "object") return null;
  const fields = raw as Record<string, unknown>;
  const kind = String(fields.kind ?? fields.type ?? "");
  const name = typeof fields.name === "string" ? fields.name.trim() : "";
  switch (kind) {
    case "add_pattern":
    case "remove_pattern": {
      const sequence = Array.isArray(fields.sequence) ? fields.sequence.join("") : String(fields.sequence ?? "");
      const bet = fields.bet;
      return SEQUENCE.test(sequence) && (bet === "P" || bet === "B") ? { kind, sequence, bet } : null;
    }
    case "start_virtual":
    case "stop_run":
    case "open_real_arm":
    case "open_phone_link":
      return { kind };
    case "follow_ai":
    case "unfollow_ai":
    case "create_my_ai":
      return name ? { kind, name } : null;
    case "set_ladder": {
      const amounts = Array.isArray(fields.amounts) ? fields.amounts.map(whole) : [];
      return amounts.length > 0 && amounts.every((a) => a !== undefined && a > 0)
        ? { kind, amounts: amounts as number[] }
        : null;
    }
    case "set_stops": {
      const stops = {
        stopWin: whole(fields.stopWin),
        stopLoss: whole(fields.stopLoss),
        waitAfterWin: whole(fields.waitAfterWin),
        waitAfterLoss: whole(fields.waitAfterLoss),
      };
      const present = Object.fromEntries(Object.entries(stops).filter(([, v]) => v !== undefined));
      return Object.keys(present).length > 0 ? { kind, ...present } : null;
    }
    case "exclude_tables":
    case "include_tables": {
      const keyword = typeof fields.keyword === "string" ? fields.keyword.trim() : "";
      return keyword ? { kind, keyword } : null;
    }
    case "limit_tables": {
      const count = whole(fields.count);
      return count === undefined ? null : { kind, count };
    }
    default:
      return null;
  }
}

export const patternText = (sequence: string, bet: Side) => `${sequence} ▶ ${bet}`;

export function ladderShort(amounts: readonly number[]): string {
  const head = amounts.slice(0, 6).map(formatAmount).join(" → ");
  return amounts.length > 6 ? `${head} … (${amounts.length}단계)` : head;
}

type Stops = { stopWin?: number; stopLoss?: number; waitAfterWin?: number; waitAfterLoss?: number };

export function stopsText(stops: Stops): string {
  const parts: string[] = [];
  if (stops.stopWin !== undefined)
    parts.push(stops.stopWin > 0 ? `${formatAmount(stops.stopWin)}원 벌면 멈춤` : "벌어도 안 멈춤");
  if (stops.stopLoss !== undefined)
    parts.push(stops.stopLoss > 0 ? `${formatAmount(stops.stopLoss)}원 잃으면 멈춤` : "잃어도 안 멈춤");
  if (stops.waitAfterWin !== undefined)
    parts.push(stops.waitAfterWin > 0 ? `맞히면 ${stops.waitAfterWin}판 쉬기` : "맞혀도 안 쉼");
  if (stops.waitAfterLoss !== undefined)
    parts.push(stops.waitAfterLoss > 0 ? `틀리면 ${stops.waitAfterLoss}판 쉬기` : "틀려도 안 쉼");
  return parts.join(" · ");
}

export function proposalLabel(card: Proposal): string {
  switch (card.kind) {
    case "add_pattern":
      return `서식 추가 · ${patternText(card.sequence, card.bet)}`;
    case "remove_pattern":
      return `서식 빼기 · ${patternText(card.sequence, card.bet)}`;
    case "start_virtual":
      return "가상베팅 시작";
    case "stop_run":
      return "멈추기";
    case "open_real_arm":
      return "실베팅 확인 창 열기";
    case "follow_ai":
      return `${card.name} 따라가기`;
    case "unfollow_ai":
      return `${card.name} 따라가기 그만`;
    case "create_my_ai":
      return `내 AI 만들기 · ${card.name}`;
    case "set_ladder":
      return `금액표 · ${ladderShort(card.amounts)}`;
    case "set_stops":
      return `멈춤 조건 · ${stopsText(card)}`;
    case "exclude_tables":
      return `테이블 빼기 · «${card.keyword}» 든 테이블`;
    case "include_tables":
      return `테이블 다시 넣기 · «${card.keyword}» 든 테이블`;
    case "limit_tables":
      return card.count > 0 ? `테이블 ${card.count}개만 돌리기` : "테이블 전부 돌리기";
    case "open_phone_link":
      return "휴대폰 연결하기";
  }
}

const lettersOf = (sequence: string, bet: Side): Outcome[] => [...sequence, bet] as Outcome[];
const same = (a: readonly Outcome[], b: readonly Outcome[]) => a.length === b.length && a.every((x, i) => x === b[i]);

/** Adds a pattern: nothing when an active one holds it, activates an inactive one, else adds one. */
export function addPattern(
  patterns: readonly StrategyPattern[],
  sequence: string,
  bet: Side,
  nowMs: number,
): { patterns: StrategyPattern[]; changed: boolean } {
  const wanted = lettersOf(sequence, bet);
  const holding = patterns.filter((p) => p.type === "normal" && p.sequences.some((s) => same(s, wanted)));
  if (holding.some((p) => p.active)) return { patterns: [...patterns], changed: false };
  const first = holding[0];
  if (first) return { patterns: patterns.map((p) => (p === first ? { ...p, active: true } : p)), changed: true };
  const added: StrategyPattern = {
    id: `ai-${nowMs.toString(36)}`,
    name: patternText(sequence, bet),
    type: "normal",
    sequences: [wanted],
    active: true,
  };
  return { patterns: [...patterns, added], changed: true };
}

/** The patterns that removing a sequence would change. */
export const patternsHolding = (patterns: readonly StrategyPattern[], sequence: string, bet: Side) =>
  patterns.filter((p) => p.type === "normal" && p.sequences.some((s) => same(s, lettersOf(sequence, bet))));

/** Drops a sequence from the normal patterns; patterns left empty go. */
export function removePattern(
  patterns: readonly StrategyPattern[],
  sequence: string,
  bet: Side,
): { patterns: StrategyPattern[]; changed: boolean } {
  const wanted = lettersOf(sequence, bet);
  if (patternsHolding(patterns, sequence, bet).length === 0) return { patterns: [...patterns], changed: false };
  const next = patterns.flatMap((p) => {
    if (p.type !== "normal") return [p];
    const sequences = p.sequences.filter((s) => !same(s, wanted));
    if (sequences.length === p.sequences.length) return [p];
    return sequences.length === 0 ? [] : [{ ...p, sequences }];
  });
  return { patterns: next, changed: true };
}

/** The presets with a new ladder: the first active martingale (else hkcruise, else active) takes it. */
export function applyLadder(presets: readonly StepPreset[], amounts: readonly number[], nowMs: number): StepPreset[] {
  const active = presets.filter((p) => p.active);
  const target = active.find((p) => p.type === "martingale") ?? active.find((p) => p.type === "hkcruise") ?? active[0];
  if (target && target.type !== "dalembert")
    return presets.map((p) => (p === target ? { ...p, amounts: [...amounts] } : p));
  return [
    ...presets.map((p) => ({ ...p, active: false })),
    {
      id: `ai-ladder-${nowMs.toString(36)}`,
      type: "martingale",
      name: "AI 금액표",
      amounts: [...amounts],
      active: true,
      stopOnWin: false,
      stopOnMaxStepLose: false,
      dalembertMaxStep: 0,
    },
  ];
}

/** Whether a new ladder raises the top amount or any common step. */
export function ladderRaises(current: readonly number[], next: readonly number[]): boolean {
  const top = (list: readonly number[]) => (list.length === 0 ? 0 : Math.max(...list));
  return top(next) > top(current) || next.some((amount, i) => i < current.length && amount > (current[i] ?? 0));
}

/** Whether a stop card loosens a set loss stop. */
export const loosensLoss = (currentLoss: number, card: Stops): boolean =>
  currentLoss > 0 && card.stopLoss !== undefined && (card.stopLoss === 0 || card.stopLoss > currentLoss);

export function addKeyword(keywords: readonly string[], keyword: string): string[] | null {
  return keywords.some((k) => k.toLowerCase() === keyword.toLowerCase()) ? null : [...keywords, keyword];
}

export function removeKeyword(keywords: readonly string[], keyword: string): string[] | null {
  const next = keywords.filter((k) => k.toLowerCase() !== keyword.toLowerCase());
  return next.length === keywords.length ? null : next;
}
