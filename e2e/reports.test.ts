import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer as createPlainServer, type IncomingMessage, type ServerResponse } from "node:http";
import { createServer as createTlsServer } from "node:https";
import type { Server } from "node:net";
import { join } from "node:path";
import { expect, type Page, test } from "@playwright/test";
import { practiceCertificate } from "../practice/site/certificate";
import type {} from "../web/src/client/host";
import { freePort, invoke, Session, waitFor } from "./harness";

let session: Session;
let server: Server | undefined;

test.beforeEach(() => {
  session = new Session();
});

test.afterEach(async () => {
  await session.stop();
  await new Promise((done) => (server ? server.close(done) : done(undefined)));
  server = undefined;
});

interface Received {
  method: string;
  path: string;
  headers: IncomingMessage["headers"];
  body: string;
}

type Answer = (request: Received) => { status: number; body?: unknown };

/** Keeps every request it gets and answers each as `answer` says. */
function recording(answer: Answer, received: Received[]) {
  return (request: IncomingMessage, response: ServerResponse) => {
    let body = "";
    request.on("data", (chunk: Buffer) => {
      body += chunk.toString();
    });
    request.on("end", () => {
      const seen = { method: request.method ?? "", path: request.url ?? "", headers: request.headers, body };
      received.push(seen);
      const { status, body: reply } = answer(seen);
      response.writeHead(status, { "content-type": "application/json" }).end(JSON.stringify(reply ?? {}));
    });
  };
}

async function listen(made: Server, port: number): Promise<Server> {
  await new Promise<void>((done) => made.listen(port, "127.0.0.1", done));
  server = made;
  return made;
}

/** A copy of the program whose server is `origin`. */
const programFor = (origin: string) =>
  session.copyWithConfig(
    JSON.stringify({
      serverOrigin: origin,
      allowLocalHttp: origin.startsWith("http:"),
      deviceName: "Quorvane Desktop",
      stateNamespace: "Quorvane/Desktop",
    }),
  );

const closeMainWindow = async (page: Page) => {
  await page.evaluate(() => window.__quorvaneHost?.window.close()).catch(() => undefined);
  await session.hostEnded();
};

/** The queued reports of an inner kind. */
const queuedOf = (kind: string): { count: number }[] =>
  queueText()
    .split("\n")
    .filter(Boolean)
    .map((line) => JSON.parse(line))
    .filter((report) => report.appErrorKind === kind);

const queueText = () => {
  const path = join(session.dataDir, "reports", "pending.jsonl");
  return existsSync(path) ? readFileSync(path, "utf8") : "";
};

// What the interface hands over while it cannot reach the server, with the kinds of secret a report can catch.
const password = "hunter2-never-logged";
const token = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJvcGVyYXRvciJ9.c2lnbmF0dXJlLW9mLXRoZS10b2tlbg";
const entry = {
  kind: "ui_crash",
  message: `login failed password=${password} with ${token}`,
  count: 2,
  id: "e2e-offline-report-1",
  context: { apiToken: "tok-0123456789", page: "connect", detail: `Authorization: Bearer ${token}` },
};
const secrets = [password, token, "tok-0123456789"];

