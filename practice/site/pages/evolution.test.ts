// @vitest-environment happy-dom
// @vitest-environment-options { "url": "https://babylon.practice.test/frontend/evo/r2/#app=baccarat.multiplay&mwLayout=sidebar" }
// The sidebar's wallet as the page scripts read it: before the server has told the page its balance, the page shows
// no amount, so nothing is told for the operator's balance.
import { expect, it, vi } from "vitest";
import { newFeedMemory, scanDocument } from "../../../scripts/vendor/feed/observer";

class HeldSocket extends EventTarget {
  static readonly OPEN = 1;
  static opened: HeldSocket[] = [];
  readyState = 0;
  constructor() {
    super();
    HeldSocket.opened.push(this);
  }
  send(): void {}
}

it("shows no wallet until the server's first message, and the told balance after it", async () => {
  vi.stubGlobal("WebSocket", HeldSocket);
  await import("./evolution");
  const memory = newFeedMemory();
  const balances = (at: string) =>
    scanDocument(document, memory, at)
      .filter((event) => event.kind === "balance")
      .map((event) => event.amount);

  expect(balances("2026-01-31T09:00:00.000Z")).toEqual([]);
  HeldSocket.opened[0]?.dispatchEvent(
    new MessageEvent("message", {
      data: JSON.stringify({ type: "state", serverNow: Date.now(), balance: 1_000_000, tables: [], history: [] }),
    }),
  );
  expect(balances("2026-01-31T09:00:01.000Z")).toEqual([1_000_000]);
});
