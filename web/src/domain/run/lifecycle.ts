import { formatAmount, formatSigned } from "../format";
import {
  hasRules,
  LADDER_MISSING_TEXT,
  type LiveStrategy,
  ladderReady,
  NO_RULES_TEXT,
  ruleSummary,
  SYSTEM_LABELS,
  usesPatterns,
} from "../strategy";
import { stopReasonLabel } from "./stopReasons";

export type RunState = "idle" | "running" | "stopped";
export type RunMode = "virtual" | "real";
export type EngineMode = "server" | "local";

export const DEFAULT_START_BALANCE = 10_000_000;
export const STOP_CONFIRM_DEADLINE_MS = 20_000;
export const STOP_POLL_MS = 1_000;
export const PENDING_STOP_MAX_AGE_MS = 86_400_000;

export const MODE_LABELS: Record<RunMode, string> = { virtual: "가상베팅", real: "실베팅" };

export interface StartRefusal {
  ok: false;
  /** What the run journal records. */
  code: string;
  /** What the operator is told. */
  reason: string;
}

export interface StartFacts {
  mode: RunMode;
  strategy: LiveStrategy;
  preparing: boolean;
  /** The chosen tables hold roulette and baccarat tables together. */
  mixedTables: boolean;
  /** The run would bet on roulette tables, or runs in the roulette edition. */
  rouletteTables: boolean;
  stopUnconfirmed: boolean;
  /** Bets of the last run still wait for their results. */
  pendingBets: boolean;
  /** A real start takes over the stopped server run of this page. */
  takesOverServerRun: boolean;
  forced: boolean;
  activeFollows: number;
  /** The policy of a roulette run: one that picks its own numbers needs no pattern. */
  roulettePolicy?: string;
}

export const STOP_UNCONFIRMED_TEXT =
  "지난 실행의 중지 완료를 서버에서 아직 확인하지 못했습니다. 확인된 뒤에 다시 시작할 수 있습니다.";
export const SETTLEMENT_PENDING_TEXT =
  "이전 베팅의 정산이 완료되지 않았습니다. 정산이 완료된 후에 다시 베팅을 시작하세요.";
export const MIXED_TABLES_TEXT =
  "⚠️ [실행 켜기] 룰렛 방과 바카라 방은 함께 실행할 수 없습니다. 방 바꾸기에서 한 종류만 골라 주세요.";
/** Without its "⚠️ [실베팅 켜기]" head, which the arming's refusal puts before every reason. */
export const ROULETTE_REAL_TEXT = "룰렛 방은 현재 가상베팅만 지원합니다. 가상 모드로 시작해 주세요.";
export const ENTRIES_MISSING_ALERT = `🛑 [오류] ${NO_RULES_TEXT} (설정 탭 → 서식 관리)`;

/** The first rule that refuses a start, in the order the operator should fix them; null when the start may go. */
export function startRefusal(facts: StartFacts): StartRefusal | null {
  const refuse = (code: string, reason: string): StartRefusal => ({ ok: false, code, reason });
  if (facts.preparing) return refuse("handoff", "이전 기록을 확인하고 있습니다.");
  if (facts.mixedTables) return refuse("targets", MIXED_TABLES_TEXT);
  if (facts.mode === "real" && facts.rouletteTables) return refuse("targets", ROULETTE_REAL_TEXT);
  if (facts.stopUnconfirmed) return refuse("stop_unconfirmed", STOP_UNCONFIRMED_TEXT);
  if (facts.mode === "virtual" && facts.pendingBets) return refuse("settlement_pending", SETTLEMENT_PENDING_TEXT);
  if (facts.mode === "real" && facts.pendingBets && !facts.takesOverServerRun) {
    return refuse("settlement_pending", SETTLEMENT_PENDING_TEXT);
  }
  if (!ladderReady(facts.strategy)) return refuse("ladder_missing", LADDER_MISSING_TEXT);
  const ownPicks = facts.roulettePolicy !== undefined && facts.roulettePolicy !== "outside";
  const needsRules = facts.mode === "virtual" && !facts.forced && !ownPicks && usesPatterns(facts.strategy);
  if (needsRules && !hasRules(facts.strategy) && facts.activeFollows === 0) {
    return refuse("entries_missing", NO_RULES_TEXT);
  }
  return null;
}

/** Codes with which a server says it cannot record a run: the run is then decided on this device. */
export function cannotRecord(error: { code?: string; status?: number }): boolean {
  return (
    error.code === "host_update_required" ||
    error.code === "live_api_unavailable" ||
    error.code === "unsupported_command" ||
    error.status === 501 ||
    error.status === 404
  );
}

/**
 * A local run restarts by itself only after the engine stopped it at its profit cap or its loss stop, and only
 * with a restart time; an operator's stop, a missing ladder or a cancelled cycle end it for good.
 */
export function localRestartDelayMs(cause: string | null, restartAfterMinutes: number): number | null {
  if (cause !== "stop_win" && cause !== "stop_loss") return null;
  return restartAfterMinutes > 0 ? restartAfterMinutes * 60_000 : null;
}

