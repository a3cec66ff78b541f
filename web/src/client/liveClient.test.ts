import { describe, expect, it, vi } from "vitest";
import type { ArmMessage } from "../domain/feed";
import { LiveClient, type LiveTransport } from "./liveClient";

function client(overrides: Partial<LiveTransport> = {}) {
  let deliver: (message: unknown) => void = () => {};
  const transport: LiveTransport = {
    open: async () => undefined,
    close: async () => undefined,
    onMessage: (listener) => {
      deliver = listener;
      return () => {};
    },
    ...overrides,
  };
  const live = new LiveClient(transport);
  live.start();
  return { live, send: (message: unknown) => deliver(message) };
}

describe("LiveClient", () => {
  it("hands arm messages on with a known phase and only the plain facts of their data", () => {
    const { live, send } = client();
    const arms: ArmMessage[] = [];
    live.onArm((arm) => arms.push(arm));
    const many = Object.fromEntries(Array.from({ length: 20 }, (_, index) => [`k${index}`, index]));
    send({ type: "arm", phase: "guessing", data: {} });
    send({
      type: "arm",
      phase: "review_progress",
      data: { done: 2, total: 5, note: "ok", owed: -1, text: "한글", _bad: 1, gone: null, deep: { a: 1 } },
    });
    send({ type: "arm", phase: "tidy", data: { bad: "x", ...many } });
    expect(arms).toEqual([
      { phase: "review_progress", data: { done: 2, total: 5, note: "ok", gone: null } },
      { phase: "tidy", data: { bad: "x", ...Object.fromEntries(Object.entries(many).slice(0, 15)) } },
    ]);
  });

  it.each([
    ["a room number out of form, without asking", "12a", undefined, { moved: false, why: "bad_idx" }],
    [
      "a move as the window told it",
      "7",
      { moved: true, why: "moving", page: "lobby" },
      { moved: true, why: "moving", page: "lobby" },
    ],
    ["facts out of form left out", "7", { moved: false, why: "Not Yet", page: "casino" }, { moved: false }],
    ["no answer as null", "7", "moved", null],
  ])("moves to a speed room: %s", async (_, idx, reply, expected) => {
    const speedEnter = vi.fn(async () => reply);
    const { live } = client({ speedEnter });
    await expect(live.speedEnter(idx)).resolves.toEqual(expected);
    expect(speedEnter).toHaveBeenCalledTimes(idx === "12a" ? 0 : 1);
  });

  it("answers a failed re-entry with null", async () => {
    const { live } = client({ reenter: async () => Promise.reject(new Error("gone")) });
    await expect(live.reenter()).resolves.toBeNull();
  });

  it.each([
    [{ orderId: "copy-7", tableId: "evo_a", side: "B", amount: 1_000 }, "copy_native_required"],
    [{ orderId: "o 1", tableId: "evo_a", side: "B", amount: 1_000 }, "live_invalid_order"],
    [{ orderId: "o1", tableId: "evo_a", side: "T", amount: 1_000 }, "live_invalid_order"],
    [{ orderId: "o1", tableId: "evo_a", side: "P", amount: 1_050 }, "live_invalid_order"],
    [{ orderId: "o1", tableId: "evo_a", side: "P", amount: 1_000, windowMs: -1 }, "live_invalid_order"],
  ])("refuses %o before the native side hears of it", async (order, code) => {
    const send = vi.fn().mockResolvedValue(null);
    const { live } = client({ send, arm: vi.fn() });
    await expect(live.send(order, { sessionId: "s".repeat(32), bindingId: "b1" })).rejects.toThrow(code);
    expect(send).not.toHaveBeenCalled();
  });

  it("refuses an order without a binding, and sends a cancel without a side or amount", async () => {
    const send = vi.fn().mockResolvedValue(null);
    const { live } = client({ send, arm: vi.fn() });
    const order = { orderId: "c-o1", tableId: "evo_a", cancel: true, roundId: "r1" };
    await expect(live.send(order, { sessionId: "", bindingId: "b1" })).rejects.toThrow("live_binding_required");
    await live.send(order, { sessionId: "s".repeat(32), bindingId: "b1" });
    expect(send).toHaveBeenCalledOnce();
  });
});
