import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { expect, test } from "@playwright/test";
import type {} from "../web/src/client/host";
import { executable, invoke, Session, waitFor } from "./harness";

let session: Session;

test.beforeEach(() => {
  session = new Session();
});

test.afterEach(async () => {
  await session.stop();
});

// An end by signal N reads as 0xC000F000 + N, which lies among the crashes.
const segfaultCode = "0xC000F00B";

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

const closeMainWindow = (page: import("@playwright/test").Page) =>
  page.evaluate(() => window.__quorvaneHost?.window.close()).catch(() => undefined);

/** A shell script in place of a program, executable. */
function script(path: string, body: string): string {
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, `#!/bin/sh\n${body}`);
  chmodSync(path, 0o755);
  return path;
}

function pidIn(line: string): number {
  return Number(/ appPid=(\d+)/.exec(line)?.[1]);
}

function queuedKinds(): string[] {
  const path = join(session.dataDir, "reports", "pending.jsonl");
  if (!existsSync(path)) return [];
  return readFileSync(path, "utf8")
    .split("\n")
    .filter(Boolean)
    .map((line) => JSON.parse(line).appErrorKind);
}

test("a crashed application is started again and handed to its new keeper; a killed one is not", async () => {
  test.setTimeout(120_000);
  session.keeper = true;
  await session.start();
  const first = session.host?.pid ?? 0;
  await session.waitForEvent("keeper", "result=spawned");

  process.kill(first, "SIGSEGV");
  expect((await session.hostEnded()).signal).toBe("SIGSEGV");
  await session.waitForEvent("keeper", `result=app_crashed appPid=${first} exitCode=${segfaultCode}`);
  await session.waitForEvent("keeper", "result=restart_wait attempt=1 waitS=15");
  const restarted = await session.waitForEvent("keeper", "result=restarted", 45_000);
  expect(restarted).toMatch(/^keeper result=restarted attempt=1 appPid=\d+ handedOff=true aliveMs=\d+$/);
  // The new application runs in full, with a keeper of its own that watches it.
  await session.connect();
  const second = pidIn(restarted);
  await waitFor("the new keeper's marker", () =>
    existsSync(join(session.dataDir, "keeper", `watching-${second}`)) ? true : undefined,
  );
  expect(queuedKinds()).toContain("webview_crashed");
  const restarts = JSON.parse(readFileSync(join(session.dataDir, "keeper-restarts.json"), "utf8"));
  expect(restarts).toHaveLength(1);

  // A kill leaves no exit note: an ordinary close, which nobody undoes.
  session.killOwn(second);
  await session.waitForEvent("keeper", `result=app_closed appPid=${second} exitCode=0x00000000`);
  await sleep(2_000);
  expect(session.logEvents("keeper").filter((line) => line.includes("result=restart_wait"))).toHaveLength(1);
  expect(session.logEvents("keeper").filter((line) => line.includes("result=spawned"))).toHaveLength(2);
});

test("an application that closes in the ordinary way is not started again", async () => {
  session.keeper = true;
  const page = await session.start();
  const pid = session.host?.pid ?? 0;
  await session.waitForEvent("keeper", "result=spawned");
  await closeMainWindow(page);
  expect((await session.hostEnded()).code).toBe(0);
  await session.waitForEvent("keeper", `result=app_closed appPid=${pid} exitCode=0x00000000`);
  expect(existsSync(join(session.dataDir, "keeper", `watching-${pid}`))).toBe(false);
});

for (const { installer, code, result } of [
  { installer: "a good installer", code: 0, result: "installed" },
  { installer: "a failing installer", code: 3, result: "install_failed" },
]) {
  test(`${installer} runs once the application has ended, and the application comes back`, async () => {
    test.setTimeout(90_000);
    const updates = join(session.localAppData, "Quorvane", "Desktop", "updates");
    const path = script(
      join(updates, "Quorvane-Windows-9.0.0-https-setup.exe"),
      `echo "$@" >> "$(dirname "$0")/installer-ran"\nexit ${code}\n`,
    );
    const page = await session.start();
    const first = session.host?.pid ?? 0;
    // The application ends right after its answer, which may not reach the page before the window goes.
    const answer = await page.evaluate(invoke("desktop_apply_update", { path, via: "user" })).catch(() => "closed");
    expect([{ value: null }, "closed"]).toContainEqual(answer);
    expect((await session.hostEnded()).code).toBe(0);

    const relaunched = await session.waitForEvent("update_runner", "result=relaunched", 30_000);
    expect(readFileSync(join(updates, "installer-ran"), "utf8")).toBe("/S\n");
    const runner = session.logEvents("update_runner").map((line) => line.replace(/(waitMs|installMs)=\d+/, "$1=N"));
    expect(runner).toEqual([
      `update_runner result=started appPid=${first} to=9.0.0 staged=true`,
      "update_runner result=app_exited waitMs=N",
      `update_runner result=${result} exitCode=${code} installMs=N windowClosed=false`,
      relaunched,
    ]);
    expect(session.logEvents("update_apply")).toEqual([
      "update_apply name=Quorvane-Windows-9.0.0-https-setup.exe result=accepted via=user",
      expect.stringMatching(
        /^update_apply name=Quorvane-Windows-9\.0\.0-https-setup\.exe result=runner runnerPid=\d+ marked=true$/,
      ),
    ]);

    // The started program settles the outcome before its window opens, and runs.
    const outcome = await session.waitForEvent("update_outcome", "from=");
    expect(outcome).toContain(`to=9.0.0 exitCode=${code} via=user runner=keeper phase=done windowClosed=false`);
    await session.connect();
    expect(pidIn(relaunched)).not.toBe(first);
    for (const name of ["applied.json", "apply-stage.json", "apply-result.txt"]) {
      expect(existsSync(join(updates, name))).toBe(false);
    }
    await waitFor("the window marker's removal", () =>
      existsSync(join(updates, "update-window.done")) ? undefined : true,
    );
    // The same version came back, so the update counts as failed whatever the installer said.
    await waitFor("the update report", () => (queuedKinds().includes("update_failed") ? true : undefined));
  });
}

test("an installer from anywhere but the updates folder never runs", async () => {
  const ran = join(session.folder, "ran");
  mkdirSync(join(session.localAppData, "Quorvane", "Desktop", "updates"), { recursive: true });
  // The folder names alone do not make an updates folder: it must lie under the local application data folder.
  const lookalike = script(
    join(session.folder, "elsewhere", "Quorvane", "Desktop", "updates", "Quorvane-Windows-9.0.0-https-setup.exe"),
    `touch "${ran}"\n`,
  );
  const loose = script(join(session.folder, "setup.exe"), `touch "${ran}"\n`);

  const page = await session.start();
  for (const path of [lookalike, loose]) {
    expect(await page.evaluate(invoke("desktop_apply_update", { path }))).toEqual({ error: "update_rejected_path" });
  }
  const refused = await session.run([
    "--quorvane-update",
    String(session.host?.pid),
    executable,
    session.dataDir,
    loose,
  ]);
  expect(refused.code).toBe(2);

  await sleep(1_500);
  expect(existsSync(ran)).toBe(false);
  expect(session.host?.exitCode).toBeNull();
  expect(session.logEvents("update_runner")).toEqual([]);
  expect(session.logEvents("update_apply").map((line) => line.split(" ").slice(1, 3).join(" "))).toEqual([
    "name=Quorvane-Windows-9.0.0-https-setup.exe result=outside_updates_folder",
    "name=setup.exe result=outside_updates_folder",
  ]);
});
