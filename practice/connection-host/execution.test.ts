import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { type BridgeMethod, bridgeMethods, type ReplyLine } from "../../web/src/domain/bridge";
import { offerCopyDelivery } from "./copy";
import { PracticeServer, type ServerOptions } from "./server";
import { loadState } from "./state";

let root: string;
let statePath: string;
let now: number;
let server: PracticeServer;
let requests = 0;

/** A server on the test's state file and clock. */
function practiceServer(options: Partial<ServerOptions> = {}): PracticeServer {
  return new PracticeServer({
    statePath,
    serverOrigin: "https://server.practice.test",
    appVersion: "1.0.0",
    deviceName: "연습 PC",
    now: () => now,
    ...options,
  });
}

/** The reply's data, checked against the contract's form of the method's result; or the refusal's code. */
function ask(method: BridgeMethod, payload: Record<string, unknown>): unknown {
  const reply: ReplyLine = server.answer({ version: 1, id: `r-${++requests}`, command: method, payload });
  if (!reply.ok) return { refused: reply.error.code };
  return bridgeMethods[method].result.parse(reply.data);
}

function startRun(): string {
  const code = loadState(statePath).accounts[0]?.connectionCode ?? "";
  ask("auth.connect", { code });
  const run = ask("live.start", {
    body: { startBalance: 100_000, idempotencyKey: "a".repeat(32), source: "bridge" },
  }) as { id: string };
  return run.id;
}

function recordOrder(run: string, clientOrderId: string, amount = 2_000): { id: string } {
  return ask("live.realOrder", {
    id: run,
    body: { clientOrderId, tableId: "spd_1", roundId: "123", side: "B", amount, origin: "manual" },
  }) as { id: string };
}

beforeEach(() => {
  root = mkdtempSync(join(tmpdir(), "practice-execution-"));
  statePath = join(root, "connection-host", "state.json");
  now = Date.parse("2024-05-01T03:00:00Z");
  server = practiceServer();
});
afterEach(() => rmSync(root, { recursive: true, force: true }));

describe("the execution context", () => {
  it("tells what the run has charged and what still settles, in the native side's strict form", () => {
    const run = startRun();
    const order = recordOrder(run, "order-1");
    const settling = ask("live.executionResumeContext", { id: run }) as Record<string, unknown>;
    expect(settling).toMatchObject({
      sessionId: run,
      unresolvedSessionOrderCount: 1,
      chargedSessionAmount: 2_000,
      chargedTableIds: ["spd_1"],
      tableCount: 1,
      accountingDay: "2024-05-01",
      accountingDayEndsAt: "2024-05-02T00:00:00+09:00",
      observedAt: "2024-05-01T03:00:00.000Z",
      feedProtection: { sessionId: run, enabled: false, mode: "legacy_unverified", enabledAt: null },
    });
    expect(settling.accountBinding).toMatch(/^[0-9a-f]{64}$/);

    now += 10_000;
    ask("live.realOrderStatus", { id: run, orderId: order.id, body: { status: "failed" } });
    now += 10_000;
    expect(ask("live.executionResumeContext", { id: run })).toMatchObject({
      unresolvedSessionOrderCount: 0,
      chargedSessionAmount: 0,
      consecutiveRejections: 1,
      chargedTableIds: [],
    });
  });

  it("holds new exposure back once feed protection is on", () => {
    const run = startRun();
    ask("live.feedProtection.set", { id: run, body: { enabled: true } });
    expect(ask("live.feedProtection.get", { id: run })).toMatchObject({
      enabled: true,
      newExposureBlocked: true,
      mode: "settlement_only",
      canResumeAutomatically: false,
    });
  });
});

