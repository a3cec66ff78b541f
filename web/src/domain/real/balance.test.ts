import { describe, expect, it } from "vitest";
import { type BalanceContext, BalanceTrust, balanceAge, effectiveBalance, timeAgo, vendorLink } from "./balance";

const context = (patch: Partial<BalanceContext> = {}): BalanceContext => ({
  floor: 5_000,
  previous: 300_000,
  derived: 300_000,
  recentStake: 0,
  acceptedStake: 0,
  link: null,
  ...patch,
});

describe("balance trust", () => {
  it("trusts a zero only on the third equal reading at least 5 s after the last counted one", () => {
    const trust = new BalanceTrust();
    const read = (at: number) => trust.judge({ amount: 0, profit: 0, at }, context()).trusted;
    expect(read(0)).toBe(false);
    expect(read(3_000)).toBe(false); // too soon: not counted
    expect(read(6_000)).toBe(false);
    expect(read(12_000)).toBe(true);
  });

  it.each(["link", "no_socket", "quiet"] as const)("never trusts it while the vendor link reads %s", (link) => {
    const trust = new BalanceTrust();
    for (const at of [0, 6_000, 12_000, 18_000])
      expect(trust.judge({ amount: 0, profit: 0, at }, context({ link })).trusted).toBe(false);
  });

  it("never trusts a fall below what the vendor accepted, and starts again when the profit moves", () => {
    const trust = new BalanceTrust();
    const drop = { amount: 20_000, at: 0, profit: 0 };
    expect(trust.judge(drop, context({ floor: 25_000, acceptedStake: 30_000 })).suspect).toBe("drop");
    for (const at of [6_000, 12_000])
      expect(trust.judge({ ...drop, at }, context({ floor: 25_000, acceptedStake: 30_000 })).trusted).toBe(false);
    const other = new BalanceTrust();
    other.judge({ amount: 0, profit: 0, at: 0 }, context());
    other.judge({ amount: 0, profit: 0, at: 6_000 }, context());
    expect(other.judge({ amount: 0, profit: -10_000, at: 12_000 }, context()).trusted).toBe(false);
  });

  it("trusts an ordinary reading at once, also under the floor when nothing says it is sudden", () => {
    const trust = new BalanceTrust();
    expect(trust.judge({ amount: 250_000, profit: 0, at: 0 }, context())).toEqual({
      trusted: true,
      suspect: null,
      effective: 250_000,
    });
    expect(trust.judge({ amount: 4_000, profit: 0, at: 0 }, context({ previous: 6_000, derived: 6_000 })).trusted).toBe(
      true,
    );
  });

  it("takes off a higher reading what recent stakes explain", () => {
    expect(effectiveBalance(120_000, 100_000, 30_000)).toBe(100_000);
    expect(effectiveBalance(120_000, 100_000, 5_000)).toBe(115_000);
    expect(effectiveBalance(90_000, 100_000, 30_000)).toBe(90_000);
  });

  it("reads the link in order: link state, no socket, then quiet", () => {
    expect(vendorLink("reconnecting", true, 0, 1_000)).toBe("link");
    expect(vendorLink("connected", true, 0, 1_000)).toBe("no_socket");
    expect(vendorLink("connected", false, 0, 60_000)).toBe("quiet");
    expect(vendorLink(null, false, 0, 59_999)).toBeNull();
  });
});

describe("balance age", () => {
  it.each([
    [59_999, "fresh", "59초 전"],
    [150_000, "stale", "2분 30초 전"],
    [3_600_000, "degraded", "1시간 전"],
    [3_720_000, "degraded", "1시간 2분 전"],
  ] as const)("%i ms is %s, %s", (age, level, text) => {
    expect(balanceAge(0, age)).toEqual({ level, text });
  });
  it("has no age before any reading", () => {
    expect(balanceAge(null, 5)).toBeNull();
    expect(timeAgo(120_000)).toBe("2분 전");
  });
});
