import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { expect, test } from "@playwright/test";
import type {} from "../web/src/client/host";
import { startDesktop } from "./desktop";
import { entryPage, invoke, Session, waitFor } from "./harness";

let session: Session;

test.beforeEach(() => {
  session = new Session();
});

test.afterEach(async () => {
  await session.stop();
});

test("the entry page is served from the executable under its policy", async () => {
  const page = await session.start();
  expect(page.url()).toBe(entryPage);
  await expect(page).toHaveTitle("Quorvane");
  await expect(page.locator("#root")).not.toBeEmpty();

  const response = await page.reload();
  const policy = response?.headers()["content-security-policy"] ?? "";
  expect(policy).toMatch(/^default-src 'self'; script-src 'self'( 'sha256-[A-Za-z0-9+/]{43}=')+; style-src/);
  expect(policy).toContain("connect-src 'none'");
  expect(policy).toContain("frame-src 'none'");
  expect(response?.headers()["content-type"]).toBe("text/html; charset=utf-8");
  // The policy is in force: an inline script does not run.
  const inline = await page.evaluate(async () => {
    const refused = new Promise((done) => document.addEventListener("securitypolicyviolation", done, { once: true }));
    const script = document.createElement("script");
    script.textContent = "globalThis.inlineRan = true";
    document.head.append(script);
    await refused;
    return "inlineRan" in globalThis;
  });
  expect(inline).toBe(false);
});

test("a live engine that cannot load leaves the connect screen working and shows a failed screen once signed in", async () => {
  const desktop = await startDesktop();
  try {
    const page = desktop.page;
    const network = await page.context().newCDPSession(page);
    await network.send("Network.enable");
    await network.send("Network.setBlockedURLs", { urls: ["*/assets/liveEngine-*"] });
    await page.reload();
    const byId = (id: string) => page.locator(`[data-testid="${id}"]`);
    await byId("connect-code").fill(desktop.practice.connectionCode);
    await byId("connect-submit").click();
    await expect(page.getByRole("heading", { name: "화면에 문제가 생겼습니다." })).toBeVisible({ timeout: 20_000 });
    // After its one automatic retry the screen stays down with its reopen button, never a blank page.
    await expect(page.getByRole("button", { name: "다시 열기" })).toBeVisible({ timeout: 10_000 });
    // The failed screen fills the window and no more: its padding stays inside, so it has no scroll bar.
    expect(await page.evaluate(() => document.documentElement.scrollHeight <= window.innerHeight)).toBe(true);
    await page.screenshot({ path: test.info().outputPath("failed-screen.png") });
    const queue = join(desktop.dataDir, "Quorvane", "Desktop", "reports", "pending.jsonl");
    await waitFor("the boot failure in the report queue", () =>
      existsSync(queue) && readFileSync(queue, "utf8").includes("live_engine") ? true : undefined,
    );
  } finally {
    await desktop.close();
  }
});

test("a second start activates the first and exits 0", async () => {
  const page = await session.start();
  // Minimised just before, as an operator does who then starts the program again from its icon.
  const browser = await page.context().newCDPSession(page);
  const { windowId } = (await browser.send("Browser.getWindowForTarget")) as { windowId: number };
  const windowState = async () =>
    ((await browser.send("Browser.getWindowBounds", { windowId })) as { bounds: { windowState: string } }).bounds
      .windowState;
  await browser.send("Browser.setWindowBounds", { windowId, bounds: { windowState: "minimized" } });
  expect(await windowState()).toBe("minimized");

  const second = await session.run([]);
  expect(second.code).toBe(0);
  await waitFor("the activation", () => (session.hostLog().includes(" event=activate\r\n") ? true : undefined));
  await waitFor("the main window back from its minimised state", async () =>
    (await windowState()) === "normal" ? true : undefined,
  );
  expect(session.host?.exitCode).toBeNull();
});

test("closing the main window tells the live channel once that it closed, and reports no failure for it", async () => {
  const page = await session.start();
  const heard: { state?: string; reason?: string }[] = [];
  page.on("console", (message) => {
    if (message.text().startsWith("live-state ")) heard.push(JSON.parse(message.text().slice(11)));
  });
  await page.waitForFunction(() => "__quorvaneLive" in window);
  await page.evaluate(async () => {
    const live = (
      window as unknown as {
        __quorvaneLive: {
          onMessage(listener: (message: unknown) => void): () => void;
          open(url: string): Promise<void>;
        };
      }
    ).__quorvaneLive;
    live.onMessage((message) => {
      const { type, state, reason } = message as { type: string; state?: string; reason?: string };
      if (type === "state") console.log(`live-state ${JSON.stringify({ state, reason })}`);
    });
    await live.open("https://vendor.test/");
  });
  await waitFor("the vendor window open", () => (heard.some((message) => message.state === "open") ? true : undefined));

  // The interface's own close button, as an operator presses it.
  await page.evaluate(() => window.__quorvaneHost?.window.close()).catch(() => undefined);
  const end = await session.hostEnded();
  expect(end.code).toBe(0);
  expect(heard.filter((message) => message.state === "closed")).toEqual([
    { state: "closed", reason: "parent_shutdown" },
  ]);
  expect(session.hostLog()).not.toContain("flow=live_sink");
  const queue = join(session.dataDir, "reports", "pending.jsonl");
  expect(existsSync(queue) ? readFileSync(queue, "utf8") : "").not.toContain("live_sink");
});

