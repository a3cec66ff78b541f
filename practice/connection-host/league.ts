// The practice server's AI league: a few plainly named practice strategies that decide on the rounds this device
// uploads, settle on the tables' real results, and hand their picks to the runs of the accounts that follow them
// as copy deliveries.
import { randomBytes } from "node:crypto";
import { z } from "zod";
import type { Outcome } from "../../web/src/domain/baccarat";
import type { CopyBook } from "./copy";

/** A practice strategy: after `after` (ties not counted) it bets `bet` on the next round, up a doubling ladder. */
interface PracticeAi {
  id: string;
  name: string;
  style: string;
  rules: { after: string; bet: "P" | "B" }[];
  ladder: number[];
}

/**
 * The practice AIs' doubling ladder. It starts at the practice Evolution tables' minimum stake (10,000), which the
 * speed tables take too, so that a copied pick is a stake the table accepts.
 */
const PRACTICE_LADDER: readonly number[] = [10_000, 20_000, 40_000];

const PRACTICE_AIS: readonly PracticeAi[] = [
  {
    id: "evo-practice-banker",
    name: "연습 뱅커 따라",
    style: "줄 따라",
    rules: [{ after: "BB", bet: "B" }],
    ladder: [...PRACTICE_LADDER],
  },
  {
    id: "evo-practice-player",
    name: "연습 플레이어 따라",
    style: "줄 따라",
    rules: [{ after: "PP", bet: "P" }],
    ladder: [...PRACTICE_LADDER],
  },
  {
    id: "evo-practice-chop",
    name: "연습 엇갈림",
    style: "꺾기",
    rules: [
      { after: "PB", bet: "P" },
      { after: "BP", bet: "B" },
    ],
    ladder: [...PRACTICE_LADDER],
  },
];

const decision = z.object({
  id: z.number().int(),
  aiId: z.string(),
  accountId: z.string().nullable(),
  tableId: z.string(),
  tableName: z.string(),
  roundId: z.string(),
  side: z.enum(["P", "B"]),
  step: z.number().int(),
  amount: z.number().int(),
  matched: z.string(),
  at: z.string(),
  outcome: z.enum(["win", "loss", "push", "pending"]),
  profit: z.number(),
});

const follow = z.object({
  accountId: z.string(),
  aiId: z.string(),
  aiName: z.string(),
  active: z.boolean(),
  startedAt: z.string(),
  stoppedAt: z.string().nullable(),
  stopReason: z.string().nullable(),
  settings: z.record(z.string(), z.unknown()),
  copied: z.number().int(),
  skipped: z.number().int(),
  profit: z.number(),
  wins: z.number().int(),
  losses: z.number().int(),
});
type StoredFollow = z.infer<typeof follow>;

const custom = z.object({
  accountId: z.string(),
  id: z.string(),
  name: z.string(),
  createdAt: z.string(),
  rules: z.array(z.object({ after: z.string(), bet: z.enum(["P", "B"]) })),
  deleted: z.boolean(),
});

export const leagueBook = z.object({
  nextDecision: z.number().int().positive(),
  nextLog: z.number().int().positive(),
  steps: z.record(z.string(), z.number().int()),
  decisions: z.array(decision),
  follows: z.array(follow),
  history: z.array(
    z.object({
      accountId: z.string(),
      at: z.string(),
      aiId: z.string(),
      aiName: z.string(),
      action: z.string(),
      source: z.string(),
    }),
  ),
  custom: z.array(custom),
  chats: z.record(z.string(), z.array(z.record(z.string(), z.unknown()))),
  /** How many typed lines reached the assistant, per account: a scenario reads it. */
  assistantCalls: z.record(z.string(), z.number().int()),
  assistantLog: z.array(z.record(z.string(), z.unknown())),
});
export type LeagueBook = z.infer<typeof leagueBook>;
export const emptyLeagueBook = (): LeagueBook => ({
  nextDecision: 1,
  nextLog: 1,
  steps: {},
  decisions: [],
  follows: [],
  history: [],
  custom: [],
  chats: {},
  assistantCalls: {},
  assistantLog: [],
});

const KEPT_DECISIONS = 2_000;
const COPY_WINDOW_MS = 6_000;
const WINDOW_HOURS = 168;

