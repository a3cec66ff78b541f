// Every bridge method, with the payload it takes and the `data` of its reply. Where the server's reply is the
// server's business and nothing here reads it, the result is a loose object.
import {
  copyClaim,
  copyDeliveries,
  copyIntent,
  copyIntentParams,
  feedProtectionStatus,
  reconciliation,
  resumeReview,
  resumeReviewBatch,
} from "./execution";
import { eventsReply, executionContext, feedPage, liveRun, profile, realOrder } from "./records";
import { z } from "./zod";

const body = z.record(z.string(), z.unknown());
const loose = z.looseObject({});
const none = z.strictObject({});
const id = z.string().min(1);
const withId = z.looseObject({ id });
const pageSize = z.number().int().min(1).max(100);
const paged = z.looseObject({ page: z.number().int().positive(), pageSize });
const afterPage = z.looseObject({ id, after: z.string().optional(), pageSize });
/** Our own shape for a page of items. */
const itemPage = z.looseObject({ items: z.array(z.unknown()), total: z.number().int().nonnegative() });
const realCaps = z.looseObject({
  perBet: z.number().int(),
  perSession: z.number().int(),
  perDay: z.number().int(),
  maxTables: z.number().int(),
  lossLimit: z.number().int(),
  balanceFloor: z.number().int(),
  dailyLossLimit: z.number().int(),
});
const feedProtection = z.looseObject({ enabled: z.boolean() });

function method<P extends z.ZodType, R extends z.ZodType>(params: P, result: R) {
  return { params, result };
}

