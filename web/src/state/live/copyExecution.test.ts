// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import type { NativeClient } from "../../client/nativeClient";
import { followPace } from "../ai/liveLinks";
import { CopyExecution, type CopyHost } from "./copyExecution";

const RUN = "a".repeat(32);
const LOCKED =
  "이번 실행은 새 주문을 막는 중이라 새 베팅·복사 전송을 서버가 받지 않습니다. 새로 걸려면 새로 시작하세요.";
const NOW = 1_000_000;
const delivery = (id: number, patch: Record<string, unknown> = {}) => ({
  id,
  state: "reserved",
  tableId: "evo_a",
  roundId: "r1",
  side: "B",
  amount: 10_000,
  aiId: "ai-1",
  aiName: "알파",
  expiresAt: new Date(NOW + 20_000).toISOString(),
  ...patch,
});

interface Options {
  conditional?: boolean;
  aiOnlyAt?: string | null;
  /** A release that the server never answers. */
  releaseHangs?: boolean;
  /** Reads of the delivery list fail with this code. */
  deliveriesFail?: string;
  /** Taking the lease fails with this error. */
  leaseFails?: { status: number; code: string };
}

function harness(send: (deliveryId: number) => Promise<unknown>, items: unknown[], options: Options = {}) {
  const calls: [string, Record<string, unknown>][] = [];
  let revision = 7;
  const client = {
    copy: { send: ({ deliveryId }: { deliveryId: number }) => send(deliveryId) },
    copySupportDetail: { send: true, missing: [], loaded: true },
    supports: (feature: string) => feature !== "conditionalCopyLease" || options.conditional === true,
    // The follows as the server gives them: the records, with the time of an AI-only follow.
    aiFollows: async () => ({
      follows: [{ aiId: "ai-1", aiName: "알파", active: true, aiOnlyAt: options.aiOnlyAt ?? null }],
      history: [],
    }),
    call: async (method: string, payload: Record<string, unknown>) => {
      calls.push([method, payload]);
      if (method === "live.copyExecution.get") return { enabled: false, generation: 0, revision };
      if (method === "live.copyExecution.set") {
        const body = payload.body as { enabled: boolean };
        if (!body.enabled && options.releaseHangs) return new Promise(() => {});
        if (body.enabled && options.leaseFails) throw options.leaseFails;
        revision += 1;
        return {
          featureEnabled: true,
          enabled: body.enabled,
          generation: 1,
          revision,
          expiresAt: new Date(NOW + 30_000).toISOString(),
        };
      }
      if (method === "live.copyDeliveries") {
        if (options.deliveriesFail) throw { status: 503, code: options.deliveriesFail };
        return { items, hasMore: false };
      }
      return {};
    },
  };
  const booked: [number, string | null][] = [];
  const ties: (string | null)[] = [];
  const serverIds: (string | null)[] = [];
  const host: CopyHost = {
    client: () => client as unknown as NativeClient,
    sessionId: () => RUN,
    serverRunning: () => true,
    armed: () => true,
    hasLogin: () => true,
    vendorOpen: () => true,
    feedHeld: () => false,
    resting: () => false,
    quiet: () => false,
    patternsOff: vi.fn(() => ["내 서식"]),
    hasOrder: () => false,
    book: (entry, result, tie, serverId) => {
      booked.push([entry.id, result.state]);
      ties.push(tie?.orderId ?? null);
      serverIds.push(serverId);
    },
    halt: vi.fn(),
    held: vi.fn(),
    reviewSoon: vi.fn(),
    log: vi.fn(),
    record: () => {},
  };
  return { copy: new CopyExecution(host), host, calls, booked, ties, serverIds };
}

