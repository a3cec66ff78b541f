import { describe, expect, it } from "vitest";
import type { Outcome } from "../../domain/baccarat";
import { normalise, type StrategyPattern } from "../../domain/strategy";
import {
  type BetRow,
  copyShare,
  lockedHolders,
  mergeFresh,
  ownCounts,
  patternsInUse,
  rateSteps,
  reportLinePattern,
  runFigureTone,
  runItemOf,
  screenTip,
  withoutSequence,
  worstReportLine,
} from "./historyModel";

const pattern = (id: string, sequences: string[], over: Partial<StrategyPattern> = {}): StrategyPattern => ({
  id,
  name: id,
  type: "normal",
  active: true,
  sequences: sequences.map((text) => [...text] as Outcome[]),
  ...over,
});
const line = (key: string, profit: number, bets: number) => ({ key, label: key, bets, won: 0, profit });

describe("the report action", () => {
  const patterns = [pattern("a", ["PPBP"])];
  it.each([
    ["a losing line held by an active pattern", line("PPB>P", -30_000, 7), patterns, true],
    ["four bets", line("PPB>P", -30_000, 4), patterns, false],
    ["no loss", line("PPB>P", 0, 7), patterns, false],
    ["a condition of 13 letters", line("PPPPPPPPPPPPP>B", -30_000, 7), [pattern("b", ["PPPPPPPPPPPPPB"])], false],
    ["an inactive pattern", line("PPB>P", -30_000, 7), [pattern("a", ["PPBP"], { active: false })], false],
    ["a key with more after it", line("PPB>PP", -30_000, 7), patterns, false],
  ])("offers «끄기» for %s: %s", (_what, reported, list, offered) => {
    expect(reportLinePattern(reported, list) !== null).toBe(offered);
  });

  it("reads a received condition table as its pattern while the list is empty, and seeds it when switched off", () => {
    const received = normalise({
      entries: [
        { id: "r1", pattern: ["P", "P", "B"], bet: "P" },
        { id: "r2", pattern: ["B", "B"], bet: "P" },
      ],
    });
    const found = reportLinePattern(line("PPB>P", -30_000, 7), patternsInUse(received, 1));
    expect(found).toEqual({ condition: ["P", "P", "B"], bet: "P" });
    const after = withoutSequence(received, found as NonNullable<typeof found>, 1);
    expect(after?.map((item) => item.sequences.map((s) => s.join("")))).toEqual([["BBP"]]);
  });

  it("keeps the first of two equally worst lines", () => {
    const list = [pattern("a", ["PPBP", "BBP"])];
    const worst = worstReportLine([line("BB>P", -50_000, 9), line("PPB>P", -50_000, 9), line("X", -90_000, 9)], list);
    expect(worst?.line.key).toBe("BB>P");
  });

  it("takes the sequence out of every normal pattern and drops a pattern left empty", () => {
    const strategy = normalise({ patterns: [pattern("a", ["PPBP"]), pattern("b", ["PPBP", "BBP"])] });
    const found = { condition: ["P", "P", "B"] as Outcome[], bet: "P" as Outcome };
    const after = withoutSequence(strategy, found, 1);
    expect(after?.map((item) => [item.id, item.sequences.map((s) => s.join(""))])).toEqual([["b", ["BBP"]]]);
    expect(withoutSequence(normalise({ patterns: [pattern("c", ["BBP"])] }), found, 1)).toBeNull();
  });

  it("names the locked patterns whose code must be given first", () => {
    const found = { condition: ["P", "P", "B"] as Outcome[], bet: "P" as Outcome };
    const locked = pattern("a", ["PPBP"], { password: "sha256$x$y" });
    expect(lockedHolders([locked, pattern("b", ["PPBP"]), pattern("c", ["BBP"], { password: "1" })], found)).toEqual([
      locked,
    ]);
  });
});