describe("the reviews of stored orders", () => {
  it("reviews an acknowledged order so that it may resume, the same way until the order changes", () => {
    const run = startRun();
    const acked = recordOrder(run, "order-1");
    const waiting = recordOrder(run, "order-2");
    ask("live.realOrderStatus", { id: run, orderId: acked.id, body: { status: "acked", ackedAmount: 2_000 } });

    const batch = ask("live.orderResumeReviewBatch", {
      id: run,
      body: { orderIds: [acked.id, waiting.id], clientOrderIds: ["order-1", "order-2", "order-9"] },
    }) as { items: { orderId: string; review: { reviewId: string } }[]; clientItems: unknown[] };
    expect(batch.items.map((item) => item.orderId)).toEqual([acked.id]);
    expect(batch.clientItems).toHaveLength(1);
    expect(batch.clientItems[0]).toMatchObject({
      clientOrderId: "order-1",
      reconciliation: { order: { id: acked.id, status: "acked" } },
      review: { order: { id: acked.id }, chargedAmount: 2_000, canResume: true },
    });
    now += 60_000;
    const single = ask("live.orderResumeReview", { id: run, orderId: acked.id });
    expect(single).toEqual(batch.items[0]?.review);
    ask("live.realOrderStatus", { id: run, orderId: acked.id, body: { status: "acked", ackedAmount: 1_500 } });
    const changed = ask("live.orderResumeReview", { id: run, orderId: acked.id }) as { reviewId: string };
    expect(changed.reviewId).not.toBe(batch.items[0]?.review.reviewId);

    expect(ask("live.orderResumeReview", { id: run, orderId: waiting.id })).toEqual({
      refused: "resume_review_required",
    });
    expect(ask("live.orderReconciliationByClient", { id: run, orderId: "order-2" })).toMatchObject({
      order: { id: waiting.id, status: "intent", ackedAmount: null },
    });
    expect(ask("live.orderReconciliation", { id: run, orderId: "f".repeat(32) })).toEqual({
      refused: "order_not_found",
    });
  });
});