describe("AI copy execution", () => {
  it("takes the lease, sends one delivery at a time and books what the host answered", async () => {
    vi.useFakeTimers({ now: NOW });
    try {
      const sent: number[] = [];
      const h = harness(
        async (id) => {
          sent.push(id);
          return { state: "relay_submitted", deliveryId: id, order: { orderId: `copy-${id}`, id: "e".repeat(32) } };
        },
        [delivery(1), delivery(2, { expiresAt: new Date(NOW - 1_000).toISOString() })],
      );
      await h.copy.tick(Date.now());
      expect(h.copy.view.phase).toBe("active");
      await h.copy.tick(Date.now());
      expect(sent).toEqual([1]);
      expect(h.booked).toEqual([[1, "relay_submitted"]]);
      // The server's id of the order, under which its later statuses are reported.
      expect(h.serverIds).toEqual(["e".repeat(32)]);
      expect(h.copy.view.relayed).toBe(1);
      vi.setSystemTime(NOW + 2_000);
      await h.copy.tick(Date.now());
      // The expired one is skipped, not sent.
      expect(sent).toEqual([1]);
      expect(h.copy.view.skipped).toBe(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it("carries each followed AI's largest stake as the follows hand it over", () => {
    const h = harness(async () => ({}), []);
    const pace = (aiId: string, maxBet: number | null) => ({
      aiId,
      name: aiId,
      everyMinutes: null,
      lastPickAt: null,
      startedAt: null,
      maxBet,
    });
    followPace.setState({ paces: [pace("ai-1", 40_000), pace("ai-2", null)], known: true });
    expect(h.copy.view.followedMaxBets).toEqual([40_000, null]);
    followPace.setState({ paces: [] });
    expect(h.copy.view.followedMaxBets).toEqual([]);
  });

  it("records why each delivery passed over was not sent: not reserved, expired, or its order already here", async () => {
    vi.useFakeTimers({ now: NOW });
    try {
      const sent: number[] = [];
      const h = harness(
        async (id) => {
          sent.push(id);
          return { state: "relay_submitted", deliveryId: id };
        },
        [
          delivery(1, { state: "settled" }),
          delivery(2, { expiresAt: new Date(NOW - 1_500).toISOString() }),
          delivery(3),
          delivery(4),
        ],
      );
      const skips: Record<string, unknown>[] = [];
      h.host.record = (kind, data) => {
        if (kind === "copy_local_skip") skips.push(data);
      };
      h.host.hasOrder = (orderId) => orderId === "copy-3";
      await h.copy.tick(Date.now());
      await h.copy.tick(Date.now());
      expect(sent).toEqual([4]);
      expect(skips).toEqual([
        { why: "not_reserved", deliveryId: 1, aiId: "ai-1", tableId: "evo_a", state: "settled" },
        { why: "expired", deliveryId: 2, aiId: "ai-1", tableId: "evo_a", lateMs: 1_500, clockOffsetS: 0 },
        { why: "already_ordered", deliveryId: 3, aiId: "ai-1", tableId: "evo_a" },
      ]);
    } finally {
      vi.useRealTimers();
    }
  });

  it("books an outcome that may have gone out as unknown, and a stop code halts real play", async () => {
    vi.useFakeTimers({ now: NOW });
    try {
      const h = harness(async () => {
        throw { code: "copy_dispatch_unknown|relay_timeout" };
      }, [delivery(5)]);
      await h.copy.tick(Date.now());
      await h.copy.tick(Date.now());
      expect(h.booked).toEqual([[5, "unknown"]]);
      expect(h.host.reviewSoon).toHaveBeenCalledWith(3_000);

      // A delivery processed before is read back from the server's record at once.
      const already = harness(async () => ({ state: "already_processed" }), [delivery(7)]);
      await already.copy.tick(Date.now());
      await already.copy.tick(Date.now());
      expect(already.booked).toEqual([[7, "unknown"]]);
      expect(already.host.reviewSoon).toHaveBeenCalledWith(0);

      const halted = harness(async () => {
        throw { code: "live_loss_limit" };
      }, [delivery(6)]);
      await halted.copy.tick(Date.now());
      await halted.copy.tick(Date.now());
      expect(halted.host.halt).toHaveBeenCalledWith("live_loss_limit");
      expect(halted.calls.at(-1)?.[1]).toMatchObject({ body: { enabled: false } });
    } finally {
      vi.useRealTimers();
    }
  });

  it("gives a lease back at once when the connection changed while it was asked for", async () => {
    const h = harness(async () => ({}), []);
    const first = h.host.client() as unknown as { call: (method: string, payload: Record<string, unknown>) => unknown };
    const second = { ...first };
    const call = first.call;
    first.call = async (method, payload) => {
      const reply = await call(method, payload);
      if (method === "live.copyExecution.set") h.host.client = () => second as unknown as NativeClient;
      return reply;
    };
    await h.copy.tick(NOW);
    expect(h.copy.view.phase).not.toBe("active");
    const sets = h.calls.filter(([method]) => method === "live.copyExecution.set");
    expect(sets.map(([, payload]) => (payload.body as { enabled: boolean }).enabled)).toEqual([true, false]);
  });

  it("reads the follows as the server gives them; a newer AI-only follow switches the own patterns off once", async () => {
    localStorage.clear();
    const h = harness(async () => ({}), [], { aiOnlyAt: "2024-05-01T03:00:00.000Z" });
    await h.copy.tick(NOW);
    expect(h.copy.view.followedNames).toEqual(["알파"]);
    expect(h.host.patternsOff).toHaveBeenCalledTimes(1);
    // Seen once: the same time does not switch them off again.
    const again = harness(async () => ({}), [], { aiOnlyAt: "2024-05-01T03:00:00.000Z" });
    await again.copy.tick(NOW);
    expect(again.host.patternsOff).not.toHaveBeenCalled();
  });

  it("under conditional changes asks for the lease and gives it back against the revision it read", async () => {
    const h = harness(async () => ({}), [], { conditional: true });
    await h.copy.tick(NOW);
    expect(h.copy.view.phase).toBe("active");
    const [read, take] = h.calls.filter(([method]) => method.startsWith("live.copyExecution"));
    expect(read?.[0]).toBe("live.copyExecution.get");
    expect(take?.[1]).toMatchObject({ body: { enabled: true, expectedRevision: 7 } });
    await h.copy.disarmed();
    expect(h.calls.at(-1)?.[1]).toMatchObject({ body: { enabled: false, expectedRevision: 8 } });
  });

  it.each([
    [false, "그 요청의 응답이 올 때까지 이번 실행에서는 다시 켜지 않습니다", 0],
    [true, "다음 취득은 서버의 현재 변경 번호를 새로 읽어", 1],
  ])(
    "a release unanswered for 10 s is told (conditional %s), and a new lease waits only without conditions",
    async (conditional, text, takes) => {
      vi.useFakeTimers({ now: NOW });
      try {
        const h = harness(async () => ({}), [], { conditional, releaseHangs: true });
        await h.copy.tick(Date.now());
        const released = h.copy.disarmed();
        await vi.advanceTimersByTimeAsync(10_000);
        await released;
        expect(h.host.log).toHaveBeenCalledWith("warn", expect.stringContaining(text));
        const before = h.calls.filter(
          ([, payload]) => (payload.body as { enabled?: boolean })?.enabled === true,
        ).length;
        vi.setSystemTime(NOW + 60_000);
        await h.copy.tick(Date.now());
        const after = h.calls.filter(([, payload]) => (payload.body as { enabled?: boolean })?.enabled === true).length;
        expect(after - before).toBe(takes);
      } finally {
        vi.useRealTimers();
      }
    },
  );

  it("does not take a lease asked for while a plain release was on its way, once that release goes unanswered", async () => {
    vi.useFakeTimers({ now: NOW });
    try {
      const h = harness(async () => ({}), [], { releaseHangs: true });
      await h.copy.tick(Date.now());
      const released = h.copy.disarmed();
      // Real play is on again before the release has been answered: the tick asks behind the release.
      vi.setSystemTime(NOW + 6_000);
      const asking = h.copy.tick(Date.now());
      await vi.advanceTimersByTimeAsync(10_000);
      await Promise.all([released, asking]);
      const asks = h.calls.filter(([, payload]) => (payload.body as { enabled?: boolean })?.enabled === true);
      expect([asks.length, h.copy.leaseHeld]).toEqual([1, false]);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("the lease given back while copying runs", () => {
  type Call = (method: string, payload: Record<string, unknown>) => Promise<unknown>;
  const releases = (calls: [string, Record<string, unknown>][]) =>
    calls.filter(
      ([method, payload]) => method === "live.copyExecution.set" && !(payload.body as { enabled: boolean }).enabled,
    ).length;

  it("rests under the run's lock of new orders with the lock's words, and gives the lease back once", async () => {
    vi.useFakeTimers({ now: NOW });
    try {
      const h = harness(async () => ({}), []);
      await h.copy.tick(Date.now());
      expect(h.copy.leaseHeld).toBe(true);
      // Blocking new orders holds the feed and turns real play off, which gives the lease back.
      h.host.feedHeld = () => true;
      h.host.armed = () => false;
      await h.copy.disarmed(LOCKED);
      for (let tick = 1; tick <= 4; tick += 1) {
        vi.setSystemTime(NOW + tick * 500);
        await h.copy.tick(Date.now());
      }
      expect([h.copy.view.phase, h.copy.view.reason]).toEqual(["idle", LOCKED]);
      expect(releases(h.calls)).toBe(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it("does not take a renewal answered after the release as the lease", async () => {
    vi.useFakeTimers({ now: NOW });
    try {
      const h = harness(async () => ({}), []);
      await h.copy.tick(Date.now());
      const client = h.host.client() as unknown as { call: Call };
      const call = client.call;
      let answer: () => void = () => {};
      const asked = new Promise<void>((renewal) => {
        client.call = (method, payload) => {
          if ((payload.body as { enabled?: boolean } | undefined)?.enabled !== true) return call(method, payload);
          renewal();
          return new Promise((resolve) => (answer = () => resolve(call(method, payload))));
        };
      });
      // 25 s on, 5 s of the lease are left: the tick renews, and real play goes off before the server answers.
      vi.setSystemTime(NOW + 25_000);
      const renewing = h.copy.tick(Date.now());
      await asked;
      h.host.armed = () => false;
      const disarming = h.copy.disarmed();
      // One lease task at a time: the release waits for the renewal's answer.
      await Promise.resolve();
      expect(releases(h.calls)).toBe(0);
      answer();
      await disarming;
      await renewing;
      expect(h.copy.leaseHeld).toBe(false);
      vi.setSystemTime(NOW + 25_500);
      await h.copy.tick(Date.now());
      expect(h.copy.view.phase).toBe("idle");
      expect(releases(h.calls)).toBe(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    // Under conditional changes the revision is being read: no lease is asked for after the release.
    { stalled: "live.copyExecution.get", conditional: true, asks: 0, releases: 0 },
    // The ask is on its way and the server grants it: the lease goes back once its answer is in, and is not taken.
    { stalled: "live.copyExecution.set", conditional: false, asks: 1, releases: 1 },
  ])("a first ask still waiting on $stalled when real play goes off takes no lease", async (row) => {
    vi.useFakeTimers({ now: NOW });
    try {
      const h = harness(async () => ({}), [], { conditional: row.conditional });
      const client = h.host.client() as unknown as { call: Call };
      const call = client.call;
      let answer: () => void = () => {};
      const asked = new Promise<void>((stalled) => {
        client.call = (method, payload) => {
          if (method !== row.stalled) return call(method, payload);
          client.call = call;
          stalled();
          return new Promise((resolve) => (answer = () => resolve(call(method, payload))));
        };
      });
      const asking = h.copy.tick(Date.now());
      await asked;
      h.host.armed = () => false;
      const disarming = h.copy.disarmed();
      expect(h.copy.view.phase).toBe("idle");
      answer();
      await Promise.all([disarming, asking]);
      // The answer that came after the disarm is not taken as the lease, not even until the next tick.
      expect([h.copy.leaseHeld, h.copy.view.phase, releases(h.calls)]).toEqual([false, "idle", row.releases]);
      for (let tick = 1; tick <= 4; tick += 1) {
        vi.setSystemTime(NOW + tick * 500);
        await h.copy.tick(Date.now());
      }
      const asks = h.calls.filter(
        ([method, payload]) => method === "live.copyExecution.set" && (payload.body as { enabled: boolean }).enabled,
      );
      expect([asks.length, releases(h.calls)]).toEqual([row.asks, row.releases]);
      expect([h.copy.leaseHeld, h.copy.view.phase]).toEqual([false, "idle"]);
    } finally {
      vi.useRealTimers();
    }
  });

  it("gives the lease back at once when the page goes away, without waiting for a renewal on its way", async () => {
    vi.useFakeTimers({ now: NOW });
    try {
      const h = harness(async () => ({}), []);
      h.copy.start();
      await h.copy.tick(Date.now());
      const client = h.host.client() as unknown as { call: Call };
      const call = client.call;
      client.call = (method, payload) =>
        (payload.body as { enabled?: boolean } | undefined)?.enabled === true
          ? new Promise(() => {})
          : call(method, payload);
      vi.setSystemTime(NOW + 25_000);
      void h.copy.tick(Date.now());
      await Promise.resolve();
      window.dispatchEvent(new Event("pagehide"));
      expect(releases(h.calls)).toBe(1);
      h.copy.stop();
    } finally {
      vi.useRealTimers();
    }
  });

  it("sends nothing from a list read while the lease went back", async () => {
    vi.useFakeTimers({ now: NOW });
    try {
      const sent: number[] = [];
      const h = harness(
        async (id) => {
          sent.push(id);
          return { state: "relay_submitted" };
        },
        [delivery(8)],
      );
      await h.copy.tick(Date.now());
      const client = h.host.client() as unknown as { call: Call };
      const call = client.call;
      let answer: () => void = () => {};
      client.call = (method, payload) =>
        method === "live.copyDeliveries"
          ? new Promise((resolve) => (answer = () => resolve(call(method, payload))))
          : call(method, payload);
      const polling = h.copy.tick(Date.now());
      h.host.feedHeld = () => true;
      await h.copy.disarmed(LOCKED);
      answer();
      await polling;
      expect(sent).toEqual([]);
      expect(releases(h.calls)).toBe(1);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("a lease the server will not give", () => {
  it.each([
    // This device or its credential is refused, whatever status came with it: read the server again.
    [{ status: 500, code: "copy_device_mismatch" }, "resync_required"],
    [{ status: 503, code: "device_expired" }, "resync_required"],
    [{ status: 401, code: "unknown_auth" }, "resync_required"],
    // A passing failure with no lease held is a lost lease, tried again later.
    [{ status: 503, code: "storage_busy" }, "lost"],
  ])("%o gives %s", async (failure, phase) => {
    const h = harness(async () => ({}), [], { leaseFails: failure });
    await h.copy.tick(NOW);
    expect([h.copy.view.phase, h.copy.view.lastCode]).toEqual([phase, failure.code]);
  });
});

describe("a renewal that fails", () => {
  it("reads no deliveries while the renewal fails, and reads them again once it is renewed", async () => {
    vi.useFakeTimers({ now: NOW });
    try {
      const sent: number[] = [];
      const h = harness(
        async (id) => {
          sent.push(id);
          return { state: "relay_submitted" };
        },
        [delivery(5, { expiresAt: new Date(NOW + 60_000).toISOString() })],
      );
      await h.copy.tick(Date.now());
      const client = h.host.client() as unknown as {
        call: (method: string, payload: Record<string, unknown>) => Promise<unknown>;
      };
      const call = client.call;
      client.call = async (method, payload) => {
        if ((payload.body as { enabled?: boolean } | undefined)?.enabled === true)
          throw { status: 503, code: "storage_busy" };
        return call(method, payload);
      };
      // 25 s on, 5 s are left: the renewal fails, and the lease stands only for the seconds it has left.
      for (const at of [25_000, 26_600]) {
        vi.setSystemTime(NOW + at);
        await h.copy.tick(Date.now());
      }
      expect(h.copy.view.phase).toBe("renew_failed");
      expect(h.copy.view.reason).toBe(
        "AI 복사 실행 갱신에 실패했습니다 — 남은 3초 안에서만 다시 시도합니다. (storage_busy)",
      );
      expect(h.calls.filter(([method]) => method === "live.copyDeliveries")).toEqual([]);
      client.call = call;
      vi.setSystemTime(NOW + 28_200);
      await h.copy.tick(Date.now());
      expect(h.copy.view.phase).toBe("active");
      expect(sent).toEqual([5]);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("copy sends and reads that go wrong", () => {
  it("turns real play off when the host says it is not armed, and gives the lease back", async () => {
    vi.useFakeTimers({ now: NOW });
    try {
      const h = harness(async () => {
        throw { code: "live_not_armed" };
      }, [delivery(3)]);
      await h.copy.tick(Date.now());
      await h.copy.tick(Date.now());
      expect(h.host.halt).toHaveBeenCalledWith("live_not_armed");
      expect(h.booked).toEqual([[3, "rejected"]]);
      expect(h.calls.at(-1)?.[1]).toMatchObject({ body: { enabled: false } });
    } finally {
      vi.useRealTimers();
    }
  });

  it("tells the operator once after five failed reads in a row, and records the failures once a minute", async () => {
    vi.useFakeTimers({ now: NOW });
    try {
      const h = harness(async () => ({}), [], { deliveriesFail: "storage_busy" });
      const errors: Record<string, unknown>[] = [];
      h.host.record = (kind, data) => {
        if (kind === "copy_error") errors.push(data);
      };
      await h.copy.tick(Date.now());
      for (let read = 1; read <= 6; read += 1) {
        vi.setSystemTime(NOW + read * 2_000);
        await h.copy.tick(Date.now());
      }
      const warned = vi
        .mocked(h.host.log)
        .mock.calls.filter(([, text]) => text.startsWith("AI 복사 전달 목록을 다섯 번 연속으로 읽지 못했습니다."));
      expect(warned).toEqual([["warn", "AI 복사 전달 목록을 다섯 번 연속으로 읽지 못했습니다. (storage_busy)"]]);
      // Six failures within the minute leave one record; the repeats are counted into the next one.
      expect(errors).toEqual([{ where: "poll", failures: 1, code: "storage_busy" }]);
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    ["the order's own id", { clientOrderId: "copy-4", side: "T", id: "s-1", amount: 5_000 }, null],
    ["another side", { clientOrderId: "copy-4-t", side: "B", id: "s-1", amount: 5_000 }, null],
    ["no server id", { clientOrderId: "copy-4-t", side: "T", id: "", amount: 5_000 }, null],
    ["a broken amount", { clientOrderId: "copy-4-t", side: "T", id: "s-1", amount: 0.5 }, null],
    ["a companion", { clientOrderId: "copy-4-t", side: "T", id: "s-1", amount: 5_000 }, "copy-4-t"],
  ])("takes a Tie companion the host reports under %s only when it is one", async (_, tieOrder, taken) => {
    vi.useFakeTimers({ now: NOW });
    try {
      const h = harness(async () => ({ state: "relay_submitted", tieOrder }), [delivery(4, { tieAmount: 5_000 })]);
      await h.copy.tick(Date.now());
      await h.copy.tick(Date.now());
      expect(h.ties).toEqual([taken]);
    } finally {
      vi.useRealTimers();
    }
  });
});
