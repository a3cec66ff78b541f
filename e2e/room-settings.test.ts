// The room settings of the practice multiplay page driven by native clicks in the real program: the drawer is opened,
// the table families switched so that only the speed-baccarat ones show, the video quality set by hand to the best
// height, and the drawer closed again; the page shows "방 설정 중" meanwhile. A drive that the operator's own click
// meets gives way at once and leaves the drawer to the operator.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { expect, type Frame, type Page, test } from "@playwright/test";
import type { PracticeControl } from "../practice/site/vocabulary";
import { PRACTICE_CONTROL } from "../practice/site/vocabulary";
import { type Desktop, pause, startDesktop, until } from "./desktop";
import { multiplayPage } from "./screens";
import { prepare } from "./transports";

test.describe.configure({ mode: "serial" });

const WANTED = {
  families: [
    { name: "바카라", on: false },
    { name: "스피드 바카라", on: true },
    { name: "코리안 스피드 바카라", on: true },
    { name: "라이트닝 바카라", on: false },
    { name: "노 커미션 바카라", on: false },
  ],
  quality: 720,
};
const shots = join(import.meta.dirname, "..", "build", "screenshots");

let desktop: Desktop;
let vendor: Page;
let frame: Frame;

const settings = () =>
  frame.evaluate((name) => (window as unknown as Record<string, PracticeControl>)[name]?.settings(), PRACTICE_CONTROL);
const drawerOpen = () =>
  frame.evaluate(() => (document.querySelector('[data-role="menu-container"]')?.textContent ?? "").trim() !== "");
const label = () =>
  vendor.evaluate(() => {
    const host = document.querySelector('[data-quorvane="room-settings"]') as HTMLElement | null;
    return host?.isConnected ? host.title : null;
  });
const settingsLines = () => desktop.hostLog().filter((line) => line.includes("event=room_settings"));

async function findVendor(): Promise<void> {
  ({ page: vendor, frame } = await multiplayPage(() =>
    desktop.browser.contexts().flatMap((context) => context.pages()),
  ));
  await frame.waitForFunction((name) => name in window, PRACTICE_CONTROL);
}

test.beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
  desktop = await startDesktop({ tables: 8, seed: 5 });
  await prepare(desktop.page);
  await desktop.page.evaluate(
    (url) =>
      (window as unknown as { __quorvaneLive: { open(url: string): Promise<unknown> } }).__quorvaneLive.open(url),
    desktop.practice.site.gameUrl,
  );
  await findVendor();
});

test.afterAll(async () => {
  await desktop?.close();
});

test("the drawer is driven to the wanted families and quality, and closed again", async () => {
  let shotTaken = false;
  await until(
    "the wanted room settings",
    async () => {
      const onSettings = await frame.evaluate(
        () => document.querySelector('[data-role="menu-screen-settings"]') !== null,
      );
      if (!shotTaken && onSettings && (await label())) {
        shotTaken = true;
        await vendor.screenshot({ path: join(shots, "room-settings-preparing.png") });
      }
      const now = await settings();
      return JSON.stringify(now) === JSON.stringify(WANTED) && !(await drawerOpen()) ? now : undefined;
    },
    60_000,
  );
  const done = await until("the run's last line", () => settingsLines().find((line) => line.includes("phase=ready")));
  expect(done).toContain("menuClosed=true");
  expect(done).toContain("qualityFrom=auto quality=720");
  expect(done).toMatch(/changed=3 total=5 enabled=2 desired=2 remaining=0 unknown=0/);
  expect(settingsLines().some((line) => line.includes("phase=start") && line.includes("attempt=1"))).toBe(true);
  expect(shotTaken).toBe(true);
  // The browser's processes were raised, and the line says how many truly were.
  expect(desktop.hostLog().find((line) => line.includes("event=performance scope=webview"))).toMatch(
    /priority=high processes=\d+ applied=\d+ qos=0/,
  );
  // Every reading of the drawer was understood.
  expect(desktop.hostLog().filter((line) => line.includes("flow=room_settings"))).toEqual([]);
  // The label goes once the run has ended.
  await until("the label to go", async () => ((await label()) === null ? true : undefined));
  // A settled page is left alone: no second run for the same page.
  await pause(6_000);
  expect(settingsLines().filter((line) => line.includes("phase=start"))).toHaveLength(1);
});

test("a drive gives way to the operator's own click and leaves the drawer to them", async () => {
  await frame.evaluate(
    (name) => (window as unknown as Record<string, PracticeControl>)[name]?.resetSettings(),
    PRACTICE_CONTROL,
  );
  const before = settingsLines().length;
  // A new document of the page is a new page state, which is driven anew.
  await vendor.reload();
  await findVendor();
  await until("the new run to open the drawer", () => drawerOpen().then((open) => (open ? true : undefined)), 40_000);
  await frame.click(".toolbar .title");
  const given = await until("the run to give way", () =>
    settingsLines()
      .slice(before)
      .find((line) => line.includes("phase=interrupted")),
  );
  expect(given).toContain("reason=user_input");
  await vendor.screenshot({ path: join(shots, "room-settings-drawer.png") });
  const left = await settings();
  expect(JSON.stringify(left)).not.toBe(JSON.stringify(WANTED));
  await pause(8_000);
  expect(await settings()).toEqual(left);
  expect(
    settingsLines()
      .slice(before)
      .filter((line) => line.includes("phase=start")),
  ).toHaveLength(1);
});

test("a status that says the settings failed shows its label", async () => {
  await vendor.evaluate(() => {
    (window as unknown as Record<string, unknown>).__quorvaneEvolutionSettingsStatus = {
      phase: "failed",
      reason: "timeout",
      attempt: 3,
    };
  });
  const shown = await until("the failure label", () => label().then((title) => title ?? undefined));
  expect(shown).toBe('room-settings {"phase":"failed","reason":"timeout","attempt":3}');
  await vendor.screenshot({ path: join(shots, "room-settings-failed.png") });
});

test("the vendor's session-expired screen reaches the upkeep status and is told once", async () => {
  test.setTimeout(90_000);
  await frame.evaluate(
    (name) => (window as unknown as Record<string, PracticeControl>)[name]?.expire(true),
    PRACTICE_CONTROL,
  );
  await vendor.screenshot({ path: join(shots, "session-expired.png") });
  const told = await until(
    "the expired alert",
    () => desktop.hostLog().find((line) => line.includes("event=evolution_upkeep tell=evo_session_expired")),
    60_000,
  );
  expect(told).toContain("expired=true");
  expect(told).toContain("gate=not_ready");
  await pause(35_000);
  expect(desktop.hostLog().filter((line) => line.includes("tell=evo_session_expired"))).toHaveLength(1);
});
