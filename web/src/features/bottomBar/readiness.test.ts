import { describe, expect, it } from "vitest";
import { blockingItems, type ReadinessInputs, readinessItems } from "./readiness";

const ready: ReadinessInputs = {
  hostCanOrder: true,
  vendor: "open",
  connection: "connected",
  serverSession: true,
  localHold: false,
  serverProtection: false,
};

describe("the real-betting readiness", () => {
  it("lists host, vendor window, feed and server record, all fine when ready", () => {
    const items = readinessItems(ready);
    expect(items.map((item) => [item.key, item.state])).toEqual([
      ["host", "ok"],
      ["vendor", "ok"],
      ["feed", "ok"],
      ["session", "ok"],
    ]);
    expect(blockingItems(items)).toEqual([]);
  });

  it.each([
    [{ hostCanOrder: false }, "host", "blocked"],
    [{ vendor: "opening" as const }, "vendor", "missing"],
    [{ vendor: "closed" as const }, "vendor", "missing"],
    [{ connection: "reconnecting" as const }, "feed", "missing"],
    [{ connection: null }, "feed", "missing"],
    [{ localHold: true, serverProtection: true }, "local", "blocked"],
    [{ serverProtection: true }, "protection", "blocked"],
  ])("with %j blocks on %s", (change, key, state) => {
    const blocking = blockingItems(readinessItems({ ...ready, ...change }));
    expect(blocking.map((item) => [item.key, item.state])).toEqual([[key, state]]);
  });

  it("only informs that a server record is opened at the start", () => {
    const items = readinessItems({ ...ready, serverSession: false });
    expect(items.find((item) => item.key === "session")?.state).toBe("info");
    expect(blockingItems(items)).toEqual([]);
  });
});
