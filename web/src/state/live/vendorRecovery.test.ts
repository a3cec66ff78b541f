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
  it("makes a reopen refused as too soon once 3 minutes have passed since the last, and one refused as too many an hour after the sixth-last", async () => {
    const h = harness();
    const first = Date.now();
    h.recovery.refusal("evo_session_expired", "", Date.now());
    await vi.advanceTimersByTimeAsync(100_000);
    h.recovery.refusal("evo_session_expired", "", Date.now());
    expect(h.decisions().map((entry) => entry.why ?? "reopen")).toEqual(["reopen", "too_soon"]);
    await vi.advanceTimersByTimeAsync(79_999);
    expect(h.opens).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.opens).toEqual([first, first + 180_000]);
    for (let index = 0; index < 4; index += 1) {
      await vi.advanceTimersByTimeAsync(181_000);
      h.recovery.refusal("evo_session_expired", "", Date.now());
    }
    expect(h.opens).toHaveLength(6);
    await vi.advanceTimersByTimeAsync(181_000);
    h.recovery.refusal("evo_session_expired", "", Date.now());
    expect(h.decisions().at(-1)).toMatchObject({ reopen: false, why: "too_many" });
    await vi.advanceTimersByTimeAsync(first + 3_600_000 - Date.now());
    expect(h.opens).toHaveLength(7);
    expect(h.opens.at(-1)).toBe(first + 3_600_000);
  });

  it("drops a refused reopen once the vendor takes orders again", async () => {
    const h = harness();
    h.recovery.refusal("evo_session_expired", "", Date.now());
    await vi.advanceTimersByTimeAsync(100_000);
    h.recovery.refusal("evo_session_expired", "", Date.now());
    h.recovery.accepted();
    await vi.advanceTimersByTimeAsync(600_000);
    expect(h.opens).toHaveLength(1);
  });

  it.each([
    ["a link loss alone does not reopen", [["down", 0]], 0],
    [
      "a socket closed, then the link lost for 90 s, reopens",
      [
        ["socket", 0],
        ["down", 1_000],
      ],
      1,
    ],
    [
      "the link lost for 90 s and the socket closed meanwhile reopens",
      [
        ["down", 0],
        ["socket", 10_000],
      ],
      1,
    ],
    [
      "a socket closed, the link back and lost again does not reopen",
      [
        ["socket", 0],
        ["down", 1_000],
        ["up", 2_000],
        ["down", 3_000],
      ],
      0,
    ],
  ] as const)("%s", async (_, steps, reopens) => {
    const h = harness();
    const start = Date.now();
    let lostAt = start;
    for (const [step, time] of steps) {
      await vi.advanceTimersByTimeAsync(start + time - Date.now());
      if (step === "socket") h.recovery.socketClosed(Date.now());
      else h.recovery.connection(step === "down" ? "disconnected" : "connected", Date.now());
      if (step === "down") lostAt = Date.now();
    }
    await vi.advanceTimersByTimeAsync(lostAt + 89_999 - Date.now());
    expect(h.opens).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.opens).toHaveLength(reopens);
    if (reopens) expect(h.decisions().at(-1)).toMatchObject({ trigger: "game_socket_down" });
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
