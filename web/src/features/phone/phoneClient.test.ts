import { describe, expect, it } from "vitest";
import { recalledLink } from "./phoneClient";

describe("a remembered phone link", () => {
  const token = `${"A".repeat(42)}_`;
  const whole = { id: "l1", url: `https://server.example.test/m/#pl_${token}`, expiresAt: "2027-01-01T00:00:00Z" };

  it.each([
    ["whole", whole, true],
    ["over http", { ...whole, url: `http://10.0.0.1:8080/m/#pl_${token}` }, true],
    ["without an expiry", { ...whole, expiresAt: null }, false],
    ["without an id", { ...whole, id: "" }, false],
    ["with a short token", { ...whole, url: "https://server.example.test/m/#pl_abc" }, false],
    ["on another path", { ...whole, url: `https://server.example.test/x/#pl_${token}` }, false],
    ["of another scheme", { ...whole, url: `javascript://x/m/#pl_${token}` }, false],
    ["not an object", "link", false],
  ])("is recalled only whole (%s)", (_, value, recalled) => {
    expect(recalledLink(value)).toEqual(recalled ? value : null);
  });
});