/** A server run stopped by the server restarts after its profit cap and, when virtual, after its loss stop. */
export function serverRestartScheduled(mode: RunMode, reason: string | null): boolean {
  return reason === "stop_win" || (mode === "virtual" && reason === "stop_loss");
}

// Stop confirmation ------------------------------------------------------------------------------------------------

export type StopPhase = "requested" | "confirmed" | "timeout" | "error";

export interface StopConfirmation {
  sessionId: string;
  requestedAt: number;
  phase: StopPhase;
  serverState: string | null;
  code: string | null;
  attempts: number;
  operation: number;
  reason: string;
}

export const newStopConfirmation = (sessionId: string, reason: string, now: number, operation: number) =>
  ({
    sessionId,
    requestedAt: now,
    phase: "requested",
    serverState: null,
    code: null,
    attempts: 0,
    operation,
    reason,
  }) satisfies StopConfirmation;

/** The next phase after one poll of the server: a state, or a failure code. */
export function pollStop(
  confirmation: StopConfirmation,
  answer: { state: string } | { code: string },
  now: number,
): StopConfirmation {
  const attempts = confirmation.attempts + 1;
  if ("code" in answer) return { ...confirmation, attempts, phase: "error", code: answer.code };
  const serverState = answer.state;
  if (serverState === "stopped") return { ...confirmation, attempts, serverState, phase: "confirmed" };
  const late = now - confirmation.requestedAt >= STOP_CONFIRM_DEADLINE_MS;
  return { ...confirmation, attempts, serverState, phase: late ? "timeout" : "requested" };
}

export function stopConfirmationText(confirmation: StopConfirmation): string | null {
  switch (confirmation.phase) {
    case "confirmed":
      return `서버가 실행 중지를 완료했습니다. (상태 ${confirmation.serverState ?? "stopped"})`;
    case "error":
      return `서버에서 중지 완료를 확인하지 못했습니다. (${confirmation.code}) 확인될 때까지 새로 시작하지 않습니다 — 하단의 「다시 확인」을 누르세요.`;
    case "timeout":
      return `서버의 중지 완료를 20초 안에 확인하지 못했습니다. (마지막 상태 ${confirmation.serverState ?? "알 수 없음"}) 새로 시작하지 않습니다 — 하단의 「다시 확인」을 누르세요.`;
    case "requested":
      return null;
  }
}

export const SERVER_STATE_LABELS: Readonly<Record<string, string>> = {
  running: "아직 실행 중",
  stop_requested: "중지 요청 접수됨",
  stopping: "중지 처리 중",
};

export interface PendingStop {
  sessionId: string;
  reason: string;
  at: number;
}

/** The stored stop of a server run not yet confirmed; one dated in the future or a day old is void. */
export function readPendingStop(value: unknown, now: number): PendingStop | null {
  if (typeof value !== "object" || value === null) return null;
  const { sessionId, reason, at } = value as Record<string, unknown>;
  if (typeof sessionId !== "string" || !sessionId || typeof at !== "number" || !Number.isFinite(at)) return null;
  if (at > now || now - at > PENDING_STOP_MAX_AGE_MS) return null;
  return { sessionId, reason: typeof reason === "string" ? reason : "user_requested", at };
}

// Run targets ------------------------------------------------------------------------------------------------------

export type RunTargets = { mode: "all" } | { mode: "none" } | { mode: "selected"; tableIds: string[] };

const MAX_TARGETS = 200;

/** What the server is told to decide on: every table, none, or the operator's visible selection. */
export function runTargets(
  known: readonly string[],
  visible: readonly string[],
  selection: readonly string[],
): RunTargets {
  const hiddenAny = known.some((id) => !visible.includes(id));
  if (selection.length === 0 && !hiddenAny) return { mode: "all" };
  const chosen = (selection.length > 0 ? selection : known).filter((id) => visible.includes(id));
  if (chosen.length === 0) return { mode: "none" };
  return { mode: "selected", tableIds: [...chosen].sort().slice(0, MAX_TARGETS) };
}

/** The saved target tables against the first table list of the page: what is kept, and what the log says. */
export function restoreTargets(
  saved: readonly string[],
  current: readonly string[],
): { targets: string[]; line: { tone: "warn" | "system"; text: string } | null } {
  if (saved.length === 0) return { targets: [], line: null };
  const kept = saved.filter((id) => current.includes(id));
  const [n, k, m] = [saved.length, kept.length, current.length];
  if (k === 0) {
    const text = `⚠️ [걸 테이블] 저장해 둔 걸 테이블 ${n}개가 지금 들어온 테이블에 하나도 없어 전체(${m}개)로 되돌렸습니다.`;
    return { targets: [], line: { tone: "warn", text } };
  }
  if (k === m) return { targets: [...saved], line: null };
  const text =
    k < n
      ? `[걸 테이블] 저장해 둔 ${n}개 중 지금 연결된 ${k}개만 되살렸습니다. (${k}/${m}개)`
      : `[걸 테이블] 지난 설정을 되살렸습니다. (${k}/${m}개)`;
  return { targets: kept, line: { tone: "system", text } };
}

