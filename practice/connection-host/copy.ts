// The practice server's copy feed: bets of followed AIs that this device may copy, offered by a scenario through a
// file of its own, then claimed and announced by the native copy flow before it sends them.
import { randomBytes } from "node:crypto";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { z } from "zod";
import type { CopyClaim, CopyDelivery, CopyIntent, HostErrorCode, RealOrder } from "../../web/src/domain/bridge";
import { copyDelivery, type copyIntentParams } from "../../web/src/domain/bridge";
import type { StoredOrder, StoredRun } from "./records";

/** How long an offered bet may still be copied, unless the offer says. */
const DEFAULT_WINDOW_MS = 20_000;

/** A bet that a scenario offers for copying, as it writes it. */
const copyOffer = z.strictObject({
  /** Tells one offer from another; each is taken once. */
  offer: z.string().min(1),
  tableId: z.string(),
  roundId: z.string(),
  side: z.enum(["P", "B"]),
  amount: z.number().int().positive(),
  tieAmount: z.number().int().positive().optional(),
  aiId: z.string().default("ai-practice"),
  aiName: z.string().default("연습 AI"),
  windowMs: z.number().int().positive().default(DEFAULT_WINDOW_MS),
});
export type CopyOffer = z.input<typeof copyOffer>;

const storedDelivery = copyDelivery.extend({
  accountId: z.string(),
  sessionId: z.string(),
  /** The device that claimed it, and the claim. */
  deviceId: z.string().nullable(),
  claimId: z.string().nullable(),
  /** The server's ids of the orders that its intent recorded. */
  orderId: z.string().nullable(),
  tieOrderId: z.string().nullable(),
});
export type StoredDelivery = z.infer<typeof storedDelivery>;

/** The copy right of a run: which device holds it until when, with a number that every change raises. */
export const copyLease = z.object({
  enabled: z.boolean(),
  generation: z.number().int().nonnegative(),
  revision: z.number().int().nonnegative(),
  deviceId: z.string().nullable(),
  expiresAt: z.string().nullable(),
  /** How many times a device asked to give the right back, whether or not it held it then. */
  releasesAsked: z.number().int().nonnegative().default(0),
});
export type CopyLease = z.infer<typeof copyLease>;

export const copyBook = z.object({
  nextId: z.number().int().positive(),
  taken: z.array(z.string()),
  deliveries: z.array(storedDelivery),
  /** Each run's copy right, by run id. */
  leases: z.record(z.string(), copyLease).default({}),
});
export type CopyBook = z.infer<typeof copyBook>;
export const emptyCopyBook = (): CopyBook => ({ nextId: 1, taken: [], deliveries: [], leases: {} });

/** The longest a lease is given for, whatever is asked. */
const MAX_LEASE_SECONDS = 60;

const offersPath = (hostFolder: string): string => join(hostFolder, "copy-offers.json");

/** Offers a bet to the running run of the practice account, from the next request of the copy flow on. */
export function offerCopyDelivery(hostFolder: string, offer: CopyOffer): void {
  const path = offersPath(hostFolder);
  const offers = existsSync(path) ? (JSON.parse(readFileSync(path, "utf8")) as unknown[]) : [];
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, JSON.stringify([...offers, copyOffer.parse(offer)]));
}

/** What the copy book is asked in: the running run, who asks and when. */
export interface CopyDesk {
  book: CopyBook;
  run: StoredRun;
  accountId: string;
  deviceId: string;
  now: number;
  orders: StoredOrder[];
}

/** A refusal of the server, with its code. */
export class CopyRefusal extends Error {
  constructor(readonly code: HostErrorCode) {
    super(code);
  }
}

const iso = (ms: number) => new Date(ms).toISOString();
const orderIdOf = (delivery: StoredDelivery) => `copy-${delivery.id}`;

/** Takes the offers not taken yet into the book, as deliveries of the running run. */
export function takeOffers(desk: CopyDesk, hostFolder: string): void {
  const path = offersPath(hostFolder);
  if (!existsSync(path) || desk.run.state !== "running") return;
  for (const raw of JSON.parse(readFileSync(path, "utf8")) as unknown[]) {
    const offer = copyOffer.parse(raw);
    if (desk.book.taken.includes(offer.offer)) continue;
    desk.book.taken.push(offer.offer);
    desk.book.deliveries.push({
      id: desk.book.nextId++,
      state: "reserved",
      tableId: offer.tableId,
      roundId: offer.roundId,
      side: offer.side,
      amount: offer.amount,
      ...(offer.tieAmount === undefined ? {} : { tieAmount: offer.tieAmount }),
      aiId: offer.aiId,
      aiName: offer.aiName,
      expiresAt: iso(desk.now + offer.windowMs),
      accountId: desk.accountId,
      sessionId: desk.run.id,
      deviceId: null,
      claimId: null,
      orderId: null,
      tieOrderId: null,
    });
  }
}

