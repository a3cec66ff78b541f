// The vendor window on the site's own pages: a remembered room that opens on the vendor's expired screen is left for
// the site's first page, told once and forgotten, though its rooms still publish; and a site page that stays on its
// check is reported once after 90 s, with its text as the page-text probe reads it.
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { expect, type Page, test } from "@playwright/test";
import { PRACTICE_CONTROL, type PracticeControl } from "../practice/site/vocabulary";
import { type Desktop, startDesktop, until } from "./desktop";
import { call, prepare } from "./transports";

test.describe.configure({ mode: "serial" });

let desktop: Desktop;
let page: Page;

const dataDir = () => join(desktop.dataDir, "Quorvane", "Desktop");
const lines = (event: string) => desktop.hostLog().filter((line) => line.includes(` event=${event} `));
const pages = () => desktop.browser.contexts().flatMap((context) => context.pages());

/** The reports waiting in the queue, as the program wrote them. */
function queued(kind: string): { message?: string; context?: Record<string, unknown> }[] {
  const path = join(dataDir(), "reports", "pending.jsonl");
  if (!existsSync(path)) return [];
  return readFileSync(path, "utf8")
    .split("\n")
    .filter(Boolean)
    .map((line) => JSON.parse(line))
    .filter((report) => report.appErrorKind === kind);
}

test.beforeAll(async () => {
  desktop = await startDesktop({ tables: 4, seed: 7 });
  page = desktop.page;
  await prepare(page);
});

test.afterAll(async () => {
  await desktop?.close();
});

test("a remembered room that shows the vendor's expired screen is not kept, though its rooms still publish", async () => {
  const site = new URL(desktop.practice.site.siteUrl).origin;
  writeFileSync(
    join(dataDir(), "vendor-resume.json"),
    JSON.stringify({ site, game: desktop.practice.site.gameUrl, at: Math.floor(Date.now() / 1000) - 60 }),
  );
  // The room's session has ended at the vendor: its sidebar shows the expired screen from its first moment.
  for (const context of desktop.browser.contexts()) {
    await context.addInitScript((name) => {
      if (!location.hash.includes("mwLayout=sidebar")) return;
      const timer = setInterval(() => {
        const control = (window as unknown as Record<string, PracticeControl | undefined>)[name];
        if (!control) return;
        control.expire(true);
        clearInterval(timer);
      }, 20);
    }, PRACTICE_CONTROL);
  }
  expect(await call(page, "(url) => window.__quorvaneLive.open(url)", desktop.practice.site.siteUrl)).toEqual({
    value: null,
  });
  expect(await until("the resume", () => lines("vendor_resume").find((line) => line.includes("step=open")))).toContain(
    "host=",
  );
  const fallback = await until(
    "the fall back to the site",
    () => lines("vendor_resume").find((line) => line.includes("step=fallback")),
    30_000,
  );
  expect(fallback).toContain("cause=expired");
  expect(lines("vendor_resume").filter((line) => line.includes("step=kept"))).toEqual([]);
  await until("the site's first page", () =>
    pages().find((candidate) => candidate.url().startsWith(desktop.practice.site.siteUrl)),
  );
  expect(existsSync(join(dataDir(), "vendor-resume.json"))).toBe(false);
  const told = await until("the expired report", () => queued("evo_session_expired")[0]);
  expect(told.message).toContain("마지막 에볼 화면이 이미 만료 — 사이트 첫 화면으로 돌아감");
});

test("a site page that stays on its check is reported once, its text as the probe masks it", async () => {
  test.setTimeout(180_000);
  await call(page, "() => window.__quorvaneLive.close()", null);
  await until("the vendor window to close", () =>
    pages().some((candidate) => candidate.url().startsWith(desktop.practice.site.siteUrl)) ? undefined : true,
  );
  expect(
    await call(page, "(url) => window.__quorvaneLive.open(url)", `${desktop.practice.site.siteUrl}checking`),
  ).toEqual({ value: null });
  const stuck = await until("the stuck-page report", () => queued("vendor_page_stuck")[0], 120_000);
  expect(stuck.message).toBe("업체 화면이 90초째 그대로");
  // Runs of four or more digits become "#"; the rest is the page's own text, Latin words and all.
  expect(stuck.context).toMatchObject({
    ready: "complete",
    title: "확인 중 (연습)",
    text: "연습용 사이트 · PRACTICE 접속 확인 중입니다. 잠시만 기다려 주세요. 대기 번호 #",
    waitedMs: 90_000,
  });
  expect(lines("vendor_page").filter((line) => line.includes("event=stuck"))).toHaveLength(1);
});