export const sameTargets = (a: RunTargets | null, b: RunTargets): boolean => JSON.stringify(a) === JSON.stringify(b);

// Log lines of a start and a stop ----------------------------------------------------------------------------------

export function startLines(mode: RunMode, engine: EngineMode, strategy: LiveStrategy, startBalance: number): string[] {
  const where = engine === "server" ? " (서버 기록)" : "";
  return [
    `${MODE_LABELS[mode]}을 시작했습니다.${where}`,
    `🔄 [초기화] 새 실행 시작 - 모든 상태 원점 초기화 · 시작 잔액 ${formatAmount(startBalance)} · ${SYSTEM_LABELS[strategy.system]} · ${ruleSummary(strategy)}`,
  ];
}

export interface VirtualSummary {
  mode: RunMode;
  staked: number;
  profit: number;
  pendingBets: boolean;
  reason: string;
  /** The server took the stop and records the reason; false for a local run or a stop it did not take. */
  serverTookStop: boolean;
  confirmed: boolean;
}

/** The summary line and its sub-line of a stopped virtual run. */
export function virtualStopLines(summary: VirtualSummary): { text: string; sub: string | null } {
  const label = MODE_LABELS[summary.mode];
  const verb = summary.confirmed ? "종료했습니다" : "중지 요청했습니다(서버 완료 확인 중)";
  const profit = formatSigned(summary.profit);
  const text = `${label}을 ${verb}. 총 베팅: ${formatAmount(summary.staked)} | 총 손익: ${profit}`;
  const parts: string[] = [];
  if (summary.pendingBets) parts.push("↳ 이미 걸린 베팅은 결과까지 정산됩니다.");
  if (summary.reason !== "user_requested") {
    const recorded = summary.serverTookStop ? " — 서버 기록에도 같은 사유로 남겼습니다." : "";
    parts.push(`↳ 종료 사유 ${stopReasonLabel(summary.reason)}${recorded}`);
  }
  return { text, sub: parts.length > 0 ? parts.join(" ") : null };
}

export interface OpenOrders {
  count: number;
  amount: number;
}

export interface RealSummaryFacts {
  /** What the vendor took and what it settled, as the real-order ledger books them. */
  stake: number;
  profit: number;
  /** The server's book of the same run, for reference. */
  virtualStaked: number;
  virtualProfit: number;
  unconfirmed: OpenOrders;
  waitingResult: OpenOrders;
  inFlight: OpenOrders;
  reason: string;
  serverTookStop: boolean;
  confirmed: boolean;
}

/** The summary line and its sub-line of a stopped real run. */
export function realStopLines(facts: RealSummaryFacts): { text: string; sub: string } {
  const head = facts.confirmed ? "실베팅 종료" : "실베팅 중지 요청(서버 완료 확인 중)";
  const text = `${head} · 판돈 ${formatAmount(facts.stake)} · 손익 ${formatSigned(facts.profit)}`;
  const parts = [
    `↳ 가상(참고) 총 베팅 ${formatAmount(facts.virtualStaked)} · 손익 ${formatSigned(facts.virtualProfit)}`,
  ];
  const { unconfirmed, waitingResult, inFlight } = facts;
  if (unconfirmed.count + waitingResult.count + inFlight.count > 0) {
    const part = (label: string, open: OpenOrders) => `${label} ${open.count}건 ${formatAmount(open.amount)}원`;
    parts.push(
      `↳ ${part("아직 확인 안 됨", unconfirmed)} · ${part("결과 대기", waitingResult)} · ${part("전송 중", inFlight)} — 늦게 오는 결과는 현황판에 남습니다.`,
    );
  }
  if (facts.reason !== "user_requested") {
    const recorded = facts.serverTookStop ? " — 서버 기록에도 같은 사유로 남겼습니다." : "";
    parts.push(`↳ 종료 사유 ${stopReasonLabel(facts.reason)}${recorded}`);
  }
  return { text, sub: parts.join(" ") };
}

/**
 * The line that tells of a restart time changed while the run ran: the server restarts the run after the time
 * saved now, not the one it started with. Null when the two agree.
 */
export function restartChangedLine(mode: RunMode, savedMinutes: number, runMinutes: number): string | null {
  if (savedMinutes === runMinutes) return null;
  if (savedMinutes <= 0) return "[자동 재시작 안 함] 실행 중에 재시작 타임을 0분으로 바꿔 다시 켜지 않습니다.";
  const what = mode === "real" ? "같은 한도로 실베팅을 다시 켭니다" : "새로 시작합니다";
  return `⏰ [자동 재시작 예약] 실행 중에 바꾼 재시작 타임 ${savedMinutes}분 뒤 ${what}(프로그램이 켜져 있을 때).`;
}
