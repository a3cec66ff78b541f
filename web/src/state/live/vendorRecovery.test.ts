import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { VendorRecovery } from "./vendorRecovery";

function harness() {
  const records: [string, Record<string, unknown>][] = [];
  let linkUp = false;
  const opens: number[] = [];
  const recovery = new VendorRecovery({
    running: () => true,
    linkUp: () => linkUp,
    windowOpen: () => true,
    url: () => "https://site.test/game",
    open: async () => {
      opens.push(Date.now());
      return null;
    },
    reenter: async () => ({ armed: true, why: "pressed", page: "game" }),
    acceptedSince: () => false,
    log: () => {},
    record: (kind, data) => records.push([kind, data]),
  });
  const decisions = () => records.filter(([kind]) => kind === "vendor_reopen_expired").map(([, data]) => data);
  return { recovery, opens, decisions, setLink: (up: boolean) => (linkUp = up) };
}

beforeEach(() => vi.useFakeTimers({ now: 10_000_000 }));
afterEach(() => vi.useRealTimers());

describe("reopening the vendor window", () => {
  it("refuses a second reopen 2 minutes after the first, and a seventh within the hour", async () => {
    const h = harness();
    h.recovery.refusal("evo_session_expired", "", Date.now());
    await vi.advanceTimersByTimeAsync(120_000);
    h.recovery.refusal("evo_session_expired", "", Date.now());
    expect(h.decisions().map((entry) => entry.why ?? "reopen")).toEqual(["reopen", "too_soon"]);
    for (let index = 0; index < 5; index += 1) {
      await vi.advanceTimersByTimeAsync(181_000);
      h.recovery.refusal("evo_session_expired", "", Date.now());
    }
    await vi.advanceTimersByTimeAsync(181_000);
    h.recovery.refusal("evo_session_expired", "", Date.now());
    expect(h.opens).toHaveLength(6);
    expect(h.decisions().at(-1)).toMatchObject({ reopen: false, why: "too_many" });
  });

  it("reopens on the second 1007 within 120 s, not after 130 s", async () => {
    const h = harness();
    h.recovery.refusal("1007", "", Date.now());
    await vi.advanceTimersByTimeAsync(130_000);
    h.recovery.refusal("1007", "", Date.now());
    expect(h.opens).toEqual([]);
    await vi.advanceTimersByTimeAsync(100_000);
    h.recovery.refusal("1007", "", Date.now());
    expect(h.opens).toHaveLength(1);
    expect(h.decisions().at(-1)).toMatchObject({ trigger: "wallet_1007" });
  });

  it("reopens after three orders in a row found no game socket; a sent order resets the count", async () => {
    const h = harness();
    h.recovery.orderStatus("no_socket", Date.now());
    h.recovery.orderStatus("no_socket", Date.now());
    h.recovery.orderStatus("sent", Date.now());
    h.recovery.orderStatus("no_socket", Date.now());
    expect(h.opens).toEqual([]);
    h.recovery.orderStatus("no_socket", Date.now());
    h.recovery.orderStatus("no_socket", Date.now());
    expect(h.opens).toHaveLength(1);
  });

  it("waits for the link to go down after an inactivity notice", async () => {
    const h = harness();
    h.setLink(true);
    h.recovery.notice("INACTIVITY_NO_BUTTON", "", Date.now());
    expect(h.decisions().at(-1)).toMatchObject({ reopen: false, why: "link_up" });
    h.setLink(false);
    h.recovery.connection("disconnected", Date.now());
    expect(h.opens).toHaveLength(1);
  });
});