export class LeagueRefusal extends Error {
  constructor(
    readonly code: "ai_not_found" | "not_following" | "ai_custom_limit" | "ai_custom_no_strategy" | "validation_error",
  ) {
    super(code);
  }
}

/** What the league is asked with: who asks, when, and the account's saved patterns. */
export interface LeagueDesk {
  book: LeagueBook;
  accountId: string;
  now: number;
  /** The saved strategy's entries, "BB" betting "B" as { after: "BB", bet: "B" }. */
  rules: () => { after: string; bet: "P" | "B" }[];
}

const iso = (ms: number) => new Date(ms).toISOString();

function aisOf(book: LeagueBook, accountId: string | null): (PracticeAi & { mine: boolean })[] {
  const own = book.custom
    .filter((entry) => !entry.deleted && entry.accountId === accountId)
    .map((entry) => ({
      id: entry.id,
      name: entry.name,
      style: "내 서식",
      rules: entry.rules,
      ladder: [...PRACTICE_LADDER],
      mine: true,
    }));
  return [...PRACTICE_AIS.map((ai) => ({ ...ai, mine: false })), ...own];
}

function findAi(book: LeagueBook, accountId: string, aiId: string) {
  const ai = aisOf(book, accountId).find((entry) => entry.id === aiId);
  if (!ai) throw new LeagueRefusal("ai_not_found");
  return ai;
}

/** What a running run needs of the copy feed to receive a pick. */
export interface RunningRun {
  accountId: string;
  sessionId: string;
}

/**
 * A round opened on a table: each AI whose rule fits the table's results picks it, and each follow of that AI
 * whose account runs a run gets a copy delivery.
 */
export function roundOpened(
  book: LeagueBook,
  copy: CopyBook,
  table: { id: string; name: string; history: readonly Outcome[] },
  roundId: string,
  seconds: number,
  runs: readonly RunningRun[],
  now: number,
): void {
  const played = table.history.filter((result) => result !== "T").join("");
  for (const ai of [
    ...PRACTICE_AIS.map((entry) => ({ ...entry, owner: null as string | null })),
    ...book.custom
      .filter((c) => !c.deleted)
      .map((c) => ({
        id: c.id,
        name: c.name,
        style: "",
        rules: c.rules,
        ladder: [...PRACTICE_LADDER],
        owner: c.accountId as string | null,
      })),
  ]) {
    if (book.decisions.some((d) => d.aiId === ai.id && d.tableId === table.id && d.roundId === roundId)) continue;
    if (book.decisions.some((d) => d.aiId === ai.id && d.tableId === table.id && d.outcome === "pending")) continue;
    const rule = ai.rules.find((candidate) => candidate.after !== "" && played.endsWith(candidate.after));
    if (!rule) continue;
    const stepKey = `${ai.id}|${table.id}`;
    const step = book.steps[stepKey] ?? 0;
    const amount = ai.ladder[step] ?? ai.ladder[0] ?? 10_000;
    book.decisions.push({
      id: book.nextDecision++,
      aiId: ai.id,
      accountId: ai.owner,
      tableId: table.id,
      tableName: table.name,
      roundId,
      side: rule.bet,
      step: step + 1,
      amount,
      matched: `${rule.after}-${rule.bet}`,
      at: iso(now),
      outcome: "pending",
      profit: 0,
    });
    if (ai.owner !== null) continue;
    for (const entry of book.follows) {
      if (!entry.active || entry.aiId !== ai.id) continue;
      const run = runs.find((candidate) => candidate.accountId === entry.accountId);
      if (!run) continue;
      const multiplier = typeof entry.settings.multiplier === "number" ? entry.settings.multiplier : 1;
      const reverse = entry.settings.reverse === true;
      copy.deliveries.push({
        id: copy.nextId++,
        state: "reserved",
        tableId: table.id,
        roundId,
        side: reverse ? (rule.bet === "P" ? "B" : "P") : rule.bet,
        amount: amount * multiplier,
        aiId: ai.id,
        aiName: ai.name,
        expiresAt: iso(now + Math.min(COPY_WINDOW_MS, Math.max(1, seconds - 2) * 1_000)),
        accountId: entry.accountId,
        sessionId: run.sessionId,
        deviceId: null,
        claimId: null,
        orderId: null,
        tieOrderId: null,
      });
    }
  }
  book.decisions = book.decisions.slice(-KEPT_DECISIONS);
}