describe("the copy feed", () => {
  const hostFolder = () => dirname(statePath);
  const lease = (run: string, body: Record<string, unknown>) =>
    ask("live.copyExecution.set", { id: run, body: { protocolVersion: 1, ...body } }) as Record<string, unknown>;
  const take = (run: string, extra: Record<string, unknown> = {}) =>
    lease(run, { enabled: true, armed: true, leaseSeconds: 30, ...extra });

  it("offers a bet, lets one device claim it and records its orders once", () => {
    const run = startRun();
    offerCopyDelivery(hostFolder(), {
      offer: "ai-bet-1",
      tableId: "spd_1",
      roundId: "123",
      side: "B",
      amount: 2_000,
      tieAmount: 1_000,
      aiName: "줄타기 AI",
      windowMs: 8_000,
    });
    const page = ask("live.copyDeliveries", { id: run, pageSize: 20 }) as { items: { id: number }[] };
    expect(page.items).toHaveLength(1);
    const deliveryId = page.items[0]?.id ?? 0;

    now += 1_000;
    expect(ask("live.copyClaim", { id: run, deliveryId })).toEqual({ refused: "copy_lease_mismatch" });
    take(run);
    const claim = ask("live.copyClaim", { id: run, deliveryId }) as { claimId: string };
    expect(claim).toMatchObject({
      state: "claimed",
      sessionId: run,
      order: { orderId: `copy-${deliveryId}`, tableId: "spd_1", roundId: "123", side: "B", amount: 2_000 },
      tieAmount: 1_000,
      expiresAt: "2024-05-01T03:00:08.000Z",
      serverTime: "2024-05-01T03:00:01.000Z",
    });

    const intent = {
      id: run,
      deliveryId,
      claimId: claim.claimId,
      body: {
        order: {
          orderId: `copy-${deliveryId}`,
          tableId: "spd_1",
          roundId: "123",
          side: "B",
          amount: 2_000,
          windowMs: 7_000,
        },
        tie: { orderId: `copy-${deliveryId}-t`, amount: 1_000 },
      },
    };
    expect(ask("live.copyIntent", { ...intent, claimId: "claim-other" })).toEqual({ refused: "copy_claim_required" });
    const first = ask("live.copyIntent", intent) as { order: { id: string }; tieOrder: { id: string } };
    expect(first).toMatchObject({
      maySend: true,
      authority: "copy_intent",
      order: { clientOrderId: `copy-${deliveryId}`, status: "intent" },
      tieOrder: { clientOrderId: `copy-${deliveryId}-t`, side: "T", amount: 1_000, status: "intent" },
    });
    expect(ask("live.copyIntent", intent)).toMatchObject({
      maySend: false,
      order: { id: first.order.id },
      tieOrder: { id: first.tieOrder.id },
    });
    expect(ask("live.copyClaim", { id: run, deliveryId })).toMatchObject({ state: "already_processed" });
    expect(loadState(statePath).orders.filter((order) => order.origin === "copy")).toHaveLength(2);
    // The run's order rows name the AI that both legs follow.
    expect((ask("live.realOrders", { id: run, pageSize: 100 }) as { items: unknown[] }).items).toEqual([
      expect.objectContaining({ clientOrderId: `copy-${deliveryId}`, origin: "copy", aiName: "줄타기 AI" }),
      expect.objectContaining({ clientOrderId: `copy-${deliveryId}-t`, origin: "copy", aiName: "줄타기 AI" }),
    ]);
  });

  it("hands the copy right out for a while, renews it in the same generation and takes it back", () => {
    const run = startRun();
    expect(take(run)).toMatchObject({ enabled: true, generation: 1, revision: 1, featureEnabled: true });
    now += 25_000;
    expect(take(run)).toMatchObject({ enabled: true, generation: 1, revision: 2 });
    expect(lease(run, { enabled: false, armed: false })).toMatchObject({ enabled: false, revision: 3 });
    expect(ask("live.copyExecution.get", { id: run })).toMatchObject({ enabled: false, expiresAt: null });
    // A right that ran out is a new generation when taken again.
    take(run);
    now += 61_000;
    expect(take(run)).toMatchObject({ enabled: true, generation: 3 });
    expect(lease(run, { enabled: true, armed: true, expectedRevision: 1 })).toEqual({
      refused: "copy_lease_revision_conflict",
    });
  });

  it("under the conditional rule takes only changes that name the revision they read", () => {
    server = practiceServer({ copyLease: "conditional" });
    const run = startRun();
    expect(take(run)).toEqual({ refused: "copy_lease_revision_required" });
    const read = ask("live.copyExecution.get", { id: run }) as { revision: number };
    expect(take(run, { expectedRevision: read.revision })).toMatchObject({
      enabled: true,
      revision: read.revision + 1,
      conditionalMutationRequired: true,
    });
    expect(take(run, { expectedRevision: read.revision })).toEqual({ refused: "copy_lease_revision_conflict" });
  });

  it("refuses a bet whose window has closed", () => {
    const run = startRun();
    offerCopyDelivery(hostFolder(), { offer: "ai-bet-2", tableId: "spd_1", roundId: "7", side: "P", amount: 1_000 });
    const page = ask("live.copyDeliveries", { id: run }) as { items: { id: number }[] };
    now += 20_000;
    expect(ask("live.copyClaim", { id: run, deliveryId: page.items[0]?.id })).toEqual({
      refused: "copy_delivery_ineligible",
    });
    expect(ask("live.copyDeliveries", { id: run })).toMatchObject({ items: [{ state: "expired" }] });
  });
});

describe("today's real result", () => {
  it("counts the recorded orders on what was reported of them once their round ends, across a restart", () => {
    const run = startRun();
    const order = recordOrder(run, "order-1", 10_000);
    ask("live.realOrderStatus", { id: run, orderId: order.id, body: { status: "acked", ackedAmount: 8_000 } });
    const open = ask("live.snapshot", { id: run });
    expect(open).toMatchObject({ session: { realToday: { result: 0, openStake: 8_000, day: "2024-05-01" } } });
    const result = {
      seq: 1,
      kind: "result",
      at: "2024-05-01T03:00:20Z",
      tableId: "spd_1",
      roundId: "123",
      result: "B",
    };
    ask("live.events", { id: run, body: { events: [result] } });
    const settled = { session: { realToday: { result: 7_600, openStake: 0, reached: false } } };
    expect(ask("live.snapshot", { id: run })).toMatchObject(settled);
    server = practiceServer();
    expect(ask("live.snapshot", { id: run })).toMatchObject(settled);
  });
});
