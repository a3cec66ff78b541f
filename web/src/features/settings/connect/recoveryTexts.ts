import { formatDateTime, formatSignedWon, formatWon } from "../../../domain/format";

export type RecoveryStatus =
  "idle" | "checking" | "confirmed" | "unconfirmed" | "retry_later" | "unsupported" | "unavailable" | "error";

export interface RecoverySession {
  id: string;
  state: string;
  book?: { start?: number | null; current?: number | null } | null;
  endedAt?: string | null;
  updatedAt?: string | null;
}

/** A start request whose outcome this page never heard, as the banner shows it. */
export interface RecoveryRow {
  key: string;
  status: RecoveryStatus;
  savedAt: string;
  ruleName?: string | null;
  ruleVersion?: string | number | null;
  dataAsOf?: string | null;
  session: RecoverySession | null;
  /** Milliseconds since the epoch of the next automatic check. */
  retryAt: number | null;
  autoChecks: number;
  message: string | null;
  cleanupFailed: boolean;
}

export const MAX_AUTO_CHECKS = 3;

const ENDED_STATES = new Set(["stopped", "failed"]);
export const sessionActive = (session: RecoverySession): boolean =>
  !ENDED_STATES.has(session.state) && !session.endedAt;

/** The whole seconds until the next check, rounded up and never below zero. */
export const secondsUntil = (retryAt: number | null, now: number): number =>
  retryAt === null ? 0 : Math.max(0, Math.ceil((retryAt - now) / 1_000));

export function rowHead(row: RecoveryRow): string {
  const rule = row.ruleName ? ` · 규칙 ${row.ruleName}${row.ruleVersion ? ` v${row.ruleVersion}` : ""}` : "";
  const data = row.dataAsOf ? ` · 데이터 기준 ${formatDateTime(row.dataAsOf)}` : "";
  return `${formatDateTime(row.savedAt)} 저장${rule}${data}`;
}

export interface RowBody {
  /** Text before the session's state badge (or the whole text when there is none). */
  before: string;
  /** The state of the confirmed session, shown as a badge. */
  badge: string | null;
  after: string;
  /** Shown beneath, when a confirmed record could not be tidied away. */
  cleanupNote: string | null;
}

/** What a row says for its status. */
export function rowBody(row: RecoveryRow, now: number, native: boolean): RowBody {
  const plain = (before: string): RowBody => ({ before, badge: null, after: "", cleanupNote: null });
  const seconds = secondsUntil(row.retryAt, now);
  switch (row.status) {
    case "confirmed": {
      const session = row.session;
      if (!session)
        return plain("시작이 서버에 반영되어 있었습니다. 같은 요청을 다시 보내도 새 세션은 만들어지지 않습니다.");
      const when = session.endedAt ?? session.updatedAt;
      const life = sessionActive(session)
        ? " 진행 중인 세션입니다."
        : ` 종료된 세션입니다(${formatDateTime(when ?? null)}).`;
      const { start, current } = session.book ?? {};
      const money =
        typeof start === "number" && start > 0
          ? ` 가상 손익 ${formatSignedWon((current ?? start) - start)} · 잔액 ${formatWon(current ?? start)}.`
          : "";
      return {
        before: "시작이 서버에 반영되어 있었습니다. ",
        badge: session.state,
        after: `${life}${money} 같은 요청을 다시 보내도 새 세션은 만들어지지 않습니다.`,
        cleanupNote: row.cleanupFailed
          ? "기록 정리에 실패했지만 결과는 확인된 상태로 유지됩니다. 다음 실행에서 같은 key 를 다시 조회해도 새 세션은 만들지 않습니다."
          : null,
      };
    }
    case "unconfirmed":
      return plain(
        "조회 시점에 시작 결과를 확인하지 못했습니다. 늦게 도착한 요청이 이후에 반영될 수 있어 시작되지 않았다고 확정하지 않으며 이 기록을 그대로 둡니다. 새 시작을 자동으로 보내지 않습니다." +
          (row.autoChecks < MAX_AUTO_CHECKS && seconds > 0
            ? ` ${seconds}초 뒤 자동으로 다시 확인합니다(최대 3회).`
            : ""),
      );
    case "retry_later":
      return plain(
        `결과 확인이 필요합니다. 서버에 닿지 못했거나 서버가 잠시 바쁩니다(${row.message ?? ""}). 연결이 복원되면` +
          (seconds > 0 ? ` 또는 ${seconds}초 뒤` : "") +
          " 다시 확인합니다. 기록은 유지됩니다.",
      );
    case "unsupported":
    case "unavailable":
      return plain(
        `${
          row.status === "unsupported"
            ? "PC 연결 프로그램이 시작 결과 조회를 지원하지 않습니다. Windows 앱을 0.16.0 이상으로 업데이트하면 이 기록으로 결과를 확인할 수 있습니다."
            : (row.message ?? "")
        } 그동안은 현재 세션과 세션 기록에서 직접 확인하세요. 기록은 유지됩니다.`,
      );
    case "error":
      return plain(
        `시작 결과 조회에 실패했습니다: ${row.message ?? ""} 기록은 유지되며 새 시작을 자동으로 보내지 않습니다.`,
      );
    default:
      return plain(`서버에서 시작 결과를 확인하는 중입니다…${native ? " (이 PC 의 복구 기록)" : ""}`);
  }
}

/** Rows without a recheck button: the server cannot answer them. */
export const canRecheck = (row: RecoveryRow): boolean => row.status !== "unsupported" && row.status !== "unavailable";

export const loadErrorText = (error: string): string =>
  `저장된 복구 기록을 읽지 못했습니다: ${error} 진행 중인 시작이 있었다면 작업공간과 세션 기록에서 확인하세요.`;
