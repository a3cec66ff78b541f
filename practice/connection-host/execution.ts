// What the practice server says to the native side about a live run before it arms and about the orders it recorded:
// the execution context, its observations of orders and its reviews. Everything is made from the run and its real
// orders as the state file holds them.
import type {
  ExecutionContext,
  RealOrder,
  Reconciliation,
  ReconciliationOrder,
  ResumeReview,
} from "../../web/src/domain/bridge";
import type { StoredOrder, StoredRun } from "./records";
import { sha256 } from "./state";

/** An order whose outcome is still open counts as settling this long after its last change. */
const SETTLE_MS = 10_000;
/** A charged order keeps its table in play this long. */
const TABLE_IN_PLAY_MS = 120_000;
const MAX_CHARGED_TABLES = 60;
const ACCOUNTING_OFFSET_MS = 9 * 3_600_000;
const DAY_MS = 86_400_000;

const SETTLING = new Set<RealOrder["status"]>(["intent", "sent", "ack_timeout", "unknown"]);
/** The statuses under which an order's money stays charged. */
const CHARGED = new Set<RealOrder["status"]>(["intent", "sent", "acked", "ack_timeout", "unknown", "already_sent"]);

const DEFAULT_CAPS = { perBet: 100_000, perSession: 0, perDay: 0, maxTables: 10, lossLimit: 0, balanceFloor: 0 };

/** What the server knows when it answers: the run, this account's orders, who asks and when. */
export interface Ledger {
  run: StoredRun;
  orders: StoredOrder[];
  accountId: string;
  deviceId: string;
  now: number;
}

/** The account and the device as the server binds an execution to them: 64 hexadecimal digits each. */
export const accountBinding = (accountId: string): string => sha256(`account:${accountId}`);
export const deviceBinding = (deviceId: string): string => sha256(`device:${deviceId}`);

const iso = (ms: number): string => new Date(ms).toISOString();

/** The accounting day at UTC+09:00 as "%Y-%m-%d", and the instant it ends, written at that offset. */
function accountingDay(now: number): { day: string; endsAt: string; start: number } {
  const start = Math.floor((now + ACCOUNTING_OFFSET_MS) / DAY_MS) * DAY_MS - ACCOUNTING_OFFSET_MS;
  const day = iso(start + ACCOUNTING_OFFSET_MS).slice(0, 10);
  const endsAt = `${iso(start + DAY_MS + ACCOUNTING_OFFSET_MS).slice(0, 10)}T00:00:00+09:00`;
  return { day, endsAt, start };
}

function chargeOf(order: StoredOrder): number {
  if (order.cancel || !CHARGED.has(order.status)) return 0;
  return order.status === "acked" ? (order.ackedAmount ?? order.amount) : order.amount;
}

const runOrders = (ledger: Ledger) => ledger.orders.filter((order) => order.sessionId === ledger.run.id);
const since = (ledger: Ledger, order: StoredOrder) => ledger.now - Date.parse(order.updatedAt);

export function feedProtectionStatus(run: StoredRun, now: number) {
  const enabled = run.feedProtection.enabled;
  const enabledAt = typeof run.feedProtection.enabledAt === "string" ? run.feedProtection.enabledAt : iso(now);
  return {
    sessionId: run.id,
    enabled,
    canResumeAutomatically: false,
    newExposureBlocked: enabled,
    enabledAt: enabled ? enabledAt : null,
    mode: enabled ? ("settlement_only" as const) : ("legacy_unverified" as const),
    serverTime: iso(now),
  };
}

function capsOf(run: StoredRun): ExecutionContext["caps"] {
  const given: Partial<Record<keyof typeof DEFAULT_CAPS, unknown>> = run.realCaps ?? {};
  const pick = (key: keyof typeof DEFAULT_CAPS) =>
    typeof given[key] === "number" && Number.isSafeInteger(given[key]) ? (given[key] as number) : DEFAULT_CAPS[key];
  return {
    perBet: pick("perBet"),
    perSession: pick("perSession"),
    perDay: pick("perDay"),
    maxTables: pick("maxTables"),
    lossLimit: pick("lossLimit"),
    balanceFloor: pick("balanceFloor"),
  };
}

/** The rejections of the vendor in a row, the latest last. */
function rejectionsInARow(orders: StoredOrder[]): number {
  const latestFirst = [...orders].sort((a, b) => Date.parse(b.updatedAt) - Date.parse(a.updatedAt));
  const end = latestFirst.findIndex((order) => order.status !== "failed");
  return end === -1 ? latestFirst.length : end;
}

