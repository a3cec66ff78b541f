// The practice site: one loopback HTTPS server that answers for the gaming site, the multiplay game on an
// Evolution sub-domain and the speed game, each by its `.test` name. Its ledgers are read at the loopback address
// itself, which the browser of the product never reaches: only `*.test` names are mapped to this server.
import { readFileSync } from "node:fs";
import type { IncomingMessage, ServerResponse } from "node:http";
import { createServer, request, type Server } from "node:https";
import type { AddressInfo } from "node:net";
import { join } from "node:path";
import type { Duplex } from "node:stream";
import { buildSync } from "esbuild";
import { repositoryRoot } from "../paths";
import { Casino, type Ledger, type Pace, REAL_PACE, type TableSetup } from "./casino";
import { practiceCertificate } from "./certificate";
import { acceptSocket } from "./socket";
import { MULTIPLAY_FRAGMENT, MULTIPLAY_PATH, PRACTICE_HOSTS, SOCKET_PATHS } from "./vocabulary";

export interface VendorHosts {
  evolutionDomains: string[];
  speedHost: string;
  speedGameHosts: string[];
}

export interface SiteOptions {
  practiceDir: string;
  /** 0 picks a free port. */
  port?: number;
  seed?: number;
  /** How many multiplay tables the game shows. */
  tables?: number;
  /** Names of the first multiplay tables in place of the usual ones. */
  tableNames?: readonly string[];
  speedRooms?: number;
  /** How many roulette wheels the multiplay game shows after its baccarat tables. */
  roulette?: number;
  /** The wheels' rows do not say which game they run: only their names tell. */
  unmarkedRoulette?: boolean;
  /** The multiplay tables open their rounds together. */
  inStep?: boolean;
  pace?: Partial<Pace>;
  startBalance?: number;
}

export interface PracticeSite {
  port: number;
  spkiHash: string;
  /** The certificate in PEM form, for clients of the ledger endpoint. */
  certificate: string;
  /** Every host name the server answers for. */
  hosts: string[];
  siteUrl: string;
  gameUrl: string;
  speedUrl: string;
  /** The ledger of one vendor's tables, at the loopback address. */
  ledgerUrl(vendor: "evolution" | "speed"): string;
  evolution: Casino;
  speed: Casino;
  close(): Promise<void>;
}

const EVOLUTION_NAMES = [
  "코리안 스피드 바카라 A",
  "Korean Speed Baccarat B",
  "스피드 바카라 C",
  "Speed Baccarat D",
  "바카라 스퀴즈",
  "Baccarat Practice 6",
  "코리안 스피드 바카라 E",
  "바카라 연습 8",
  "Speed Baccarat F",
  "바카라 연습 10",
];

const readVendorHosts = (): VendorHosts =>
  JSON.parse(readFileSync(join(repositoryRoot(), "resources", "vendor-hosts.json"), "utf8")) as VendorHosts;

function evolutionTables(count: number, names: readonly string[] = []): TableSetup[] {
  return Array.from({ length: count }, (_, index) => ({
    pageId: `tbl${String(index + 1).padStart(2, "0")}`,
    name:
      names[index] ??
      `${EVOLUTION_NAMES[index % EVOLUTION_NAMES.length]}${index >= EVOLUTION_NAMES.length ? ` ${index + 1}` : ""}`,
    min: 10_000,
    max: 5_000_000,
  }));
}

function rouletteTables(count: number, unmarked: boolean): TableSetup[] {
  return Array.from({ length: count }, (_, index) => ({
    pageId: `rou${String(index + 1).padStart(2, "0")}`,
    name: `연습 룰렛 ${index + 1}`,
    min: 1_000,
    max: 1_000_000,
    game: "roulette" as const,
    ...(unmarked && { unmarked }),
  }));
}

function speedTables(count: number): TableSetup[] {
  return Array.from({ length: count }, (_, index) => ({
    pageId: String(index + 1),
    name: `스피드 바카라 ${index + 1}`,
    min: 1_000,
    max: 1_000_000,
  }));
}

function bundle(entry: string): string {
  const { outputFiles } = buildSync({
    entryPoints: [join(repositoryRoot(), "practice", "site", "pages", entry)],
    bundle: true,
    write: false,
    format: "iife",
    target: "es2022",
    charset: "utf8",
    logLevel: "warning",
  });
  return outputFiles[0]?.text ?? "";
}

function page(title: string, script: string | null, body = ""): string {
  return `<!doctype html>
<html lang="ko"><head><meta charset="utf-8"><title>${title} (연습)</title>
<meta name="viewport" content="width=device-width, initial-scale=1">
<link rel="stylesheet" href="/practice-assets/noto-sans-kr.css">
<link rel="stylesheet" href="/practice-assets/practice.css"></head>
<body data-practice="true">${body}${script ? `<script src="${script}"></script>` : ""}</body></html>`;
}

