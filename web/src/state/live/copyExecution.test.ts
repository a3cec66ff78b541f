import { describe, expect, it, vi } from "vitest";
import type { NativeClient } from "../../client/nativeClient";
import { CopyExecution, type CopyHost } from "./copyExecution";

const RUN = "a".repeat(32);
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

function harness(send: (deliveryId: number) => Promise<unknown>, items: unknown[]) {
  const calls: [string, Record<string, unknown>][] = [];
  const client = {
    copy: { send: ({ deliveryId }: { deliveryId: number }) => send(deliveryId) },
    copySupportDetail: { send: true, missing: [], loaded: true },
    supports: () => true,
    aiFollows: async () => ({ items: [{ name: "알파" }] }),
    call: async (method: string, payload: Record<string, unknown>) => {
      calls.push([method, payload]);
      if (method === "live.copyExecution.set")
        return {
          featureEnabled: true,
          enabled: payload.body && (payload.body as { enabled: boolean }).enabled,
          generation: 1,
          expiresAt: new Date(NOW + 30_000).toISOString(),
        };
      if (method === "live.copyDeliveries") return { items, hasMore: false };
      return {};
    },
  };
  const booked: [number, string | null][] = [];
  const host: CopyHost = {
    client: () => client as unknown as NativeClient,
    sessionId: () => RUN,
    serverRunning: () => true,
    armed: () => true,
    hasLogin: () => true,
    vendorOpen: () => true,
    feedHeld: () => false,
    resting: () => false,
    hasOrder: () => false,
    book: (entry, result) => booked.push([entry.id, result.state]),
    halt: vi.fn(),
    held: vi.fn(),
    reviewSoon: vi.fn(),
    log: () => {},
    record: () => {},
  };
  return { copy: new CopyExecution(host), host, calls, booked };
}

describe("AI copy execution", () => {
  it("takes the lease, sends one delivery at a time and books what the host answered", async () => {
    vi.useFakeTimers({ now: NOW });
    try {
      const sent: number[] = [];
      const h = harness(
        async (id) => {
          sent.push(id);
          return { state: "relay_submitted", deliveryId: id };
        },
        [delivery(1), delivery(2, { expiresAt: new Date(NOW - 1_000).toISOString() })],
      );
      await h.copy.tick(Date.now());
      expect(h.copy.view.phase).toBe("active");
      await h.copy.tick(Date.now());
      expect(sent).toEqual([1]);
      expect(h.booked).toEqual([[1, "relay_submitted"]]);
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

  it("books an outcome that may have gone out as unknown, and a stop code halts real play", async () => {
    vi.useFakeTimers({ now: NOW });
    try {
      const h = harness(async () => {
        throw { code: "copy_dispatch_unknown|relay_timeout" };
      }, [delivery(5)]);
      await h.copy.tick(Date.now());
      await h.copy.tick(Date.now());
      expect(h.booked).toEqual([[5, "unknown"]]);
      expect(h.host.reviewSoon).toHaveBeenCalled();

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
});