export function executionContext(ledger: Ledger): ExecutionContext {
  const { run, now } = ledger;
  const session = runOrders(ledger);
  const { day, endsAt, start } = accountingDay(now);
  const settling = (orders: StoredOrder[]) =>
    orders.filter((order) => SETTLING.has(order.status) && since(ledger, order) < SETTLE_MS).length;
  const tables = [
    ...new Set(
      session
        .filter((order) => chargeOf(order) > 0 && since(ledger, order) < TABLE_IN_PLAY_MS)
        .map((order) => order.tableId),
    ),
  ].slice(0, MAX_CHARGED_TABLES);
  const sum = (orders: StoredOrder[]) => orders.reduce((total, order) => total + chargeOf(order), 0);
  return {
    version: 2,
    authority: "observation_only",
    sessionId: run.id,
    accountBinding: accountBinding(ledger.accountId),
    deviceBinding: deviceBinding(ledger.deviceId),
    vendorAccountBinding: "unknown",
    state: run.state,
    source: "bridge",
    isActive: run.state === "running",
    feedProtection: feedProtectionStatus(run, now),
    unresolvedSessionOrderCount: settling(session),
    unresolvedAccountOrderCount: settling(ledger.orders),
    chargedSessionAmount: sum(session),
    chargedDayAmount: sum(ledger.orders.filter((order) => Date.parse(order.updatedAt) >= start)),
    tableCount: tables.length,
    caps: capsOf(run),
    consecutiveRejections: rejectionsInARow(session),
    observedAt: iso(now),
    chargedTableIds: tables,
    accountingDay: day,
    accountingDayEndsAt: endsAt,
  };
}

function reconciliationOrder(order: StoredOrder): ReconciliationOrder {
  return {
    id: order.id,
    clientOrderId: order.clientOrderId,
    sessionId: order.sessionId,
    tableId: order.tableId,
    roundId: order.roundId,
    side: order.side,
    amount: order.amount,
    cancel: order.cancel,
    status: order.status,
    ackedAmount: order.ackedAmount,
    updatedAt: order.updatedAt,
  };
}

export function reconciliationOf(ledger: Ledger, order: StoredOrder): Reconciliation {
  return {
    version: 1,
    authority: "observation_only",
    evidenceSource: "client_reported",
    settlementVerified: false,
    canReleaseNativeRecord: false,
    accountBinding: accountBinding(ledger.accountId),
    deviceBinding: deviceBinding(ledger.deviceId),
    sessionId: order.sessionId,
    order: reconciliationOrder(order),
  };
}

/**
 * The practice operator reviews every order that the vendor acknowledged: it may resume. Others wait for review. The
 * review is dated when the order last changed.
 */
export function resumeReviewOf(ledger: Ledger, order: StoredOrder): ResumeReview | null {
  if (order.status !== "acked" || order.cancel || order.ackedAmount === null || order.amount <= 0) return null;
  return {
    version: 1,
    authority: "operator_reviewed_resume",
    settlementVerified: false,
    canResume: true,
    accountBinding: accountBinding(ledger.accountId),
    deviceBinding: deviceBinding(ledger.deviceId),
    sessionId: order.sessionId,
    order: reconciliationOrder(order),
    // The review of an order as it stands now: the same each time it is asked for, a new one once the order changes.
    reviewId: BigInt(`0x${sha256(`${order.id}@${order.updatedAt}`).slice(0, 15)}`).toString(),
    reviewedAt: order.updatedAt,
    chargedAmount: order.amount,
  };
}

export const byServerId = (ledger: Ledger, id: string) => runOrders(ledger).find((order) => order.id === id);
export const byClientId = (ledger: Ledger, clientOrderId: string) =>
  runOrders(ledger).find((order) => order.clientOrderId === clientOrderId);

/** The reviews of one batch of stored orders; an order without a review is left out, for a review of its own. */
export function reviewBatch(ledger: Ledger, orderIds: string[], clientOrderIds: string[]) {
  const items = orderIds.flatMap((orderId) => {
    const order = byServerId(ledger, orderId);
    const review = order && resumeReviewOf(ledger, order);
    return review ? [{ orderId, review }] : [];
  });
  const clientItems = clientOrderIds.flatMap((clientOrderId) => {
    const order = byClientId(ledger, clientOrderId);
    const review = order && resumeReviewOf(ledger, order);
    return order && review ? [{ clientOrderId, reconciliation: reconciliationOf(ledger, order), review }] : [];
  });
  return { items, clientItems };
}