const runDeliveries = (desk: CopyDesk) =>
  desk.book.deliveries.filter(
    (delivery) => delivery.accountId === desk.accountId && delivery.sessionId === desk.run.id,
  );

function expire(desk: CopyDesk): void {
  for (const delivery of runDeliveries(desk)) {
    if (delivery.state === "reserved" && Date.parse(delivery.expiresAt) <= desk.now) delivery.state = "expired";
  }
}

/** A delivery as the interface sees it, without what the server keeps for itself. */
function shownDelivery(delivery: StoredDelivery): CopyDelivery {
  const {
    accountId: _account,
    sessionId: _session,
    deviceId: _device,
    claimId: _claim,
    orderId: _order,
    tieOrderId: _tie,
    ...shown
  } = delivery;
  return shown;
}

export function deliveriesPage(desk: CopyDesk, afterId: number, pageSize: number) {
  expire(desk);
  const after = runDeliveries(desk).filter((delivery) => delivery.id > afterId);
  const items = after.slice(0, pageSize).map(shownDelivery);
  return {
    items,
    hasMore: after.length > pageSize,
    nextAfterId: items.at(-1)?.id ?? afterId,
    serverTime: iso(desk.now),
    nativeCapabilityVerified: true,
  };
}

function find(desk: CopyDesk, deliveryId: number): StoredDelivery {
  const delivery = runDeliveries(desk).find((entry) => entry.id === deliveryId);
  if (!delivery) throw new CopyRefusal("not_found");
  return delivery;
}

/** Whether a server takes lease changes only against the revision the caller last read. */
export type LeaseRule = "plain" | "conditional";

const leaseBody = z.looseObject({
  enabled: z.boolean(),
  protocolVersion: z.literal(1),
  armed: z.boolean(),
  leaseSeconds: z.number().int().min(1).max(300).optional(),
  expectedRevision: z.number().int().nonnegative().optional(),
});

function leaseOf(desk: CopyDesk): CopyLease {
  desk.book.leases[desk.run.id] ??= {
    enabled: false,
    generation: 0,
    revision: 0,
    deviceId: null,
    expiresAt: null,
    releasesAsked: 0,
  };
  return desk.book.leases[desk.run.id] as CopyLease;
}

const leaseLive = (lease: CopyLease, now: number) =>
  lease.enabled && lease.expiresAt !== null && Date.parse(lease.expiresAt) > now;

/** Whether this device holds the run's copy right now. */
function holdsLease(desk: CopyDesk): boolean {
  const lease = leaseOf(desk);
  return leaseLive(lease, desk.now) && lease.deviceId === desk.deviceId;
}

function leaseReply(desk: CopyDesk, rule: LeaseRule) {
  const lease = leaseOf(desk);
  const live = leaseLive(lease, desk.now);
  return {
    featureEnabled: true,
    enabled: live && lease.deviceId === desk.deviceId,
    generation: lease.generation,
    expiresAt: live ? lease.expiresAt : null,
    revision: lease.revision,
    conditionalMutationSupported: rule === "conditional",
    conditionalMutationRequired: rule === "conditional",
    nativeCapabilityVerified: true,
    serverTime: iso(desk.now),
  };
}

export const readLease = (desk: CopyDesk, rule: LeaseRule) => leaseReply(desk, rule);

/**
 * Takes, renews or gives back the run's copy right. A new holder starts a new generation; a renewal keeps it. Under
 * the conditional rule a change must name the revision it was read at.
 */
export function setLease(desk: CopyDesk, rawBody: unknown, rule: LeaseRule) {
  const parsed = leaseBody.safeParse(rawBody);
  if (!parsed.success) throw new CopyRefusal("invalid_payload");
  const body = parsed.data;
  const lease = leaseOf(desk);
  if (body.expectedRevision !== undefined && body.expectedRevision !== lease.revision)
    throw new CopyRefusal("copy_lease_revision_conflict");
  if (rule === "conditional" && body.expectedRevision === undefined)
    throw new CopyRefusal("copy_lease_revision_required");
  const live = leaseLive(lease, desk.now);
  if (body.enabled && body.armed) {
    // A run that ended, or a right another device holds, is not handed out.
    if (desk.run.state !== "running" || (live && lease.deviceId !== desk.deviceId)) return leaseReply(desk, rule);
    if (!live) lease.generation += 1;
    lease.enabled = true;
    lease.deviceId = desk.deviceId;
    lease.expiresAt = iso(desk.now + Math.min(body.leaseSeconds ?? 30, MAX_LEASE_SECONDS) * 1_000);
    lease.revision += 1;
    return leaseReply(desk, rule);
  }
  lease.releasesAsked += 1;
  if (lease.enabled && lease.deviceId === desk.deviceId) {
    lease.enabled = false;
    lease.expiresAt = null;
    lease.revision += 1;
  }
  return leaseReply(desk, rule);
}

