import { execFileSync } from "node:child_process";
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { type WrapperOptions, wrapperArguments, writeBrowserWrapper } from "./wrapper";

const folder = mkdtempSync(join(tmpdir(), "practice-wrapper-"));
afterAll(() => rmSync(folder, { recursive: true, force: true }));

const base: WrapperOptions = {
  browser: "/usr/bin/chromium",
  port: 44_321,
  spkiHash: "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=",
  headless: false,
  debugPort: null,
};

describe("the browser wrapper", () => {
  it.each([
    ["maps only the .test names and trusts only the practice key", {}, []],
    ["adds --headless when asked", { headless: true }, ["--headless"]],
    ["adds a debugging port when asked", { debugPort: 9_333 }, ["--remote-debugging-port=9333"]],
  ])("%s", (_, change, extra) => {
    expect(wrapperArguments({ ...base, ...change })).toEqual([
      "--host-resolver-rules=MAP *.test 127.0.0.1:44321",
      "--ignore-certificate-errors-spki-list=47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=",
      ...extra,
    ]);
  });

  it.each([
    ["a port out of range", { port: 70_000 }],
    ["a key hash that could carry another flag", { spkiHash: "x --no-sandbox" }],
    ["a debugging port that is no number", { debugPort: Number.NaN }],
  ])("refuses %s", (_, change) => {
    expect(() => wrapperArguments({ ...base, ...change })).toThrow();
  });

  it("starts the browser with its own flags first and the executable's arguments after, word for word", () => {
    const browser = join(folder, "it's a browser");
    writeFileSync(browser, '#!/bin/sh\nfor word in "$@"; do printf "%s\\n" "$word"; done\n');
    chmodSync(browser, 0o755);
    const wrapper = join(folder, "wrapper");
    writeBrowserWrapper(wrapper, { ...base, browser, headless: true });
    const words = execFileSync(wrapper, ["--remote-debugging-pipe", "--app=http://quorvane.localhost/ x"], {
      encoding: "utf8",
    });
    expect(words.split("\n").slice(0, -1)).toEqual([
      "--host-resolver-rules=MAP *.test 127.0.0.1:44321",
      "--ignore-certificate-errors-spki-list=47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=",
      "--headless",
      "--remote-debugging-pipe",
      "--app=http://quorvane.localhost/ x",
    ]);
  });
});
