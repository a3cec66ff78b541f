// The single-room screen's readings: which room is chosen, what the program bets there next, the money, the
// ladder window and the room list.

import type { LeagueEntry } from "../../domain/ai/league";
import { SIDE_LABELS, type Side } from "../../domain/baccarat";
import { buildPatternIndex, matchPattern, sidesText } from "../../domain/engine/matching";
import type { TableState } from "../../domain/feed";
import { byTableName } from "../../domain/format";
import type { Bet } from "../../domain/live";
import type { RealOrder } from "../../domain/real";
import { chineseSide } from "../../domain/roads";
import { isRouletteTable } from "../../domain/roulette";
import type { LiveStrategy, RoadPick, StrategyPattern } from "../../domain/strategy";
import { orderIdOf } from "../../state/live/realPlay";

export type ChosenRoom =
  { kind: "chosen"; table: TableState } | { kind: "missing"; name: string | null } | { kind: "none" };

/** Exactly one target is the chosen room, when it is among the rooms offered; else it is missing. */
export function chosenRoom(
  targets: readonly string[],
  offered: readonly TableState[],
  received: readonly TableState[],
): ChosenRoom {
  if (targets.length !== 1) return { kind: "none" };
  const id = targets[0] as string;
  const table = offered.find((candidate) => candidate.id === id);
  if (table) return { kind: "chosen", table };
  return { kind: "missing", name: received.find((candidate) => candidate.id === id)?.name ?? null };
}

/** The rooms offered: the shown tables, in the roulette edition only the roulette ones. */
export const offeredRooms = (shown: readonly TableState[], sibling: boolean): TableState[] =>
  sibling ? shown.filter((table) => isRouletteTable(table)) : [...shown];

export interface NextBetView {
  kind: "stopped" | "bet" | "pick" | "pattern" | "rest";
  side: Side | null;
  amount: number;
  step: number;
  source: string;
  ai: boolean;
  customWord?: string;
}

/** An AI's pick of a room's round, as the next-bet card reads it. */
export interface RoomPick {
  aiName: string;
  side: Side;
  step: number;
}

/** Picks of the room's round with a side: by followed AIs, or not marked as the operator's own. */
export function aiPicks(
  state: { entries: readonly LeagueEntry[]; follows: Readonly<Record<string, unknown>> },
  tableId: string,
  roundId: string | null,
): RoomPick[] {
  if (roundId === null) return [];
  const picks: RoomPick[] = [];
  for (const entry of state.entries) {
    if (entry.profile.mine === true && state.follows[entry.profile.id] === undefined) continue;
    for (const decision of entry.decisions) {
      const side = decision.side;
      if (decision.tableId !== tableId || String(decision.roundId ?? "") !== roundId) continue;
      if (side !== "P" && side !== "B") continue;
      picks.push({ aiName: entry.profile.name, side, step: decision.step });
    }
  }
  return picks;
}

/** The states of a real order that is still on its way or standing on the table. */
const LIVE_ORDER_STATES: ReadonlySet<string> = new Set([
  "intent",
  "sent",
  "relay_submitted",
  "acked",
  "ack_timeout",
  "unknown",
]);

/** A copy order's AI is named in the match of the bet it carries out (the order id is made from the bet's id). */
const orderSource = (order: RealOrder, bets: readonly Bet[]): { source: string; ai: boolean } => {
  if (order.origin === "copy") {
    const bet = bets.find((candidate) => orderIdOf(candidate.id) === order.orderId);
    return { source: /AI:(.+)/.exec(bet?.matched ?? "")?.[1] ?? "AI", ai: true };
  }
  if (order.origin === "manual") return { source: "직접", ai: false };
  return { source: "서식", ai: false };
};

const sourceOf = (bet: Bet): { source: string; ai: boolean } => {
  if (bet.origin === "copy") return { source: /AI:(.+)/.exec(bet.matched)?.[1] ?? "AI", ai: true };
  if (bet.origin === "manual") return { source: "직접", ai: false };
  if ("roulette" in bet) return { source: "정책", ai: false };
  return { source: "서식", ai: false };
};