/** A table's round ended: the AIs' picks on it settle, their ladders move, and the follows count the copy. */
export function roundSettled(book: LeagueBook, tableId: string, roundId: string, result: Outcome): void {
  for (const entry of book.decisions) {
    if (entry.tableId !== tableId || entry.outcome !== "pending") continue;
    if (entry.roundId !== roundId) {
      // A round the AI picked but whose result never came: it passes.
      entry.outcome = "push";
      continue;
    }
    const stepKey = `${entry.aiId}|${tableId}`;
    const ladder = aisOf(book, entry.accountId).find((ai) => ai.id === entry.aiId)?.ladder ?? PRACTICE_LADDER;
    if (result === "T") {
      entry.outcome = "push";
    } else if (result === entry.side) {
      entry.outcome = "win";
      entry.profit = entry.side === "B" ? Math.round(entry.amount * 0.95) : entry.amount;
      book.steps[stepKey] = 0;
    } else {
      entry.outcome = "loss";
      entry.profit = -entry.amount;
      const next = (book.steps[stepKey] ?? 0) + 1;
      book.steps[stepKey] = next >= ladder.length ? 0 : next;
    }
    for (const followed of book.follows) {
      if (!followed.active || followed.aiId !== entry.aiId || followed.startedAt > entry.at) continue;
      const multiplier = typeof followed.settings.multiplier === "number" ? followed.settings.multiplier : 1;
      followed.copied += 1;
      followed.profit += entry.profit * multiplier;
      if (entry.outcome === "win") followed.wins += 1;
      if (entry.outcome === "loss") followed.losses += 1;
      const limit = typeof followed.settings.lossLimit === "number" ? followed.settings.lossLimit : 0;
      if (limit > 0 && -followed.profit >= limit) {
        followed.active = false;
        followed.stopReason = "stop_loss";
        followed.stoppedAt = entry.at;
        book.history.push({
          accountId: followed.accountId,
          at: entry.at,
          aiId: followed.aiId,
          aiName: followed.aiName,
          action: "stop",
          source: "loss_limit",
        });
      }
    }
  }
}

function entryOf(book: LeagueBook, ai: PracticeAi & { mine: boolean }, accountId: string) {
  const decisions = book.decisions.filter((d) => d.aiId === ai.id).sort((a, b) => b.id - a.id);
  const settled = decisions.filter((d) => d.outcome !== "pending").reverse();
  let value = 0;
  let peak = 0;
  let drawdown = 0;
  const equity = settled.map((d) => {
    value += d.profit;
    peak = Math.max(peak, value);
    drawdown = Math.max(drawdown, peak - value);
    return { at: d.at, value };
  });
  const wins = settled.filter((d) => d.outcome === "win").length;
  const losses = settled.filter((d) => d.outcome === "loss").length;
  const cycle = ai.ladder.reduce((sum, amount) => sum + amount, 0);
  return {
    profile: {
      id: ai.id,
      name: ai.name,
      style: ai.style,
      kind: ai.mine ? "custom" : "rule",
      mine: ai.mine,
      provisional: settled.length < 5,
      everyMinutes: 1,
      lastDecisionAt: decisions[0]?.at ?? null,
      startedAt: book.custom.find((c) => c.id === ai.id)?.createdAt ?? null,
      system: "martingale",
      roomMode: "여러 방 · 연습 테이블",
      options: ["타이 무시"],
      logic: { system: "martingale", ladder: ai.ladder },
    },
    stats: {
      returnPct: cycle + drawdown > 0 ? Math.round((value / (cycle + drawdown)) * 1_000) / 10 : 0,
      winRatePct: wins + losses > 0 ? Math.round((wins / (wins + losses)) * 1_000) / 10 : 0,
      decisions: settled.length,
      followers: book.follows.filter((f) => f.active && f.aiId === ai.id).length,
      maxDrawdownPct: cycle > 0 ? Math.round((drawdown / cycle) * 1_000) / 10 : 0,
      profit: value,
    },
    decisions: decisions.slice(0, 20).map((d) => ({
      id: d.id,
      at: d.at,
      step: d.step,
      amount: d.amount,
      outcome: d.outcome,
      side: d.side,
      tableId: d.tableId,
      tableName: d.tableName,
      roundId: d.roundId,
      matched: d.matched,
      mine: ai.mine && d.accountId === accountId,
    })),
    equity,
  };
}

