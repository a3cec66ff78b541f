import { describe, expect, it, vi } from "vitest";
import type { NativeClient } from "../../client/nativeClient";
import { RealReview, type ReviewHost } from "./realReview";

const RUN = "a".repeat(32);
const LOCKED = { sessionId: RUN, enabled: true, mode: "settlement_only", enabledAt: null };

function harness(set: () => Promise<unknown>, { lease = false } = {}) {
  const calls: string[] = [];
  const logs: string[] = [];
  let armed = true;
  let leaseHeld = lease;
  const client = {
    supports: () => true,
    call: (method: string) => {
      calls.push(method);
      if (method === "live.feedProtection.set") return set();
      return Promise.resolve({ ...LOCKED, enabled: false, mode: "legacy_unverified" });
    },
  };
  const host: ReviewHost = {
    client: () => client as unknown as NativeClient,
    sessionId: () => RUN,
    serverRunning: () => true,
    realArmed: () => armed,
    copyLeaseHeld: () => leaseHeld,
    // Disarming gives a held AI lease back, as the copy execution does.
    disarm: vi.fn(async () => {
      armed = false;
      leaseHeld = false;
    }),
    openOrders: () => 2,
    mergeServerRows: () => ({ restored: 0, conflicts: 0 }),
    log: (_tone, text) => logs.push(text),
    record: () => {},
  };
  return { review: new RealReview(host), host, calls, logs };
}

describe("blocking new orders of the run", () => {
  it("holds here and disarms before the server hears of it, then records what stayed open", async () => {
    const h = harness(async () => LOCKED);
    expect(await h.review.enableFeedProtection()).toEqual({ ok: true });
    expect(h.host.disarm).toHaveBeenCalledWith("user");
    expect(h.review.held).toBe(true);
    expect(h.review.view.feed).toMatchObject({ registration: "confirmed", inFlightAtRegistration: 2 });
    expect(h.logs.some((line) => line.includes("실베팅을 껐습니다.") && line.includes("이미 나간 요청 2건"))).toBe(
      true,
    );
    expect(h.logs.some((line) => line.includes("AI 실행권을 놓았습니다."))).toBe(false);
  });

  it("says the AI lease was given back when one was held", async () => {
    const h = harness(async () => LOCKED, { lease: true });
    expect(await h.review.enableFeedProtection()).toEqual({ ok: true });
    expect(h.logs.some((line) => line.includes("실베팅을 껐습니다.") && line.includes("AI 실행권을 놓았습니다."))).toBe(
      true,
    );
  });

  it("keeps the local hold when the server's answer is lost, and reads the state again", async () => {
    const h = harness(async () => {
      throw { status: 0, code: "bridge_session_closed" };
    });
    expect((await h.review.enableFeedProtection()).ok).toBe(false);
    expect(h.review.view.feed.registration).toBe("unconfirmed");
    expect(h.review.held).toBe(true);
    expect(h.calls).toEqual(["live.feedProtection.set", "live.feedProtection.get"]);
  });

  it("says the server refused, and the hold stays", async () => {
    const h = harness(async () => {
      throw { status: 409, code: "feed_device_mismatch" };
    });
    expect(await h.review.enableFeedProtection()).toMatchObject({ ok: false, text: expect.stringContaining("거절") });
    expect(h.review.view.feed.registration).toBe("failed");
    expect(h.review.held).toBe(true);
  });
});

describe("a block of new orders that cannot be asked", () => {
  it("without a running server run is refused where the operator reads it, and nothing is held or sent", async () => {
    const h = harness(async () => LOCKED);
    h.host.serverRunning = () => false;
    expect(await h.review.enableFeedProtection()).toEqual({ ok: false, text: "실행 중인 서버 기록이 없습니다." });
    expect(h.logs).toEqual(["🛡️ [새 주문 막기] 실행 중인 서버 기록이 없습니다."]);
    expect([h.review.held, h.calls]).toEqual([false, []]);
  });
});

describe("a registration whose reply is not the run's whole status", () => {
  it("reads the status again and takes that one", async () => {
    const h = harness(async () => ({ enabled: true }));
    const calls: string[] = [];
    const client = h.host.client() as unknown as { call: (method: string) => Promise<unknown> };
    const call = client.call;
    client.call = (method: string) => {
      calls.push(method);
      return method === "live.feedProtection.get" ? Promise.resolve(LOCKED) : call(method);
    };
    expect(await h.review.enableFeedProtection()).toEqual({ ok: true });
    expect(calls).toEqual(["live.feedProtection.set", "live.feedProtection.get"]);
    expect(h.review.view.feed.registration).toBe("confirmed");
  });
});

describe("the server's readiness of the run", () => {
  it("holds new orders and copies when it brings the run's lock", async () => {
    const h = harness(async () => LOCKED);
    const client = h.host.client() as unknown as { call: (method: string) => Promise<unknown> };
    client.call = async () => ({ serverChecksPassed: false, reasons: ["feed_protected"], feedProtection: LOCKED });
    await h.review.checkExecutionReadiness();
    expect(h.review.view.readiness.result).toMatchObject({ passed: false, reasons: ["feed_protected"] });
    expect(h.review.held).toBe(true);
  });
});
