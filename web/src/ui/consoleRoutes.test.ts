import { describe, expect, it } from "vitest";
import { consoleRoute } from "./consoleRoutes";

describe("the console views' addresses", () => {
  it.each([
    ["#/workspace", "logs"],
    ["#/workspace/", "logs"],
    ["#/sessions", "history"],
    ["#/sessions/ab%20c", "history"],
    ["#/sessions/a/b", null],
    ["#/workspaces", null],
    ["#/", null],
    ["", null],
  ] as const)("%s opens %s", (hash, tab) => {
    expect(consoleRoute(hash)).toBe(tab);
  });
});
