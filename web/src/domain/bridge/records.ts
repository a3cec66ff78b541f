// Records that the server's replies carry through the connection host.
import { z } from "./zod";

const count = z.number().int().nonnegative();
const amount = z.number().int();
const looseBody = z.record(z.string(), z.unknown());

/** A server may write an account's id as a number or as a text; the interface reads both as the same id. */
export const profileId = z.union([z.string().min(1), z.number().int().nonnegative()]);

/** Our own shape, beyond `id`, `deviceId`, `serverTime`, `displayName` and the referral fields that the interface reads. */
export const profile = z.looseObject({
  id: profileId,
  deviceId: z.string().min(1),
  displayName: z.string(),
  /** RFC 3339 time of the server when it answered. */
  serverTime: z.string(),
  referralCode: z.string().nullable(),
  referralInvited: count,
});
export type Profile = z.infer<typeof profile>;

export const FEED_CONNECTIONS = [
  "not_linked",
  "loading",
  "unreachable",
  "waiting_login",
  "waiting_multiplay",
  "waiting_first_data",
  "receiving",
  "stale",
  "disconnected",
] as const;

/** Our own shape beyond the fields the screens read: `id`, `name`, `provider`, `history`, `roundNo`, `lastReceivedAt`. */
export const feedTable = z.looseObject({
  id: z.string().min(1),
  name: z.string(),
  provider: z.string(),
  /** Outcomes, oldest first. */
  history: z.array(z.enum(["P", "B", "T"])),
  roundNo: count,
  lastReceivedAt: z.string().nullable(),
});

export const feedPage = z.looseObject({
  connection: z.string(),
  serverTime: z.string(),
  lastReceivedAt: z.string().nullable(),
  /** Our own shape: the device that the feed is linked to. */
  link: z.looseObject({ deviceName: z.string() }).nullable(),
  tables: z.array(feedTable),
  totalTables: count,
  hasMore: z.boolean(),
  page: z.number().int().positive(),
  pageSize: z.number().int().positive(),
});

export const RUN_STATES = ["running", "stop_requested", "stopping", "stopped"] as const;

/**
 * A live run as the server keeps it. The interface reads `id`, `state`, `ledger`, `lastEventSeq`, `serverTime`,
 * `feedProtection`, `stopReason`, `restartAt`, `real` and `realCaps`; the inner shape of `ledger` is our own.
 */
export const liveRun = z.looseObject({
  id: z.string().regex(/^[0-9a-f]{32}$/),
  state: z.enum(RUN_STATES),
  startedAt: z.string(),
  endedAt: z.string().nullable(),
  stopReason: z.string().nullable(),
  restartAt: z.string().nullable(),
  lastEventSeq: count,
  serverTime: z.string(),
  ledger: z.looseObject({ start: amount, current: amount, staked: count }),
  realCaps: looseBody.nullable(),
  feedProtection: z.looseObject({ enabled: z.boolean() }),
});
export type LiveRun = z.infer<typeof liveRun>;

/** Our own shape: what the server answers to one uploaded batch, with the members the interface applies. */
export const eventsReply = z.looseObject({
  serverTime: z.string(),
  applied: count,
  ignored: count,
  placedBets: z.array(looseBody),
  settledBets: z.array(looseBody),
  state: z.enum(RUN_STATES),
  stopReason: z.string().nullable(),
  feedProtection: z.looseObject({ enabled: z.boolean() }),
});

/** The statuses of an order on the server. */
export const ORDER_STATUSES = [
  "sent",
  "acked",
  "intent",
  "no_uid",
  "locked",
  "failed",
  "unknown",
  "no_round",
  "no_socket",
  "cancelled",
  "send_failed",
  "stale_round",
  "ack_timeout",
  "already_sent",
  "local_rejected",
] as const;

/** A real order as the server records it before the host sends it; `clientOrderId` is the interface's own id. */
export const realOrder = z.looseObject({
  id: z.string().regex(/^[0-9a-f]{32}$/),
  clientOrderId: z.string(),
  sessionId: z.string(),
  tableId: z.string(),
  roundId: z.string().nullable(),
  side: z.enum(["P", "B", "T"]).nullable(),
  amount: count,
  cancel: z.boolean(),
  status: z.enum(ORDER_STATUSES),
  ackedAmount: count.nullable(),
  updatedAt: z.string(),
});
export type RealOrder = z.infer<typeof realOrder>;

export const caps = z.strictObject({
  perBet: z.number().int().min(1),
  perSession: count,
  perDay: count,
  maxTables: z.number().int().min(1),
  lossLimit: count,
  balanceFloor: count,
});

/** The server's execution context of a live run, read strictly by the native side before it arms. */
export const executionContext = z.strictObject({
  version: z.literal(2),
  authority: z.literal("observation_only"),
  sessionId: z.string(),
  accountBinding: z.string().regex(/^[0-9a-f]{64}$/),
  deviceBinding: z.string().regex(/^[0-9a-f]{64}$/),
  vendorAccountBinding: z.string(),
  state: z.string(),
  source: z.string(),
  isActive: z.boolean(),
  feedProtection: z.unknown(),
  unresolvedSessionOrderCount: count,
  unresolvedAccountOrderCount: count,
  chargedSessionAmount: count,
  chargedDayAmount: count,
  tableCount: count,
  caps,
  consecutiveRejections: count,
  observedAt: z.string(),
  chargedTableIds: z
    .array(z.string().regex(/^[A-Za-z0-9_-]{1,128}$/))
    .max(60)
    .optional(),
  accountingDay: z.string().nullable().optional(),
  accountingDayEndsAt: z.string().nullable().optional(),
});
export type ExecutionContext = z.infer<typeof executionContext>;