/** What the program bets next on the room, first that applies. */
export function nextBetView(input: {
  running: boolean;
  table: TableState;
  bets: readonly Bet[];
  strategy: LiveStrategy;
  step: number;
  betsOpen: boolean;
  /** The real orders of a real run; null in a virtual one. */
  real?: readonly RealOrder[] | null;
  picks?: readonly RoomPick[];
}): NextBetView {
  const { table, strategy, step } = input;
  const rest: NextBetView = { kind: "rest", side: null, amount: 0, step, source: "서식", ai: false };
  if (!input.running) return { ...rest, kind: "stopped" };
  if (input.real) {
    const order = input.real.find(
      (candidate) =>
        candidate.tableId === table.id &&
        candidate.roundId === table.roundId &&
        !candidate.cancel &&
        (candidate.side === "P" || candidate.side === "B") &&
        LIVE_ORDER_STATES.has(candidate.state) &&
        candidate.origin !== "keepalive",
    );
    if (order?.side === "P" || order?.side === "B") {
      const amount = order.ackedAmount ?? order.amount;
      return { kind: "bet", side: order.side, amount, step: order.step, ...orderSource(order, input.bets) };
    }
  }
  const pending = input.bets.filter(
    (bet) => bet.tableId === table.id && bet.roundId === table.roundId && bet.outcome === "pending",
  );
  const first = pending[0];
  if (first) {
    const amount = pending.filter((bet) => bet.side === first.side).reduce((sum, bet) => sum + bet.amount, 0);
    return { kind: "bet", side: first.side, amount, step: first.step, ...sourceOf(first) };
  }
  const pick = input.picks?.[0];
  if (pick) return { kind: "pick", side: pick.side, amount: 0, step: pick.step, source: pick.aiName, ai: true };
  if (!input.betsOpen) {
    const side = previewSide(table.history, strategy);
    if (side) {
      const clamped = Math.min(Math.max(1, step), Math.max(1, strategy.ladder.length));
      const amount = strategy.ladder[clamped - 1] ?? 0;
      return { kind: "pattern", side, amount, step: clamped, source: "서식", ai: false };
    }
  }
  return rest;
}

function previewSide(history: TableState["history"], strategy: LiveStrategy): Side | null {
  if (strategy.chineseRoad) {
    return chineseSide(history, strategy.chineseRoad);
  }
  const match = matchPattern(buildPatternIndex(strategy.entries), sidesText(history));
  if (!match) return null;
  return strategy.reverse ? (match.entry.bet === "P" ? "B" : "P") : match.entry.bet;
}

/** The pick word: the custom word, the side's name, else "대기" (stopped) or "쉼". */
export function pickWord(view: NextBetView): string {
  if (view.customWord) return view.customWord;
  if (view.side) return SIDE_LABELS[view.side];
  return view.kind === "stopped" ? "대기" : "쉼";
}

/** The five steps shown of a longer ladder, the current one centred where it can be. */
export function ladderWindow(length: number, current: number): number[] {
  const size = Math.min(5, length);
  const start = length <= 5 ? 0 : Math.max(0, Math.min(current - Math.ceil(5 / 2), length - 5));
  return Array.from({ length: size }, (_, index) => start + index + 1);
}

/** "이" after a final consonant or the digits 0, 1, 3, 6, 7 and 8; "가" otherwise. */
export function subjectParticle(name: string): string {
  const last = name.trim().at(-1) ?? "";
  if ("013678".includes(last) && last !== "") return "이";
  const code = last.codePointAt(0) ?? 0;
  if (code >= 0xac00 && code <= 0xd7a3) return (code - 0xac00) % 28 === 0 ? "가" : "이";
  return "가";
}

export type RoomGroup = { title: string | null; rooms: TableState[] };

/** Two groups, the others then Evolution's, when both kinds exist; else one list. Each sorted by name. */
export function roomGroups(rooms: readonly TableState[]): RoomGroup[] {
  const evolution = rooms.filter((room) => room.id.startsWith("evo_")).sort(byTableName);
  const others = rooms.filter((room) => !room.id.startsWith("evo_")).sort(byTableName);
  if (evolution.length > 0 && others.length > 0) {
    return [
      { title: "프라그마틱", rooms: others },
      { title: "에볼루션", rooms: evolution },
    ];
  }
  return [{ title: null, rooms: [...evolution, ...others] }];
}

export type BettingRule = "pattern" | RoadPick;

/**
 * The patterns and Chinese road after the rule switch: "서식" turns the normal patterns on and the Chinese-road
 * ones off; a road turns on only its own Chinese-road pattern, made when missing. Null leaves the strategy alone.
 */
export function applyBettingRule(
  strategy: LiveStrategy,
  rule: BettingRule,
  sibling: boolean,
): Pick<LiveStrategy, "patterns" | "chineseRoad"> | null {
  if (strategy.patterns.length === 0) return null;
  if (rule === "pattern") {
    const patterns = strategy.patterns.map((pattern) => ({ ...pattern, active: pattern.type !== "chinese" }));
    return { patterns, chineseRoad: "" };
  }
  const id = `sr-cn-${rule}`;
  const name = rule === "majority" ? "중국매 종합" : `중국매 ${rule}군`;
  const found = strategy.patterns.some((pattern) => pattern.id === id);
  const made: StrategyPattern[] = found
    ? []
    : [{ id, type: "chinese", name, sequences: [], active: true, chineseType: rule }];
  const patterns = [...strategy.patterns, ...made].map((pattern) => ({ ...pattern, active: pattern.id === id }));
  return { patterns, chineseRoad: sibling ? "" : rule };
}

export const currentRule = (strategy: LiveStrategy): BettingRule => strategy.chineseRoad || "pattern";