const followView = (entry: StoredFollow) => ({
  aiId: entry.aiId,
  aiName: entry.aiName,
  active: entry.active,
  startedAt: entry.startedAt,
  stoppedAt: entry.stoppedAt,
  stopReason: entry.stopReason,
  settings: entry.settings,
  statsSince: entry.startedAt,
  pairAiId: null,
  pairAiIds: Array.isArray(entry.settings.pairAiIds) ? entry.settings.pairAiIds : [],
  result: {
    copied: entry.copied,
    skipped: entry.skipped,
    profit: entry.profit,
    winRatePct: entry.wins + entry.losses > 0 ? Math.round((entry.wins / (entry.wins + entry.losses)) * 1_000) / 10 : 0,
  },
});

export function league(desk: LeagueDesk, view: string) {
  const { book, accountId, now } = desk;
  const entries = aisOf(book, accountId)
    .map((ai) => entryOf(book, ai, accountId))
    .sort((a, b) => b.stats.returnPct - a.stats.returnPct || (a.profile.id < b.profile.id ? -1 : 1))
    .map((entry, index) => ({ ...entry, rank: index + 1 }));
  return {
    entries,
    view: view === "summary" ? "summary" : "light",
    serverTime: iso(now),
    window: { kind: "rolling", hours: WINDOW_HOURS },
    yesterday: null,
    yesterdayFollowed: [],
    journey: { step: "virtual", virtualProfit: 0, virtualDays: 0, virtualPlusDays: 0 },
    insuranceEnabled: false,
    stepAcrossRoomsAvailable: true,
    reverseAvailable: true,
    follows: book.follows.filter((f) => f.accountId === accountId).map(followView),
  };
}

export function aiDetail(desk: LeagueDesk, aiId: string) {
  return { entry: entryOf(desk.book, findAi(desk.book, desk.accountId, aiId), desk.accountId) };
}

export function startFollow(desk: LeagueDesk, aiId: string, body: Record<string, unknown>) {
  const { book, accountId, now } = desk;
  const ai = findAi(book, accountId, aiId);
  const settings = (body.settings && typeof body.settings === "object" ? body.settings : {}) as Record<string, unknown>;
  const source = typeof body.source === "string" ? body.source : "app";
  const pairs = Array.isArray(settings.pairAiIds) ? settings.pairAiIds : [];
  // Following replaces the other follows of the vendor, but for the AIs followed as one with it.
  for (const entry of book.follows) {
    if (entry.accountId !== accountId || !entry.active || entry.aiId === aiId) continue;
    if (pairs.includes(entry.aiId) || body.pairWith === entry.aiId) continue;
    entry.active = false;
    entry.stoppedAt = iso(now);
    entry.stopReason = "replaced";
    book.history.push({ accountId, at: iso(now), aiId: entry.aiId, aiName: entry.aiName, action: "stop", source });
  }
  const known = book.follows.find((f) => f.accountId === accountId && f.aiId === aiId && f.active);
  if (known) {
    known.settings = settings;
    return followView(known);
  }
  const entry: StoredFollow = {
    accountId,
    aiId,
    aiName: ai.name,
    active: true,
    startedAt: iso(now),
    stoppedAt: null,
    stopReason: null,
    settings,
    copied: 0,
    skipped: 0,
    profit: 0,
    wins: 0,
    losses: 0,
  };
  book.follows.push(entry);
  book.history.push({ accountId, at: iso(now), aiId, aiName: ai.name, action: "start", source });
  return followView(entry);
}

export function stopFollow(desk: LeagueDesk, aiId: string, body: Record<string, unknown>) {
  const { book, accountId, now } = desk;
  const entry = book.follows.find((f) => f.accountId === accountId && f.aiId === aiId && f.active);
  if (!entry) throw new LeagueRefusal("not_following");
  entry.active = false;
  entry.stoppedAt = iso(now);
  entry.stopReason = "user";
  const source = typeof body.source === "string" ? body.source : "app";
  book.history.push({ accountId, at: iso(now), aiId, aiName: entry.aiName, action: "stop", source });
  return followView(entry);
}