export function claimDelivery(desk: CopyDesk, deliveryId: number): CopyClaim {
  expire(desk);
  const delivery = find(desk, deliveryId);
  // Only the holder of the run's copy right claims its deliveries.
  if (delivery.state === "reserved" && !holdsLease(desk)) throw new CopyRefusal("copy_lease_mismatch");
  if (delivery.deviceId !== null && delivery.deviceId !== desk.deviceId) throw new CopyRefusal("copy_device_mismatch");
  const announced = delivery.state === "sent";
  if (!announced && (delivery.state === "expired" || desk.run.state !== "running")) {
    throw new CopyRefusal("copy_delivery_ineligible");
  }
  delivery.deviceId = desk.deviceId;
  delivery.claimId ??= `claim-${randomBytes(8).toString("hex")}`;
  if (!announced) delivery.state = "claimed";
  return {
    deliveryId: delivery.id,
    claimId: delivery.claimId,
    state: announced ? "already_processed" : "claimed",
    sessionId: desk.run.id,
    order: {
      orderId: orderIdOf(delivery),
      tableId: delivery.tableId,
      roundId: delivery.roundId,
      side: delivery.side,
      amount: delivery.amount,
    },
    tieAmount: delivery.tieAmount ?? null,
    expiresAt: delivery.expiresAt,
    serverTime: iso(desk.now),
  };
}

function intendedOrder(order: StoredOrder): CopyIntent["order"] {
  return {
    id: order.id,
    clientOrderId: order.clientOrderId,
    sessionId: order.sessionId,
    tableId: order.tableId,
    roundId: order.roundId,
    side: order.side ?? "T",
    amount: order.amount,
    cancel: false,
    status: order.status,
  };
}

function newOrder(
  desk: CopyDesk,
  delivery: StoredDelivery,
  clientOrderId: string,
  side: NonNullable<RealOrder["side"]>,
  amount: number,
): StoredOrder {
  const order: StoredOrder = {
    id: randomBytes(16).toString("hex"),
    accountId: desk.accountId,
    clientOrderId,
    origin: "copy",
    aiName: delivery.aiName,
    sessionId: desk.run.id,
    tableId: delivery.tableId,
    roundId: delivery.roundId,
    side,
    amount,
    cancel: false,
    status: "intent",
    ackedAmount: null,
    updatedAt: iso(desk.now),
  };
  desk.orders.push(order);
  return order;
}

/**
 * Records the orders of a claimed delivery before the native side sends them. A delivery announced before is
 * answered with what was recorded then, and may not be sent again. A tie leg that is not the delivery's own is not
 * taken: the order then goes out without it.
 */
export function announceCopy(desk: CopyDesk, params: z.infer<typeof copyIntentParams>): CopyIntent {
  const delivery = find(desk, params.deliveryId);
  if (delivery.claimId === null || delivery.claimId !== params.claimId || delivery.deviceId !== desk.deviceId) {
    throw new CopyRefusal("copy_claim_required");
  }
  if (desk.run.feedProtection.enabled) throw new CopyRefusal("feed_resync_required");
  const sent = params.body.order;
  if (
    sent.orderId !== orderIdOf(delivery) ||
    sent.tableId !== delivery.tableId ||
    sent.roundId !== delivery.roundId ||
    sent.side !== delivery.side ||
    sent.amount !== delivery.amount
  ) {
    throw new CopyRefusal("copy_order_link_conflict");
  }
  const known = (id: string | null) => desk.orders.find((order) => order.id === id);
  const answer = (maySend: boolean, order: StoredOrder, tie: StoredOrder | undefined): CopyIntent => ({
    deliveryId: delivery.id,
    authority: "copy_intent",
    sessionId: desk.run.id,
    maySend,
    order: intendedOrder(order),
    tieOrder: tie ? intendedOrder(tie) : null,
  });
  const earlier = known(delivery.orderId);
  if (earlier) return answer(false, earlier, known(delivery.tieOrderId));

  const order = newOrder(desk, delivery, sent.orderId, sent.side, sent.amount);
  const asked = params.body.tie;
  const tie =
    asked && asked.orderId === `${sent.orderId}-t` && asked.amount === delivery.tieAmount
      ? newOrder(desk, delivery, asked.orderId, "T", asked.amount)
      : undefined;
  delivery.state = "sent";
  delivery.orderId = order.id;
  delivery.tieOrderId = tie?.id ?? null;
  return answer(true, order, tie);
}
