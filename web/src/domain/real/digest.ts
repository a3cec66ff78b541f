// What the record of real orders sums up for the status board: the refusals grouped by their reason with the time
// that was left to the close when each was sent, and the orders that went out wrong or did not go out.
import { codeLabel, isOrderState, ORDER_STATE_LABELS, REFUSED_STATES } from "./codes";
import type { RealOrder } from "./ledger";

const SENT_STATES: ReadonlySet<string> = new Set(["sent", "acked"]);
const LAST_REFUSALS = 5;

export interface RejectGroup {
  code: string;
  label: string;
  count: number;
  text: string;
  /** The average seconds left to the close at sending, one decimal; null when none was known. */
  averageSeconds: number | null;
}

export interface RejectDigest {
  groups: RejectGroup[];
  /** How many orders of the list the groups were drawn from. */
  sample: number;
  refusedSeconds: number | null;
  sentSeconds: number | null;
  last: {
    orderId: string;
    tableId: string;
    table: string;
    secondsLeft: number | null;
    code: string;
    text: string;
    at: number;
  }[];
}

function average(values: readonly (number | null)[]): number | null {
  const known = values.filter((value): value is number => value !== null && Number.isFinite(value));
  if (known.length === 0) return null;
  return Math.round((known.reduce((sum, value) => sum + value, 0) / known.length) * 10) / 10;
}

const reasonOf = (order: RealOrder): string => order.rejectCode ?? order.note ?? order.state;

export function rejectDigest(orders: readonly RealOrder[]): RejectDigest {
  const refused = orders.filter((order) => REFUSED_STATES.has(order.state));
  const byCode = new Map<string, RealOrder[]>();
  for (const order of refused) {
    const code = reasonOf(order);
    byCode.set(code, [...(byCode.get(code) ?? []), order]);
  }
  const groups = [...byCode].map(([code, members]): RejectGroup => {
    const withText = members.filter((order) => order.rejectText);
    return {
      code,
      label: codeLabel(code) || (isOrderState(code) ? ORDER_STATE_LABELS[code] : code),
      count: members.length,
      text: withText.at(-1)?.rejectText ?? "",
      averageSeconds: average(members.map((order) => order.secondsLeft)),
    };
  });
  groups.sort((a, b) => b.count - a.count || (a.code < b.code ? -1 : a.code > b.code ? 1 : 0));
  return {
    groups,
    sample: orders.length,
    refusedSeconds: average(refused.map((order) => order.secondsLeft)),
    sentSeconds: average(orders.filter((order) => SENT_STATES.has(order.state)).map((order) => order.secondsLeft)),
    last: refused
      .slice(-LAST_REFUSALS)
      .reverse()
      .map((order) => ({
        orderId: order.orderId,
        tableId: order.tableId,
        table: order.tableName || order.tableId,
        secondsLeft: order.secondsLeft,
        code: reasonOf(order),
        text: order.rejectText ?? "",
        at: order.at,
      })),
  };
}

export interface IssueCounts {
  mismatch: number;
  staleRound: number;
  alreadySent: number;
  unconfirmed: number;
}

/** The orders sent from this page that went out wrong or may have: restored lines are not counted. */
export function issueCounts(orders: readonly RealOrder[]): IssueCounts {
  const own = orders.filter((order) => !order.restored);
  return {
    mismatch: own.filter(
      (order) => order.mismatch === true || (order.ackedAmount !== undefined && order.ackedAmount !== order.amount),
    ).length,
    staleRound: own.filter((order) => order.state === "stale_round").length,
    alreadySent: own.filter((order) => order.state === "already_sent").length,
    unconfirmed: own.filter((order) => !order.cancel && (order.state === "ack_timeout" || order.state === "unknown"))
      .length,
  };
}

/** "금액 불일치 1건 · 지난 회차 2건", or "" with nothing to tell. */
export function issueText(counts: IssueCounts): string {
  return [
    counts.mismatch > 0 ? `금액 불일치 ${counts.mismatch}건` : null,
    counts.staleRound > 0 ? `지난 회차 ${counts.staleRound}건` : null,
    counts.alreadySent > 0 ? `중복 전송 차단 ${counts.alreadySent}건` : null,
    counts.unconfirmed > 0 ? `확인 안 됨 ${counts.unconfirmed}건` : null,
  ]
    .filter(Boolean)
    .join(" · ");
}
