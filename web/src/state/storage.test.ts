// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { KEYS, readChoice, readJson, readStringList, readSwitch, writeText } from "./storage";

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
});

describe("stored values", () => {
  it("read an unknown choice as the default", () => {
    localStorage.setItem(KEYS.sort, "oldest");
    expect(readChoice(KEYS.sort, ["step", "name", "newest"], "step")).toBe("step");
  });

  it.each([
    ["1", true],
    ["0", false],
    ["yes", true],
  ])("read the switch %s as %s when on by default", (stored, on) => {
    localStorage.setItem(KEYS.sound, stored);
    expect(readSwitch(KEYS.sound, true)).toBe(on);
  });

  it("drop what is of the wrong shape", () => {
    localStorage.setItem(KEYS.hidden, JSON.stringify(["evo_a", 3, null]));
    expect(readStringList(KEYS.hidden)).toEqual(["evo_a"]);
    localStorage.setItem(KEYS.keywords, "{oops");
    expect(readStringList(KEYS.keywords)).toEqual([]);
  });

  it("treat a store that throws as empty and ignore its writes", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    expect(readJson(KEYS.view)).toBeNull();
    expect(() => writeText(KEYS.view, "x")).not.toThrow();
  });
});
