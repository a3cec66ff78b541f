// What the scenarios do through the interface's own screens: its settings panel and the vendor window it opens.
import { expect, type Frame, type Page } from "@playwright/test";
import { until } from "./desktop";

const byId = (page: Page, id: string) => page.locator(`[data-testid="${id}"]`);

/** Opens the settings panel of the screen whose root is `shell` at `tab`, unless it is open already. */
export async function openSettings(page: Page, tab: string, shell = "dashboard-shell"): Promise<void> {
  if ((await byId(page, shell).getAttribute("data-settings")) !== "open") await byId(page, "settings-gear").click();
  await byId(page, `settings-tab-${tab}`).click();
}

/**
 * Waits out the last seconds of the server's accounting day, which ends at midnight at UTC+09:00: an arming in them
 * is refused as it should be, as the day it would be counted against is over, and a scenario is not about that.
 */
export async function clearOfDayEnd(): Promise<void> {
  const DAY_MS = 86_400_000;
  const left = DAY_MS - ((Date.now() + 9 * 3_600_000) % DAY_MS);
  if (left < 30_000) await new Promise((done) => setTimeout(done, left + 2_000));
}

export async function closeSettings(page: Page, shell = "dashboard-shell"): Promise<void> {
  if ((await byId(page, shell).getAttribute("data-settings")) === "open") await byId(page, "settings-gear").click();
}

/** Opens the vendor window on `url` from the connection tab, waits for the cards of its `tables` and closes the panel. */
export async function openVendor(page: Page, url: string, tables: number): Promise<void> {
  await openSettings(page, "connect");
  await byId(page, "live-vendor-url").fill(url);
  await byId(page, "live-vendor-open").click();
  await expect(page.locator('[data-testid^="table-card-"]')).toHaveCount(tables, { timeout: 30_000 });
  await closeSettings(page);
}

/** Signs in on the connect screen with `code` and waits for the dashboard. */
export async function signIn(page: Page, code: string): Promise<void> {
  await byId(page, "connect-code").fill(code);
  await byId(page, "connect-submit").click();
  await expect(byId(page, "dashboard-shell")).toBeVisible({ timeout: 20_000 });
}

/** Writes a new pattern of `lines` in the open patterns tab and saves it. */
export async function createPattern(page: Page, lines: string): Promise<void> {
  await byId(page, "patterns-create").click();
  await byId(page, "pattern-text").fill(lines);
  await byId(page, "pattern-save").click();
}

/** The practice multiplay page among `pages` hands the program page events, as the game page's own scripts do. */
export async function vendorPublishes(pages: () => Page[], events: object[]): Promise<void> {
  const { page } = await multiplayPage(pages);
  await page.evaluate(async (batch) => {
    const host = (window as unknown as { __quorvaneHost: { invoke(name: string, args: object): Promise<unknown> } })
      .__quorvaneHost;
    await host.invoke("live_publish", { events: batch });
  }, events);
}

/** The practice multiplay page among `pages` and the sidebar frame that holds its room list, once both are there. */
export async function multiplayPage(pages: () => Page[]): Promise<{ page: Page; frame: Frame }> {
  return await until(
    "the practice multiplay page",
    () => {
      const opened = pages().find((candidate) => candidate.url().includes("/frontend/evo/"));
      const sidebar = opened?.frames().find((candidate) => candidate.url().includes("mwLayout=sidebar"));
      return opened && sidebar ? { page: opened, frame: sidebar } : undefined;
    },
    30_000,
  );
}

/**
 * Waits until the program has set up the multiplay page's rooms, which it does once the page has opened, and has
 * walked the room list after that; an order waits for neither.
 */
export async function roomsSettled(hostLog: () => string[]): Promise<void> {
  const ready = await until(
    "the room settings",
    () => {
      const index = hostLog().findIndex((line) => line.includes("event=room_settings phase=ready"));
      return index >= 0 ? index : undefined;
    },
    60_000,
  );
  await until(
    "the walk of the room list after them",
    () =>
      hostLog()
        .slice(ready)
        .some((line) => line.includes("event=evolution_sweep"))
        ? true
        : undefined,
    30_000,
  );
}
