// The Windows build under Wine on the practice tables: its browser and its connection host are relays (relay.c) to the
// practice world's Linux programs. Checks that the main window comes up and that a bridge session carries a request to
// the connection host and its reply back. Prints one line per check and ends with code 1 when one fails.
//   node practice.mjs WORK_FOLDER RELAY_EXE
import { spawn } from "node:child_process";
import { copyFileSync, mkdirSync, renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { chromium, type Page } from "@playwright/test";
import { startPractice } from "../../practice/launcher/practice";
import { repositoryRoot } from "../../practice/paths";
import { freePort, waitFor } from "../harness";
import { startBridge } from "./browser_bridge.mjs";

const [work, relay] = process.argv.slice(2) as [string, string];
const root = repositoryRoot();
const windowsPath = (path: string) => `Z:${path.replaceAll("/", "\\")}`;
let failed = 0;
const check = (name: string, passed: boolean) => {
  console.log(`${passed ? "ok" : "FAILED"}: ${name}`);
  if (!passed) failed++;
};

const dataDir = join(work, "practice-data");
mkdirSync(dataDir, { recursive: true });
const resourcesDir = join(root, "build", "windows", "resources");
const debugPort = await freePort();
const practice = await startPractice({ dataDir, resourcesDir, headless: true, debugPort });
const client = join(resourcesDir, "client", "practice-client");
renameSync(join(resourcesDir, "client", "Quorvane.Client.exe"), client);
copyFileSync(relay, join(resourcesDir, "client", "Quorvane.Client.exe"));
copyFileSync(relay, join(work, "practice-browser.exe"));

const relayPort = await freePort();
const bridge = startBridge({
  port: relayPort,
  log: join(work, "practice-bridge.log"),
  // Under Wine the executable does not count as the system's highest user, so the sandbox flag comes from here.
  browser: (args: string[]) => [practice.wrapperPath, process.getuid?.() === 0 ? [...args, "--no-sandbox"] : args],
  client: (args: string[]) => [client, args],
});
const script = [
  `@set "LOCALAPPDATA=${windowsPath(dataDir)}"`,
  `@set "QUORVANE_BROWSER=${windowsPath(join(work, "practice-browser.exe"))}"`,
  `@set QUORVANE_RELAY_PORT=${relayPort}`,
  "@set QUORVANE_NO_KEEPER=1",
  `@"${windowsPath(join(root, "build", "windows", "Quorvane.exe"))}"`,
].join("\r\n");
writeFileSync(join(work, "practice.cmd"), `${script}\r\n`);
const app = spawn("wine", ["cmd", "/d", "/c", windowsPath(join(work, "practice.cmd"))], { stdio: "ignore" });

let page: Page | undefined;
try {
  const browser = await waitFor(
    "the browser's debugging port",
    async () => await chromium.connectOverCDP(`http://127.0.0.1:${debugPort}`).catch(() => undefined),
    60_000,
  );
  page = await waitFor("the main window", () =>
    browser
      .contexts()
      .flatMap((context) => context.pages())
      .find((candidate) => candidate.url().startsWith("http://quorvane.localhost/")),
  );
  check("the main window opens on the practice world", page !== undefined);
  // A fresh page opens a session of its own on a new connection host, on which the request goes.
  await page.reload();
  await page.waitForFunction(() => "__quorvaneBridge" in window, undefined, { timeout: 30_000 });
  const replies = await page.evaluate(async () => {
    const bridge = (window as unknown as { __quorvaneBridge: Record<string, (...args: unknown[]) => unknown> })
      .__quorvaneBridge;
    const chunks: string[] = [];
    bridge.onData?.((chunk: unknown) => chunks.push(String(chunk)));
    bridge.write?.(`${JSON.stringify({ version: 1, id: "wine-1", command: "bridge.status", payload: {} })}\n`);
    for (let i = 0; i < 100 && !chunks.some((chunk) => chunk.includes('"wine-1"')); i++) {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    return chunks;
  });
  const reply = replies.find((chunk) => chunk.includes('"id":"wine-1"')) ?? "";
  check("the connection host answers a request through the bridge", reply.includes('"ok":true'));
  await page.screenshot({ path: join(work, "practice-connection-code.png") });

  // Signing in with the practice connection code leaves the code screen for the dashboard.
  await page.getByPlaceholder("connect_", { exact: false }).fill(practice.connectionCode);
  await page.getByRole("button", { name: "연결 및 시작" }).click();
  const signedIn = await page
    .getByRole("button", { name: "연결 및 시작" })
    .waitFor({ state: "detached", timeout: 30_000 })
    .then(() => true)
    .catch(() => false);
  check("the practice connection code signs in", signedIn);
  await page.screenshot({ path: join(work, "practice-dashboard.png") });
} catch (error) {
  check(`the practice run: ${String(error).split("\n")[0]}`, false);
} finally {
  app.kill();
  bridge.close();
  await practice.close();
}
process.exit(failed === 0 ? 0 : 1);
