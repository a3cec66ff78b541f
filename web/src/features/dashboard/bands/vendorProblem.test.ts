import { expect, it } from "vitest";
import type { RealOrder } from "../../../domain/real";
import { vendorProblem } from "./vendorProblem";

const rejected = (rejectCode: string, rejectText = ""): RealOrder => ({
  orderId: `o-${rejectCode}`,
  tableId: "t",
  tableName: "T",
  roundId: "r",
  side: "B",
  amount: 1_000,
  cancel: false,
  state: "rejected",
  origin: "auto",
  at: 0,
  secondsLeft: null,
  step: 1,
  rejectCode,
  rejectText,
});
const base = { armed: true, rejectStreak: 1, orders: [], realRunning: true, linkDownSince: null, now: 100_000 };

it.each([
  ["a lost login while armed", { orders: [rejected("evo_session_expired")] }, "login"],
  ["a session text", { orders: [rejected("rejected", "Session expired")] }, "login"],
  ["a login rejection followed by another code", { orders: [rejected("1039"), rejected("evo_busy")] }, null],
  ["a login rejection once the streak ended", { rejectStreak: 0, orders: [rejected("1039")] }, null],
  ["a login rejection after disarming", { armed: false, orders: [rejected("1039")] }, null],
  ["a link down for 20 s", { linkDownSince: 80_000 }, "link"],
  ["a link down for 19 s", { linkDownSince: 81_000 }, null],
  ["a link down outside a real run", { realRunning: false, linkDownSince: 0 }, null],
] as const)("reads %s as %s", (_, extra, problem) => {
  expect(vendorProblem({ ...base, ...extra })).toBe(problem);
});