test("a report queued while the server is down survives a restart and reaches it once, without its secrets", async () => {
  test.setTimeout(120_000);
  const port = await freePort();
  const program = programFor(`http://127.0.0.1:${port}`);

  let page = await session.start(program);
  const identity = { username: "operator-7", deviceId: "device-7" };
  expect(await page.evaluate(invoke("desktop_set_identity", identity))).toEqual({ value: null });
  expect(await page.evaluate(invoke("desktop_report_offline", { entries: [entry] }))).toEqual({ value: 1 });
  expect(await page.evaluate(invoke("desktop_report_offline", { entries: [entry] }))).toEqual({ value: 1 });
  // The second is the same report again: taken, and not queued twice.
  expect(session.logEvents("offline_queued")).toContain("offline_queued accepted=1 dropped=0 queued=-");
  // Nobody answers: the report stays.
  await session.waitForEvent("report_kept", "status=failed", 30_000);
  await closeMainWindow(page);
  expect(queuedOf("ui_crash").map((report) => report.count)).toEqual([2]);

  const received: Received[] = [];
  await listen(createPlainServer(recording(() => ({ status: 200 }), received)), port);
  page = await session.start(program);
  await session.waitForEvent("report_sent", "status=200 kind=app_error:ui_crash count=2 left=", 30_000);

  const uploads = received.filter((request) => JSON.parse(request.body).appErrorKind === "ui_crash");
  expect(uploads).toHaveLength(1);
  const [upload] = uploads;
  expect(upload?.method).toBe("POST");
  expect(upload?.path).toBe("/api/client/host-reports");
  expect(upload?.headers["content-type"]).toBe("application/json");
  const body = JSON.parse(upload?.body ?? "{}");
  expect(body).toMatchObject({
    kind: "app_error",
    appErrorKind: "ui_crash",
    count: 2,
    message: "login failed password=[redacted] with [redacted]",
    context: { detail: "Authorization: [redacted]", page: "connect" },
    lastUser: "operator-7",
    lastDeviceId: "device-7",
  });
  expect(body.installId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  expect(Object.keys(body.context)).not.toContain("apiToken");
  expect(queuedOf("ui_crash")).toEqual([]);
  for (const secret of secrets) {
    for (const request of received) expect(request.body).not.toContain(secret);
    expect(session.hostLog()).not.toContain(secret);
  }
});

test("a server whose certificate nobody trusts gets no report", async () => {
  test.setTimeout(60_000);
  const port = await freePort();
  const certificate = practiceCertificate(join(session.folder, "certificate"), ["server.quorvane.test"]);
  const received: Received[] = [];
  let handshakes = 0;
  const tls = createTlsServer(
    { key: certificate.key, cert: certificate.cert },
    recording(() => ({ status: 200 }), received),
  );
  tls.on("tlsClientError", () => {
    handshakes += 1;
  });
  await listen(tls, port);

  const page = await session.start(programFor(`https://127.0.0.1:${port}`));
  expect(await page.evaluate(invoke("desktop_report_offline", { entries: [entry] }))).toEqual({ value: 1 });
  // The kept line names whichever report of the cycle failed first; what counts is that none reached the server.
  await session.waitForEvent("report_kept", "status=failed", 30_000);
  // The server hears of the refused handshake once the program has let the connection go, which may come after the
  // program's line.
  await waitFor("the refused handshake at the server", () => (handshakes > 0 ? true : undefined));
  expect(received).toEqual([]);
  expect(queueText()).toContain('"appErrorKind":"ui_crash"');
  for (const secret of secrets) expect(queueText()).not.toContain(secret);
});

test("the download page is the installer address the server names, opened in the operator's browser", async () => {
  const port = await freePort();
  const received: Received[] = [];
  let listed: unknown = { url: "/downloads/windows/Quorvane-Windows-0.21.3-https-setup.exe" };
  await listen(createPlainServer(recording(() => ({ status: 200, body: listed }), received)), port);
  // The system's opener, in a form that only notes what it was asked to open.
  const opened = join(session.folder, "opened");
  const bin = join(session.folder, "bin");
  mkdirSync(bin);
  writeFileSync(join(bin, "xdg-open"), `#!/bin/sh\necho "$@" >> "${opened}"\n`);
  chmodSync(join(bin, "xdg-open"), 0o755);

  const page = await session.start(programFor(`http://127.0.0.1:${port}`), { PATH: `${bin}:${process.env.PATH}` });
  expect(await page.evaluate(invoke("desktop_open_download_page"))).toEqual({ value: null });
  await waitFor("the opener", () => (existsSync(opened) ? true : undefined));
  expect(readFileSync(opened, "utf8")).toBe(
    `http://127.0.0.1:${port}/downloads/windows/Quorvane-Windows-0.21.3-https-setup.exe\n`,
  );

  // An address on another host is never opened.
  listed = { url: "https://elsewhere.test/downloads/windows/Quorvane-Windows-0.21.3-https-setup.exe" };
  expect(await page.evaluate(invoke("desktop_open_download_page"))).toEqual({ error: "download_unavailable" });
  expect(received.map((request) => `${request.method} ${request.path}`)).toEqual([
    "GET /api/downloads/windows",
    "GET /api/downloads/windows",
  ]);
  expect(readFileSync(opened, "utf8").split("\n").filter(Boolean)).toHaveLength(1);
  expect(session.logEvents("download_page")).toEqual([
    "download_page result=opened",
    "download_page result=download_unavailable",
  ]);
  await waitFor("the failure line", () =>
    session.logEvents("host_failure").find((line) => line.includes("flow=download stage=target reason=path")),
  );
});
