// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";

afterEach(() => {
  vi.resetModules();
  history.replaceState(null, "", "/");
});

describe("edition", () => {
  it.each([
    ["/?edition=tarnwick", "tarnwick"],
    ["/#edition=tarnwick", "tarnwick"],
    ["/?edition=other", "baccarat"],
    ["/", "baccarat"],
  ])("reads %s as %s", async (address, expected) => {
    history.replaceState(null, "", address);
    const { edition } = await import("./edition");
    expect(edition()).toBe(expected);
  });
});