export function updateFollow(desk: LeagueDesk, aiId: string, body: Record<string, unknown>) {
  const entry = desk.book.follows.find((f) => f.accountId === desk.accountId && f.aiId === aiId && f.active);
  if (!entry) throw new LeagueRefusal("not_following");
  if (body.settings && typeof body.settings === "object") entry.settings = body.settings as Record<string, unknown>;
  return followView(entry);
}

export function follows(desk: LeagueDesk) {
  const mine = desk.book.follows.filter((f) => f.accountId === desk.accountId);
  return {
    follows: mine.filter((f) => f.active).map(followView),
    history: desk.book.history
      .filter((h) => h.accountId === desk.accountId)
      .slice(-50)
      .reverse()
      .map(({ accountId: _account, ...item }) => item),
    aiOnlyAt: null,
  };
}

export function createCustom(desk: LeagueDesk, body: Record<string, unknown>) {
  const { book, accountId, now } = desk;
  const name = typeof body.name === "string" ? body.name.trim() : "";
  if (name.length < 2 || name.length > 20) throw new LeagueRefusal("validation_error");
  if (book.custom.some((c) => c.accountId === accountId && !c.deleted)) throw new LeagueRefusal("ai_custom_limit");
  const rules = desk.rules();
  if (rules.length === 0) throw new LeagueRefusal("ai_custom_no_strategy");
  const id = `evo-my-${randomBytes(6).toString("hex")}`;
  book.custom.push({ accountId, id, name, createdAt: iso(now), rules, deleted: false });
  return { id, name };
}

export function deleteCustom(desk: LeagueDesk, aiId: string) {
  const entry = desk.book.custom.find((c) => c.accountId === desk.accountId && c.id === aiId && !c.deleted);
  if (!entry) throw new LeagueRefusal("ai_not_found");
  entry.deleted = true;
  return { deleted: true };
}

const QUESTIONS = ["왜 뱅커에 걸었어?", "지금 단계는?", "위험이 커지면 어떻게 해?", "오늘 요약"] as const;

/** A fixed answer about an AI's stored decisions, with the decision it rests on when there is one. */
function chatAnswer(desk: LeagueDesk, aiId: string, question: string): { text: string; decisionId: string | null } {
  const ai = findAi(desk.book, desk.accountId, aiId);
  const entry = entryOf(desk.book, ai, desk.accountId);
  const last = entry.decisions[0];
  const cited = (text: string) => ({ text, decisionId: last ? String(last.id) : null });
  const plain = (text: string) => ({ text, decisionId: null });
  if (question.includes("왜")) {
    return last
      ? cited(
          `최근 ${last.tableName} 에서 ${last.matched} 흐름이 맞아 ${last.side === "B" ? "뱅커" : "플레이어"} ${last.step}단계 ${last.amount.toLocaleString("ko-KR")}포인트를 골랐습니다.`,
        )
      : plain("아직 고른 판이 없습니다.");
  }
  if (question.includes("단계"))
    return last ? cited(`마지막 판단은 ${last.step}단계였습니다.`) : plain("아직 단계가 없습니다.");
  if (question.includes("위험"))
    return plain(`${ai.ladder.length}단계까지 지면 1단계로 돌아갑니다. 금액표 끝을 넘지 않습니다.`);
  return plain(
    `저장된 판단 ${entry.stats.decisions}건 · 적중률 ${entry.stats.winRatePct}% · 가상 손익 ${entry.stats.profit}포인트입니다.`,
  );
}

export function chatList(desk: LeagueDesk, aiId: string) {
  findAi(desk.book, desk.accountId, aiId);
  return { messages: desk.book.chats[`${desk.accountId}:${aiId}`] ?? [], questions: QUESTIONS };
}

export function chatSend(desk: LeagueDesk, aiId: string, body: Record<string, unknown>) {
  const text = typeof body.text === "string" ? body.text.trim().slice(0, 200) : "";
  if (text === "") throw new LeagueRefusal("validation_error");
  const at = iso(desk.now);
  const key = `${desk.accountId}:${aiId}`;
  const question = { id: `${aiId}-q-${desk.now}`, role: "user", text, at };
  const reply = { id: `${aiId}-a-${desk.now}`, role: "ai", at, ...chatAnswer(desk, aiId, text) };
  desk.book.chats[key] = [...(desk.book.chats[key] ?? []), question, reply].slice(-40);
  return { question, reply };
}
