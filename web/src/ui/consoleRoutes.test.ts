import { describe, expect, it } from "vitest";
import { consoleRoute } from "./consoleRoutes";

describe("the console views' addresses", () => {
  it.each([
    ["#/workspace", { tab: "logs" }],
    ["#/workspace/", { tab: "logs" }],
    ["#/sessions", { tab: "history", session: null }],
    ["#/sessions/ab%20c", { tab: "history", session: "ab c" }],
    ["#/sessions/%E0%A4%A", { tab: "history", session: null }],
    ["#/sessions/a/b", null],
    ["#/workspaces", null],
    ["#/", null],
    ["", null],
  ] as const)("%s leads to %j", (hash, route) => {
    expect(consoleRoute(hash)).toEqual(route);
  });
});
