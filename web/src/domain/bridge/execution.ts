// What the server says about stored orders and copy deliveries in the native side's own requests: its observation of
// an order, its review that lets an order resume, and the claim and intent of a copy order. The native side reads
// all of them strictly; the claim and intent forms are our own.

import { ORDER_STATUSES } from "./records";
import { z } from "./zod";

const count = z.number().int().nonnegative();
const amount = z.number().int();
const hex32 = z.string().regex(/^[0-9a-f]{32}$/);
const orderId = z.string().regex(/^[A-Za-z0-9_-]{1,64}$/);

/** The server's view of one order, as the reviews compare it with the stored record. */
export const reconciliationOrder = z.strictObject({
  id: z.string(),
  clientOrderId: z.string(),
  sessionId: z.string(),
  tableId: z.string(),
  roundId: z.string().nullable(),
  side: z.string().nullable(),
  amount,
  cancel: z.boolean(),
  status: z.enum(ORDER_STATUSES),
  ackedAmount: amount.nullable(),
  updatedAt: z.string(),
});
export type ReconciliationOrder = z.infer<typeof reconciliationOrder>;

/** What the server observed of an order as the client reported it. It never lets a stored order go. */
export const reconciliation = z.strictObject({
  version: z.literal(1),
  authority: z.literal("observation_only"),
  evidenceSource: z.literal("client_reported"),
  settlementVerified: z.literal(false),
  canReleaseNativeRecord: z.literal(false),
  accountBinding: z.string(),
  deviceBinding: z.string(),
  sessionId: z.string(),
  order: reconciliationOrder,
});
export type Reconciliation = z.infer<typeof reconciliation>;

/** An operator's review that lets a stored order resume. */
export const resumeReview = z.strictObject({
  version: z.literal(1),
  authority: z.literal("operator_reviewed_resume"),
  settlementVerified: z.literal(false),
  canResume: z.literal(true),
  accountBinding: z.string(),
  deviceBinding: z.string(),
  sessionId: z.string(),
  order: reconciliationOrder,
  reviewId: z.string().regex(/^[0-9]{1,32}$/),
  reviewedAt: z.string(),
  chargedAmount: amount,
});
export type ResumeReview = z.infer<typeof resumeReview>;

/** The answer to one batch of stored orders: by the server's order id, and by the client's for unlinked ones. */
export const resumeReviewBatch = z.strictObject({
  items: z.array(z.strictObject({ orderId: z.string(), review: resumeReview })),
  clientItems: z.array(
    z.strictObject({ clientOrderId: z.string(), reconciliation: reconciliation.nullable(), review: resumeReview }),
  ),
});

/** One bet of a followed AI that this device may copy. Our own shape beyond the fields the interface reads. */
export const copyDelivery = z.strictObject({
  id: count,
  state: z.enum(["reserved", "claimed", "sent", "expired"]),
  tableId: z.string(),
  roundId: z.string(),
  side: z.enum(["P", "B"]),
  amount: count,
  tieAmount: count.optional(),
  aiId: z.string(),
  aiName: z.string(),
  expiresAt: z.string(),
});
export type CopyDelivery = z.infer<typeof copyDelivery>;

export const copyDeliveries = z.strictObject({
  items: z.array(copyDelivery),
  hasMore: z.boolean(),
  nextAfterId: count,
  serverTime: z.string(),
  nativeCapabilityVerified: z.boolean(),
});

/** Our own form: the copy order of a claimed delivery, as the native side sends it. */
export const copyOrder = z.strictObject({
  orderId: orderId,
  tableId: z.string(),
  roundId: z.string(),
  side: z.enum(["P", "B"]),
  amount: count,
});

/**
 * Our own form: the claim of one delivery. "already_processed" answers a delivery that this device announced
 * before, which is then not sent again. The bet window ends at `expiresAt` by the server's clock, which read
 * `serverTime` as it answered; the native side counts the rest of the window from these two, not from its own clock.
 */
export const copyClaim = z.strictObject({
  deliveryId: count,
  claimId: orderId,
  state: z.enum(["claimed", "already_processed"]),
  sessionId: hex32,
  order: copyOrder,
  tieAmount: count.nullable(),
  expiresAt: z.string(),
  serverTime: z.string(),
});
export type CopyClaim = z.infer<typeof copyClaim>;

/** Our own form: what the native side announces before it sends a claimed copy order and its tie leg. */
export const copyIntentParams = z.strictObject({
  id: hex32,
  deliveryId: count,
  claimId: orderId,
  body: z.strictObject({
    order: copyOrder.extend({ windowMs: count }),
    tie: z.strictObject({ orderId: orderId, amount: count }).nullable(),
  }),
});

/** Our own form: an order as the server recorded it for an intent. */
export const intendedOrder = z.strictObject({
  id: orderId,
  clientOrderId: orderId,
  sessionId: hex32,
  tableId: z.string(),
  roundId: z.string().nullable(),
  side: z.enum(["P", "B", "T"]),
  amount: count,
  cancel: z.literal(false),
  status: z.enum(ORDER_STATUSES),
});

/**
 * Our own form: the server's answer to an intent. With `maySend` the orders are new and in "intent"; without it the
 * delivery was announced before, and nothing is sent again.
 */
export const copyIntent = z.strictObject({
  deliveryId: count,
  authority: z.literal("copy_intent"),
  sessionId: hex32,
  maySend: z.boolean(),
  order: intendedOrder,
  tieOrder: intendedOrder.nullable(),
});
export type CopyIntent = z.infer<typeof copyIntent>;

/** The run's feed protection as the copy flow reads it before each intent. */
export const feedProtectionStatus = z.looseObject({
  sessionId: hex32,
  enabled: z.boolean(),
  canResumeAutomatically: z.boolean(),
  newExposureBlocked: z.boolean(),
  enabledAt: z.string().nullable(),
  mode: z.enum(["settlement_only", "legacy_unverified"]),
  serverTime: z.string(),
});
