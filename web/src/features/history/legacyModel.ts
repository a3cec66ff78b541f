// The older runs' detail apart from its screen: its timeline merged by id in sequence order, the texts of its events
// and the start-time condition table as the server returns it.
import { formatAmount, signOf } from "../../domain/format";
import { SESSION_STOP_LABELS } from "../../domain/run/stopReasons";

export interface LegacyEvent {
  id: string;
  sequence: number;
  kind: string;
  tableId: string | null;
  fields: Record<string, unknown>;
}

export function legacyEventOf(value: unknown): LegacyEvent | null {
  const item = (value ?? {}) as Record<string, unknown>;
  if (typeof item.id !== "string" && typeof item.id !== "number") return null;
  return {
    id: String(item.id),
    sequence: Number(item.sequence) || 0,
    kind: typeof item.kind === "string" ? item.kind : "state",
    tableId: typeof item.tableId === "string" ? item.tableId : null,
    fields: item,
  };
}

/** The events so far and a new page, by id, in sequence order. */
export function mergeEvents(held: readonly LegacyEvent[], page: readonly LegacyEvent[]): LegacyEvent[] {
  const byId = new Map(held.map((event) => [event.id, event]));
  for (const event of page) byId.set(event.id, event);
  return [...byId.values()].sort((a, b) => a.sequence - b.sequence);
}

export const EVENT_KINDS: Record<string, string> = { state: "상태", decision: "규칙 판단", settlement: "가상 정산" };
export const EVENT_FILTERS = ["all", "decision", "settlement", "state"] as const;
export type EventFilter = (typeof EVENT_FILTERS)[number];
export const EVENT_FILTER_LABELS: Record<EventFilter, string> = {
  all: "전체",
  decision: "판단",
  settlement: "정산",
  state: "상태",
};

const STATE_CHANGES: Record<string, string> = {
  waiting_round: "새 결과 대기",
  running: "가상 정산 진행",
  stop_requested: "중지 요청됨",
  stopping: "중지 처리 중",
  stopped: "중지 완료",
  failed: "실패로 종료",
};
const SIDES: Record<string, string> = { P: "플레이어", B: "뱅커", T: "타이" };
const side = (value: unknown) => SIDES[String(value)] ?? String(value ?? "");
const amount = (value: unknown) => formatAmount(Number(value) || 0);
const signed = (value: unknown) => {
  const number = Number(value) || 0;
  return `${signOf(number)}${formatAmount(Math.abs(number))}`;
};

/** A run's stop reason by the shared label of its code; an unknown code as it stands. */
export const stopReasonText = (code: string): string => SESSION_STOP_LABELS[code] ?? code;

export function eventText(event: LegacyEvent): string {
  const f = event.fields;
  if (event.kind === "decision") return `${side(f.side)} 에 ${amount(f.points ?? f.stake)} 가상 판단`;
  if (event.kind === "settlement") {
    return `결과 ${side(f.winner)} · ${side(f.side)} ${amount(f.stake)} → ${signed(f.profit)} · 잔액 ${amount(f.balance)}`;
  }
  const state = String(f.state ?? "");
  const label = STATE_CHANGES[state] ?? state;
  return typeof f.reason === "string" && f.reason !== "" ? `${label} · ${stopReasonText(f.reason)}` : label;
}

export interface RuleRow {
  index: number;
  pattern: string;
  bet: string;
  id: string | null;
}

export interface StartRule {
  sessionId: string | null;
  name: string;
  version: number | null;
  rows: RuleRow[];
  ladder: { step: number; amount: number }[];
  resetOnWin: boolean;
  nextOnLoss: boolean;
}

export type RuleState =
  | { state: "folded" }
  | { state: "loading" }
  | { state: "ready"; rule: StartRule }
  | { state: "restorable_no" }
  | { state: "not_provided"; name: string; version: string }
  | { state: "update_required" }
  | { state: "other_run" }
  | { state: "damaged" }
  | { state: "failed"; message: string };

const letters = (value: unknown): string =>
  Array.isArray(value) ? value.map(String).join("") : typeof value === "string" ? value : "";

/** The condition table the server returned, or why it is not shown. */
export function ruleStateOf(reply: unknown, runId: string): RuleState {
  const fields = (reply ?? {}) as Record<string, unknown>;
  if (typeof fields.sessionId === "string" && fields.sessionId !== runId) return { state: "other_run" };
  const rows = fields.entries;
  const ladder = fields.ladder;
  if (!Array.isArray(rows) || !Array.isArray(ladder)) return { state: "damaged" };
  return {
    state: "ready",
    rule: {
      sessionId: typeof fields.sessionId === "string" ? fields.sessionId : null,
      name: typeof fields.name === "string" ? fields.name : "",
      version: typeof fields.version === "number" ? fields.version : null,
      rows: rows.map((row, index) => {
        const item = (row ?? {}) as Record<string, unknown>;
        return {
          index: index + 1,
          pattern: letters(item.pattern),
          bet: String(item.bet ?? ""),
          id: typeof item.id === "string" ? item.id : null,
        };
      }),
      ladder: ladder.map((step, index) => {
        const item = (step ?? {}) as Record<string, unknown>;
        return { step: Number(item.step) || index + 1, amount: Number(item.amount) || 0 };
      }),
      resetOnWin: fields.onWin !== "stay",
      nextOnLoss: fields.onLoss !== "stay",
    },
  };
}