describe("the bet history and the run list", () => {
  const row = (id: number, minute: number): BetRow => ({
    id: `r${id}`,
    at: new Date(Date.UTC(2026, 0, 1, 0, minute)).toISOString(),
  });

  it("keeps the held older rows past 50 behind the fresh page", () => {
    // 120 held rows, newest first at minutes 119..0; the fresh page holds 50 newer rows at minutes 200..151.
    const held = Array.from({ length: 120 }, (_, i) => row(i, 119 - i));
    const fresh = Array.from({ length: 50 }, (_, i) => row(1_000 + i, 200 - i));
    const merged = mergeFresh(held, fresh);
    expect(merged).toHaveLength(170);
    expect(merged.slice(0, 50)).toEqual(fresh);
    expect(mergeFresh(held.slice(0, 50), fresh)).toEqual(fresh);
    expect(mergeFresh(held, [])).toEqual([]);
    // A held row newer than the fresh page's last row is not kept behind it.
    expect(mergeFresh([...held, row(7, 300)], fresh)).toHaveLength(170);
  });

  it("reads the run's figures by either name, and the own counts less the copy share", () => {
    const run = runItemOf({
      id: "r",
      state: "stopped",
      ledger: { start: 1_000_000, current: 990_000, staked: 50_000, profit: -10_000, wins: 3, losses: 5, pushes: 1 },
      copy: { bets: 4, wins: 4, losses: 1, pushes: 0, profit: 2_000 },
    });
    expect(run).toMatchObject({ startBalance: 1_000_000, balance: 990_000, staked: 50_000, profit: -10_000 });
    expect(ownCounts(run as NonNullable<typeof run>)).toEqual({ wins: 0, losses: 4, pushes: 1 });
    expect(runItemOf({ ledger: {} })).toBeNull();
  });
});

describe("the tip of a bet whose loss the vendor's screen took late", () => {
  const rule = "이 사이트는 진 판 금액을 화면에서 바로 빼지 않고 다음 맞힌 판 때 같이 뺍니다 — 돈은 맞게 계산됩니다.";
  it.each([
    [
      { state: "deferred", postedAt: "2026-12-28T05:10:00Z" },
      `업체 화면에는 14:10 맞힌 판 때 같이 빠졌습니다. ${rule}`,
    ],
    [{ state: "deferred" }, `업체 화면에는 아직 안 빠졌습니다 — 다음 맞힌 판 때 같이 빠집니다. ${rule}`],
    [
      { state: "caught_up", pendingCount: 2, pendingAmount: 15_000, change: -5_000 },
      `앞의 진 판 2건(15,000원)이 이 판 때 같이 빠졌습니다. 그래서 업체 화면은 −5,000원 바뀌었습니다. ${rule}`,
    ],
    [{ state: "caught_up", pendingCount: 0 }, null],
    [undefined, null],
  ])("%o reads %j", (screen, expected) => {
    expect(screenTip(screen, () => "14:10")).toBe(expected);
  });
});

describe("the figures of a run and of the steps", () => {
  it("counts a real run's copy share by its real orders and their profit, a virtual run's by its bets", () => {
    const copy = { bets: 6, wins: 4, losses: 2, pushes: 0, profit: 9_000, real: { orders: 2, profit: -1_000 } };
    const virtual = runItemOf({ id: "v", ledger: {}, copy });
    const real = runItemOf({ id: "r", ledger: {}, copy, real: { profit: -1_000, updatedAt: "2026-12-29T03:00:00Z" } });
    expect(virtual && copyShare(virtual)).toEqual({ count: 6, profit: 9_000 });
    expect(real && copyShare(real)).toEqual({ count: 2, profit: -1_000 });
    const none = runItemOf({ id: "n", ledger: {}, copy: { ...copy, bets: 0 } });
    expect(none && copyShare(none)).toBeNull();
  });

  it("tones a run's figure by its real profit once counted, flat while a real run is not counted yet", () => {
    const cases: [Record<string, unknown>, string][] = [
      [{ profit: 5_000 }, "up"],
      [{ profit: -5_000 }, "down"],
      [{ profit: 0 }, "flat"],
      // A virtual gain does not make a real loss green, and an uncounted real run shows no tone at all.
      [{ profit: 5_000, real: { profit: -3_000, updatedAt: "2026-12-29T03:00:00Z" } }, "down"],
      [{ profit: -5_000, real: { profit: 3_000, updatedAt: "2026-12-29T03:00:00Z" } }, "up"],
      [{ profit: 5_000, real: { profit: 0, updatedAt: null } }, "flat"],
    ];
    for (const [fields, tone] of cases) {
      const run = runItemOf({ id: "r", ledger: { profit: fields.profit }, real: fields.real });
      expect(run && runFigureTone(run), JSON.stringify(fields)).toBe(tone);
    }
  });

  it("rates only whole steps from 1 that settled a bet, in step order", () => {
    const steps = [
      { step: 3, won: 1, lost: 0 },
      { step: 1.5, won: 1, lost: 1 },
      { step: 0, won: 1, lost: 1 },
      { step: 2, won: 0, lost: 0 },
      { step: 1, won: 2, lost: 1 },
    ];
    expect(rateSteps(steps).map((step) => step.step)).toEqual([1, 3]);
  });
});