test("a refused argument exits 70", async () => {
  const refused = await session.run(["--quorvane-KEEPER"]);
  expect(refused.code).toBe(70);
  expect(refused.stderr).toBe("Quorvane could not start. Check the packaged configuration and runtime.\n");
  expect(session.hostLog()).toBe("");
});

test("a missing browser or a bad configuration ends the start with a clear line and nothing left running", async () => {
  const missing = await session.run([], 15_000, { QUORVANE_BROWSER: "/nonexistent/chromium" });
  expect(missing.code).toBe(70);
  // The console gets the one fixed line; the cause goes to the event log and the report.
  expect(missing.stderr).toBe("Quorvane could not start. Check the packaged configuration and runtime.\n");
  expect(session.hostLog()).toContain("event=host_failure");
  expect(session.hostLog()).toContain("QUORVANE_BROWSER");

  const broken = session.copyWithConfig('{"serverOrigin":"http://server.test","allowLocalHttp":false}');
  const failed = await session.run([], 15_000, { QUORVANE_BROWSER: "/bin/true" }, broken);
  expect(failed.code).toBe(101);
  expect(failed.stderr).toContain("Failed to setup app: error encountered during setup hook: ");
  expect(failed.stderr).toContain("Desktop server configuration is invalid.");
  expect(session.browserProcesses()).toEqual([]);
});

test("other origins, frames and forged payloads can call nothing they are not granted", async () => {
  const page = await session.start();
  expect(await page.evaluate(invoke("desktop_set_identity", { username: "operator" }))).toEqual({ value: null });
  // Commands of the vendor window, whatever the payload claims about its caller.
  for (const command of ["live_publish", "demo_native_action", "demo_native_stop", "no_such_command"]) {
    const forged = { window: "live-vendor", origin: "https://table.evo-games.test", events: [] };
    expect(await page.evaluate(invoke(command, forged))).toEqual({ error: "command_not_allowed" });
  }

  // The main window stays on its page and opens no other.
  await page.evaluate(() => {
    window.open("https://casino.test/", "_blank");
    location.href = "https://casino.test/";
  });
  await page.waitForTimeout(1_000);
  expect(page.url()).toBe(entryPage);
  expect(page.context().pages()).toHaveLength(1);

  // A frame cannot load, so it has nothing to call with.
  const framed = await page.evaluate(async () => {
    const frame = document.createElement("iframe");
    frame.src = "/index.html";
    document.body.append(frame);
    await new Promise((done) => setTimeout(done, 1_000));
    try {
      return typeof (frame.contentWindow as unknown as { __quorvaneHost?: unknown }).__quorvaneHost;
    } catch {
      return "cross-origin";
    }
  });
  expect(framed).not.toBe("object");

  // A page that the program did not open is closed, or at least has no host to call with.
  const stranger = await page.context().newPage();
  const host = await stranger
    .goto("about:blank")
    .then(() => stranger.evaluate(() => typeof (globalThis as { __quorvaneHost?: unknown }).__quorvaneHost))
    .catch(() => "closed");
  expect(["closed", "undefined"]).toContain(host);
  expect(await page.evaluate(invoke("desktop_set_identity", {}))).toEqual({ value: null });
});

test("closing the window leaves no browser process", async () => {
  const page = await session.start();
  expect(session.browserProcesses().length).toBeGreaterThan(0);
  await page.evaluate(() => window.__quorvaneHost?.window.close()).catch(() => undefined);
  const end = await session.hostEnded();
  expect(end.code).toBe(0);
  await waitFor("the browser's end", () => (session.browserProcesses().length === 0 ? true : undefined));
});

test("killing the host leaves no browser process", async () => {
  await session.start();
  session.host?.kill("SIGKILL");
  const end = await session.hostEnded();
  expect(end.signal).toBe("SIGKILL");
  await waitFor("the browser's end", () => (session.browserProcesses().length === 0 ? true : undefined));
});