// The run ----------------------------------------------------------------------------------------------------------

export interface LegacyConfig {
  budget: number;
  stopLoss: number | null;
  stopWin: number | null;
  maxTables: number;
  maxRounds: number | null;
  targets: number;
}

/** An older run as the list and the detail show it. */
export interface LegacyRun {
  id: string;
  state: string;
  ruleName: string;
  ruleVersion: number | null;
  /** The rule's version saved now; null when it is no longer in the list. */
  ruleCurrentVersion: number | null;
  accountVersion: number | null;
  accountCurrentVersion: number | null;
  startedAt: string | null;
  endedAt: string | null;
  updatedAt: string | null;
  profit: number;
  settledRounds: number;
  observedRounds: number;
  stopReason: string | null;
  /** The settings it started with; null when they cannot be restored. */
  config: LegacyConfig | null;
}

const textOf = (value: unknown): string | null => (typeof value === "string" && value !== "" ? value : null);
const wholeOf = (value: unknown): number | null => (Number.isInteger(value) ? (value as number) : null);
const amountOf = (value: unknown): number | null =>
  Number.isFinite(value) && (value as number) > 0 ? (value as number) : null;

export function legacyRunOf(value: unknown): LegacyRun {
  const run = (value ?? {}) as Record<string, unknown>;
  const book = (run.book ?? {}) as Record<string, unknown>;
  const config = run.config as Record<string, unknown> | null | undefined;
  const restorable = run.configAvailable !== false && config !== null && typeof config === "object";
  return {
    id: String(run.id ?? ""),
    state: String(run.state ?? ""),
    ruleName: String(run.ruleName ?? ""),
    ruleVersion: wholeOf(run.ruleVersion),
    ruleCurrentVersion: wholeOf(run.ruleCurrentVersion),
    accountVersion: wholeOf(run.accountVersion),
    accountCurrentVersion: wholeOf(run.accountCurrentVersion),
    startedAt: textOf(run.startedAt),
    endedAt: textOf(run.endedAt),
    updatedAt: textOf(run.updatedAt),
    profit: (Number(book.current) || 0) - (Number(book.start) || 0),
    settledRounds: Number(book.settledRounds) || 0,
    observedRounds: Number(run.observedRounds) || 0,
    stopReason: textOf(run.stopReason),
    config: restorable
      ? {
          budget: Number(config.budget) || 0,
          stopLoss: amountOf(config.stopLoss),
          stopWin: amountOf(config.stopWin),
          maxTables: Number(config.maxTables) || 1,
          maxRounds: amountOf(config.maxRounds),
          targets: Array.isArray(config.targets) ? config.targets.length : 0,
        }
      : null,
  };
}

/** The rule as the detail names it: its version at the start, and what became of it since. */
export function ruleText(run: LegacyRun): string {
  const head = `${run.ruleName} v${run.ruleVersion ?? "—"}`;
  if (run.ruleCurrentVersion === null) return `${head} 현재 목록에 없음(보관/삭제)`;
  return run.ruleCurrentVersion !== run.ruleVersion ? `${head} (현재 저장본 v${run.ruleCurrentVersion})` : head;
}

/** The note on rule or account versions saved after the start, or null when none was. */
export function newerVersionsNote(run: LegacyRun): string | null {
  const saved: string[] = [];
  if (run.ruleCurrentVersion !== null && run.ruleVersion !== null && run.ruleCurrentVersion > run.ruleVersion)
    saved.push(`규칙 v${run.ruleCurrentVersion}`);
  if (
    run.accountCurrentVersion !== null &&
    run.accountVersion !== null &&
    run.accountCurrentVersion > run.accountVersion
  )
    saved.push(`계정 설정 v${run.accountCurrentVersion}`);
  if (saved.length === 0) return null;
  return `실행 시작 후 ${saved.join(" · ")} 이 저장되었습니다. 변경은 이 실행에 적용되지 않고 다음 실행부터 적용됩니다.`;
}

/** The condition of a bet event: its own, else the start-time table's row, else why it is not known. */
export function betCondition(event: LegacyEvent, rule: RuleState): string {
  const own = event.fields.pattern;
  if (typeof own === "string" && own !== "") return own;
  const patternId = event.fields.patternId;
  if (typeof patternId !== "string" || patternId === "") return "조건 정보 없음";
  if (rule.state === "ready") {
    const row = rule.rule.rows.find((item) => item.id === patternId);
    return row ? `${row.pattern} → ${row.bet}` : "조건 확인 불가(시작 당시 조건표에 없는 행)";
  }
  if (rule.state === "restorable_no" || rule.state === "damaged") return "조건 확인 불가(시작 당시 조건표 복원 불가)";
  return "조건 확인 불가(시작 당시 조건표 미조회)";
}