export const bridgeMethods = {
  // The connection host itself and the device's sign-in.
  "bridge.status": method(
    none,
    z.looseObject({
      /** Three dot-separated numbers. */
      appVersion: z.string(),
      serverOrigin: z.string(),
      /** The method names that the connection host and its server serve. */
      capabilities: z.array(z.string()),
      features: z.looseObject({
        conditionalCopyLease: z.boolean(),
        copyLeaseRevisionProtocolVersion: z.number().int().nullable(),
      }),
    }),
  ),
  /** Our own result: whether the code linked this device, and whether a logout still waits for the server. */
  "auth.connect": method(
    z.strictObject({ code: z.string().min(1) }),
    z.strictObject({ authenticated: z.boolean(), logoutPending: z.boolean() }),
  ),
  "auth.resume": method(none, profile),
  /** Our own result: when the server took the beat. */
  "auth.heartbeat": method(z.union([none, z.strictObject({ presence: body })]), z.looseObject({ at: z.string() })),
  /** Our own result. */
  "auth.logout": method(none, z.strictObject({ logoutPending: z.boolean() })),
  "profile.get": method(none, profile),

  // Updates.
  "downloads.latest": method(z.looseObject({ edition: z.literal("tarnwick").optional() }), loose),
  "downloads.open": method(z.looseObject({ edition: z.literal("tarnwick").optional() }), loose),
  /**
   * Asked again while it answers that the installer is still downloading; `path` names the installer once it is
   * downloaded. The native side gives this method up to 600,000 ms.
   */
  "downloads.fetch": method(
    z.looseObject({ edition: z.literal("tarnwick").optional() }),
    z.looseObject({
      updateAvailable: z.boolean(),
      path: z.string().optional(),
      downloading: z.boolean().optional(),
      version: z.string().optional(),
      receivedBytes: z.number().optional(),
      sizeBytes: z.number().optional(),
    }),
  ),

  // Feed and notices.
  "feed.get": method(paged, feedPage),
  "notices.list": method(paged, itemPage),

  // Virtual play.
  "patternRules.list": method(z.looseObject({ page: z.number().int(), pageSize, archived: z.boolean() }), itemPage),
  "patternRules.create": method(z.looseObject({ body }), loose),
  "patternRules.update": method(z.looseObject({ id, body }), loose),
  "patternRules.archive": method(z.looseObject({ id, body }), loose),
  "virtualAccount.get": method(none, loose),
  "virtualAccount.update": method(z.looseObject({ body }), loose),
  "sessions.preflight": method(z.looseObject({ body }), loose),
  "sessions.start": method(z.looseObject({ body }), loose),
  "sessions.current": method(none, loose.nullable()),
  "sessions.list": method(paged, itemPage),
  "sessions.get": method(withId, loose),
  "sessions.rule": method(withId, loose),
  "sessions.byKey": method(z.looseObject({ key: z.string() }), loose),
  "sessions.stop": method(z.looseObject({ id, body }), loose),
  "sessions.events": method(afterPage, itemPage),
  "drafts.save": method(z.looseObject({ key: z.string(), value: z.unknown() }), loose),
  "drafts.load": method(z.looseObject({ key: z.string() }), z.looseObject({ found: z.boolean(), value: z.unknown() })),
  "drafts.delete": method(z.looseObject({ key: z.string() }), z.looseObject({ deleted: z.boolean() })),

  // Live runs.
  "live.strategy.get": method(none, z.looseObject({ version: z.number().int(), config: z.unknown() })),
  "live.strategy.set": method(
    z.looseObject({ body: z.looseObject({ config: z.unknown(), version: z.number().int() }) }),
    z.looseObject({ version: z.number().int() }),
  ),
  "live.start": method(
    z.looseObject({
      body: z.looseObject({
        startBalance: z.number().int(),
        idempotencyKey: z.string().regex(/^[0-9a-f]{32}$/),
        source: z.literal("bridge"),
        realCaps: realCaps.optional(),
      }),
    }),
    liveRun,
  ),
  "live.current": method(none, liveRun.nullable()),
  "live.list": method(paged, itemPage),
  "live.get": method(withId, liveRun),
  /** Our own shape beyond `session`, `tables`, `pendingBets` and the distribution fields. */
  "live.snapshot": method(withId, z.looseObject({ session: liveRun })),
  "live.stop": method(z.looseObject({ id, body }), liveRun),
  "live.events": method(z.looseObject({ id, body: z.looseObject({ events: z.array(body).max(200) }) }), eventsReply),
  "live.bet": method(z.looseObject({ id, body }), loose),
  "live.cancelBet": method(z.looseObject({ id, betId: z.string() }), loose),
  "live.bets": method(afterPage, itemPage),
  "live.tableStep": method(
    z.looseObject({ id, tableId: z.string(), body: z.looseObject({ step: z.number().int() }) }),
    loose,
  ),
  "live.tableRestart": method(z.looseObject({ id, tableId: z.string() }), loose),
  "live.tableExclude": method(z.looseObject({ id, tableId: z.string() }), loose),
  "live.distributionContinue": method(withId, loose),
  "live.distributionStop": method(withId, loose),
  "live.targets": method(z.looseObject({ id, body: z.looseObject({ tableIds: z.array(z.string()) }) }), loose),
  "live.targetsNone": method(z.looseObject({ id, body }), z.looseObject({ targetMode: z.string() })),

  // Real orders.
  "live.realOrder": method(
    z.looseObject({
      id,
      body: z.looseObject({
        clientOrderId: z.string().regex(/^[A-Za-z0-9_-]{1,64}$/),
        tableId: z.string().min(1),
        roundId: z.string().optional(),
        side: z.enum(["P", "B", "T"]).nullable().optional(),
        amount: z.number().int().nonnegative().optional(),
        cancel: z.literal(true).optional(),
        origin: z.string(),
      }),
    }),
    realOrder,
  ),
  "live.realOrderStatus": method(
    z.looseObject({
      id,
      orderId: z.string(),
      body: z.looseObject({
        status: z.string(),
        note: z.string().optional(),
        ackedAmount: z.number().int().nonnegative().optional(),
        balanceAfter: z.number().int().optional(),
      }),
    }),
    realOrder,
  ),
  "live.realOrders": method(afterPage, itemPage),
  "live.realReport": method(z.looseObject({}), loose),
  "live.betHistory": method(z.looseObject({}), loose),

  // Copy orders and feed protection.
  "live.copyExecution.get": method(withId, loose),
  "live.copyExecution.set": method(z.looseObject({ id, body }), loose),
  "live.copyDeliveries": method(
    z.looseObject({ id, afterId: z.number().int().nonnegative().optional(), pageSize: pageSize.optional() }),
    copyDeliveries,
  ),
  "live.feedProtection.get": method(withId, feedProtectionStatus),
  "live.feedProtection.set": method(
    z.looseObject({ id, body: z.looseObject({ enabled: z.boolean() }) }),
    feedProtection,
  ),
  "live.executionReadiness": method(withId, loose),

  // Records and reports.
  "live.diagnostics": method(z.looseObject({ id, body: z.looseObject({ entries: z.array(z.unknown()) }) }), loose),
  "live.diagnosticsList": method(z.looseObject({ id, pageSize, after: z.string().optional() }), itemPage),
  "live.historyTables": method(z.looseObject({}), loose),
  "live.historyRounds": method(z.looseObject({ tableId: z.string() }), loose),
  "client.reportErrors": method(z.looseObject({ body: z.looseObject({ entries: z.array(z.unknown()) }) }), loose),

  // The AI league and the assistant.
  "ai.league": method(z.looseObject({}), loose),
  "ai.get": method(z.looseObject({ aiId: z.string() }), loose),
  "ai.follow": method(z.looseObject({ aiId: z.string(), body }), loose),
  "ai.unfollow": method(z.looseObject({ aiId: z.string(), body }), loose),
  "ai.followUpdate": method(z.looseObject({ aiId: z.string(), body }), loose),
  "ai.follows": method(none, loose),
  "ai.chatList": method(z.looseObject({ aiId: z.string() }), loose),
  "ai.chatSend": method(z.looseObject({ aiId: z.string(), body }), loose),
  "ai.customCreate": method(z.looseObject({ body }), loose),
  "ai.customDelete": method(z.looseObject({ aiId: z.string() }), loose),
  "assistant.status": method(none, loose),
  "assistant.chat": method(z.looseObject({ body }), loose),
  "assistant.outcome": method(z.looseObject({ body }), loose),
  "assistant.log": method(z.looseObject({ body }), loose),

  // Phone link, alerts and remote commands.
  "phoneLink.get": method(none, loose),
  "phoneLink.create": method(none, loose),
  "phoneLink.revoke": method(none, loose),
  "alerts.get": method(none, loose),
  "alerts.telegramCode": method(none, loose),
  "alerts.telegramUnlink": method(none, loose),
  "alerts.telegramTest": method(none, loose),
  "remote.get": method(none, loose),
  "remote.ack": method(z.looseObject({ id, body }), loose),
  "video.rooms": method(z.looseObject({ body }), loose),

  // Sent only by the native side, as its own requests through the interface's session.
  "live.executionResumeContext": method(withId, executionContext),
  "live.executionContext": method(withId, executionContext),
  "live.orderResumeReviewBatch": method(
    z.strictObject({
      id,
      body: z.strictObject({ orderIds: z.array(z.string()), clientOrderIds: z.array(z.string()) }),
    }),
    resumeReviewBatch,
  ),
  "live.orderReconciliationByClient": method(z.strictObject({ id, orderId: z.string() }), reconciliation),
  "live.orderReconciliation": method(z.strictObject({ id, orderId: z.string() }), reconciliation),
  "live.orderResumeReview": method(z.strictObject({ id, orderId: z.string() }), resumeReview),
  /** Our own forms: the run and the delivery that the copy order carries out, and the claim the server grants. */
  "live.copyClaim": method(
    z.strictObject({ id: z.string().regex(/^[0-9a-f]{32}$/), deliveryId: z.number().int().positive() }),
    copyClaim,
  ),
  /** Our own forms: the orders about to be sent, and what the server recorded of them. */
  "live.copyIntent": method(copyIntentParams, copyIntent),
} as const;

export type BridgeMethod = keyof typeof bridgeMethods;
export type MethodParams<M extends BridgeMethod> = z.infer<(typeof bridgeMethods)[M]["params"]>;
export type MethodResult<M extends BridgeMethod> = z.infer<(typeof bridgeMethods)[M]["result"]>;

export const isBridgeMethod = (name: string): name is BridgeMethod => Object.hasOwn(bridgeMethods, name);

/** Methods that the native side watches in the lines that the interface writes: they drop or hold an arming. */
export const ARMING_METHODS = ["auth.logout", "auth.connect", "live.feedProtection.set"] as const;