const PRACTICE_STALLED_PATH = "/checking";
const STALLED_BODY =
  '<div class="practice-banner" data-practice="banner">연습용 사이트 · PRACTICE</div><main class="lobby"><p>접속 확인 중입니다. 잠시만 기다려 주세요.</p><p>대기 번호 20261229</p></main>';

function lobby(gameUrl: string, speedUrl: string): string {
  return page(
    "연습 카지노",
    null,
    `<div class="practice-banner" data-practice="banner">연습용 사이트 · PRACTICE — 실제 카지노가 아닙니다. 돈이 오가지 않습니다.</div>
<main class="lobby"><h1>연습 카지노</h1><p>Quorvane 연습용 게임 사이트입니다. 아래에서 연습 테이블로 들어가세요.</p>
<nav><a class="lobby-game" href="${gameUrl}">라이브 카지노 · 멀티플레이 바카라</a>
<a class="lobby-game" href="${speedUrl}">스피드 바카라</a></nav></main>`,
  );
}

/** The interface's own Korean font, served to the practice pages so that they read the same on any machine. */
function koreanFont(): { css: string; folder: string } {
  const packageFolder = join(repositoryRoot(), "node_modules", "@fontsource-variable", "noto-sans-kr");
  const css = readFileSync(join(packageFolder, "index.css"), "utf8").replaceAll(
    "url(./files/",
    "url(/practice-assets/fonts/",
  );
  return { css, folder: join(packageFolder, "files") };
}

function sendFile(response: ServerResponse, path: string, type: string): void {
  try {
    const body = readFileSync(path);
    response.writeHead(200, { "content-type": type, "cache-control": "max-age=3600" });
    response.end(body);
  } catch {
    send(response, 404, "text/plain; charset=utf-8", "Not found on the practice server.");
  }
}

function send(response: ServerResponse, status: number, type: string, body: string): void {
  response.writeHead(status, { "content-type": type, "cache-control": "no-store" });
  response.end(body);
}

function serveSocket(casino: Casino, request: IncomingMessage, stream: Duplex): void {
  const socket = acceptSocket(request, stream);
  if (!socket) return void stream.destroy();
  const history = () => casino.ledger.bets.slice(-50);
  socket.send({
    type: "state",
    serverNow: casino.now(),
    balance: casino.ledger.balance,
    tables: casino.views(),
    history: history(),
  });
  const unsubscribe = casino.subscribe((table) =>
    socket.send({ type: "table", serverNow: casino.now(), balance: casino.ledger.balance, table }),
  );
  socket.onClose(unsubscribe);
  socket.onMessage((message) => {
    if (typeof message !== "object" || message === null) return;
    const fields = message as Record<string, unknown>;
    if (fields.type === "untrusted") return casino.refuseUntrusted(fields.table, fields.target);
    if (fields.type !== "bet") return;
    const reason = casino.bet(fields.table, fields.roundId, fields.spot, fields.amount);
    socket.send({
      type: "bet_result",
      ref: typeof fields.ref === "string" ? fields.ref.slice(0, 64) : null,
      ok: reason === null,
      reason,
      balance: casino.ledger.balance,
      entry: reason === null ? casino.ledger.bets.at(-1) : null,
    });
  });
}

export async function startPracticeSite(options: SiteOptions): Promise<PracticeSite> {
  const vendor = readVendorHosts();
  const evolutionHost = `${PRACTICE_HOSTS.evolutionSubdomain}.${vendor.evolutionDomains[0]}`;
  const speedHosts = [vendor.speedHost, ...vendor.speedGameHosts];
  const hosts = [PRACTICE_HOSTS.site, evolutionHost, ...new Set(speedHosts)];
  const certificate = practiceCertificate(join(options.practiceDir, "site"), hosts);
  const pace = { ...REAL_PACE, ...options.pace };
  const seed = options.seed ?? 1;
  const startBalance = options.startBalance ?? 1_000_000;
  const evolution = new Casino({
    seed,
    tables: [
      ...evolutionTables(options.tables ?? 12, options.tableNames),
      ...rouletteTables(options.roulette ?? 0, options.unmarkedRoulette === true),
    ],
    pace,
    inStep: options.inStep === true,
    startBalance,
    idPrefix: "evo_",
    roundPrefix: "eui_",
  });
  const speed = new Casino({
    seed: seed + 7,
    tables: speedTables(options.speedRooms ?? 3),
    pace,
    startBalance,
    idPrefix: "spd_",
    digitRoundIds: true,
  });
  const scripts = { evolution: bundle("evolution.ts"), speed: bundle("speed.ts") };
  const fonts = koreanFont();
  const styles = readFileSync(join(repositoryRoot(), "practice", "site", "pages", "practice.css"), "utf8");
  const gameUrl = `https://${evolutionHost}${MULTIPLAY_PATH}${MULTIPLAY_FRAGMENT}`;
  const speedUrl = `https://${PRACTICE_HOSTS.speed}/`;

  const server: Server = createServer({ key: certificate.key, cert: certificate.cert }, (request, response) => {
    const host = (request.headers.host ?? "").replace(/:\d+$/, "").toLowerCase();
    const path = new URL(request.url ?? "/", "https://practice").pathname;
    if (path === "/practice-assets/practice.css") return send(response, 200, "text/css; charset=utf-8", styles);
    if (path === "/practice-assets/noto-sans-kr.css") return send(response, 200, "text/css; charset=utf-8", fonts.css);
    const font = /^\/practice-assets\/fonts\/(noto-sans-kr-[a-z0-9-]{1,24}-wght-normal\.woff2)$/.exec(path)?.[1];
    if (font) return sendFile(response, join(fonts.folder, font), "font/woff2");
    if (host === "127.0.0.1" && path.startsWith("/practice/ledger/")) {
      const casino = path.endsWith("/speed") ? speed : path.endsWith("/evolution") ? evolution : null;
      if (casino) {
        const tables = casino
          .views()
          .map((table) => ({ tableId: `${casino.idPrefix}${table.pageId}`, name: table.name }));
        return send(response, 200, "application/json", JSON.stringify({ ...casino.ledger, tables }));
      }
    }
    if (host === PRACTICE_HOSTS.site && path === "/")
      return send(response, 200, "text/html; charset=utf-8", lobby(gameUrl, speedUrl));
    // A site page that never gets past its check, as a site's loading or maintenance screen can.
    if (host === PRACTICE_HOSTS.site && path === PRACTICE_STALLED_PATH)
      return send(response, 200, "text/html; charset=utf-8", page("확인 중", null, STALLED_BODY));
    if (host === evolutionHost) {
      if (path === MULTIPLAY_PATH)
        return send(
          response,
          200,
          "text/html; charset=utf-8",
          page("멀티플레이 바카라", "/frontend/evo/assets/evolution.js"),
        );
      if (path === "/frontend/evo/assets/evolution.js")
        return send(response, 200, "text/javascript; charset=utf-8", scripts.evolution);
    }
    if (speedHosts.includes(host)) {
      if (path === "/" || /^\/room\/\d{1,6}\/?$/.test(path))
        return send(response, 200, "text/html; charset=utf-8", page("스피드 바카라", "/assets/speed.js"));
      if (path === "/assets/speed.js") return send(response, 200, "text/javascript; charset=utf-8", scripts.speed);
    }
    send(response, 404, "text/plain; charset=utf-8", "Not found on the practice server.");
  });
  const upgraded = new Set<Duplex>();
  server.on("upgrade", (request: IncomingMessage, stream: Duplex) => {
    upgraded.add(stream);
    stream.on("close", () => upgraded.delete(stream));
    const host = (request.headers.host ?? "").replace(/:\d+$/, "").toLowerCase();
    const path = new URL(request.url ?? "/", "https://practice").pathname;
    if (host === evolutionHost && path === SOCKET_PATHS.evolution) return serveSocket(evolution, request, stream);
    if (speedHosts.includes(host) && path === SOCKET_PATHS.speed) return serveSocket(speed, request, stream);
    stream.destroy();
  });

  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(options.port ?? 0, "127.0.0.1", resolve);
  });
  evolution.start();
  speed.start();
  const port = (server.address() as AddressInfo).port;
  return {
    port,
    spkiHash: certificate.spkiHash,
    certificate: certificate.cert,
    hosts,
    siteUrl: `https://${PRACTICE_HOSTS.site}/`,
    gameUrl,
    speedUrl,
    ledgerUrl: (which) => `https://127.0.0.1:${port}/practice/ledger/${which}`,
    evolution,
    speed,
    close: () =>
      new Promise((resolve) => {
        evolution.stop();
        speed.stop();
        server.closeAllConnections();
        for (const stream of upgraded) stream.destroy();
        server.close(() => resolve());
      }),
  };
}

export type LedgerReading = Ledger & { tables: { tableId: string; name: string }[] };

/** Reads one vendor's ledger over HTTPS at the loopback address, trusting only the practice certificate. */
export function readLedger(site: PracticeSite, vendor: "evolution" | "speed"): Promise<LedgerReading> {
  return new Promise((resolve, reject) => {
    const outgoing = request(site.ledgerUrl(vendor), { ca: site.certificate }, (response) => {
      const chunks: Buffer[] = [];
      response.on("data", (chunk: Buffer) => chunks.push(chunk));
      response.on("end", () => {
        if (response.statusCode !== 200) return reject(new Error(`ledger answered ${response.statusCode}`));
        resolve(JSON.parse(Buffer.concat(chunks).toString("utf8")) as LedgerReading);
      });
    });
    outgoing.on("error", reject);
    outgoing.end();
  });
}
