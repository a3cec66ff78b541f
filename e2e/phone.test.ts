// The phone: the desktop's phone card and its QR code, the desktop carrying out or refusing the phone's start
// requests, and the phone page itself in a browser of its own at 390 x 844, whose host is the stand-in phone host.
import { createReadStream, existsSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { extname, join, normalize } from "node:path";
import { type Browser, chromium, expect, type Page, test } from "@playwright/test";
import jsQR from "jsqr";
import {
  queueRemote,
  readRemote,
  readTelegram,
  remotePath,
  sendToBot,
  telegramPath,
  writeTelegram,
} from "../practice/connection-host/phone";
import { repositoryRoot } from "../practice/paths";
import { PhoneHost } from "../practice/phone-host/host";
import { type Desktop, pause, startDesktop, until } from "./desktop";
import { createPattern, openSettings, signIn } from "./screens";

const PACE = { bettingMs: 1_500, cardMs: 80, resultMs: 400, shuffleMs: 1_000 };

test.describe.configure({ mode: "serial" });

let desktop: Desktop;
let page: Page;
const problems: string[] = [];

test.beforeAll(async () => {
  desktop = await startDesktop({ tables: 2, seed: 53, pace: PACE });
  page = desktop.page;
  page.on("pageerror", (error) => problems.push(String(error)));
  await page.setViewportSize({ width: 1440, height: 960 });
});
test.afterAll(async () => {
  await desktop?.close();
});

const byId = (id: string) => page.locator(`[data-testid="${id}"]`);

/** The QR code as drawn on the page, rendered to pixels there and read here. */
async function readQr(): Promise<string | null> {
  const image = await byId("phone-qr").evaluate(async (svg) => {
    const side = 352;
    const source = new XMLSerializer().serializeToString(svg);
    const picture = new Image();
    picture.src = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(source)}`;
    await picture.decode();
    const canvas = document.createElement("canvas");
    canvas.width = side;
    canvas.height = side;
    const context = canvas.getContext("2d");
    if (!context) return null;
    context.drawImage(picture, 0, 0, side, side);
    return { side, data: Array.from(context.getImageData(0, 0, side, side).data) };
  });
  if (!image) return null;
  return jsQR(Uint8ClampedArray.from(image.data), image.side, image.side)?.data ?? null;
}

const acks = () => readRemote(remotePath(desktop.practice.practiceDir)).acks;
const ackOf = (id: string) => until(`the acknowledgement of ${id}`, () => acks().find((ack) => ack.id === id), 20_000);

test("the desktop makes a phone link whose QR code decodes to the link", async () => {
  await signIn(page, desktop.practice.connectionCode);
  await openSettings(page, "connect");
  await byId("live-vendor-url").fill(desktop.practice.site.gameUrl);
  await byId("live-vendor-open").click();
  await expect(page.locator('[data-testid^="table-card-"]')).toHaveCount(2, { timeout: 30_000 });
  await byId("phone-create").click();
  const url = await byId("phone-url").inputValue();
  expect(url).toMatch(/^https:\/\/.+\/m\/#pl_[\w-]{43}$/);
  expect(await readQr()).toBe(url);
  await byId("phone-card").scrollIntoViewIfNeeded();
  await page.screenshot({ path: test.info().outputPath("phone-card.png") });
  // The QR code beside its column: the instruction, the link in a read-only mono field, the buttons.
  const look = await byId("phone-card").evaluate((card) => {
    const style = (selector: string) => getComputedStyle(card.querySelector(selector) as Element);
    const qr = (card.querySelector(".hb-phone-qr .hb-qr") as Element).getBoundingClientRect();
    const side = (card.querySelector(".hb-phone-side") as Element).getBoundingClientRect();
    const link = style(".hb-phone-link");
    return {
      qrCorners: style(".hb-phone-qr .hb-qr").borderRadius,
      besideQr: side.left >= qr.right && side.top < qr.bottom,
      sideWidth: side.width >= 220,
      instruction: `${style(".hb-phone-instruction").fontSize} ${style(".hb-phone-instruction").fontWeight}`,
      link: [
        link.fontSize,
        link.fontFamily.startsWith("ui-monospace"),
        parseFloat(link.height) >= 36,
        link.borderColor,
        link.borderRadius,
        link.backgroundColor,
      ],
    };
  });
  expect(look).toEqual({
    qrCorners: "6px",
    besideQr: true,
    sideWidth: true,
    instruction: "15px 700",
    link: ["13px", true, true, "rgb(68, 68, 68)", "6px", "rgb(17, 17, 17)"],
  });
  // Read again, the link is the one the server holds, and its code is shown again.
  await page.reload();
  await expect(byId("dashboard-shell")).toBeVisible({ timeout: 20_000 });
  await openSettings(page, "connect");
  await expect(byId("phone-url")).toHaveValue(url);
});

test("links Telegram alerts with a code the bot receives, sends a test alert, and unlinks", async () => {
  const practiceDir = desktop.practice.practiceDir;
  await openSettings(page, "connect");
  await expect(byId("phone-alerts")).toHaveAttribute("data-linked", "no");
  await byId("phone-alerts-link").click();
  const shown = (await byId("phone-alerts-code").textContent()) ?? "";
  expect(shown).toMatch(/^\S{4} \S+$/);
  await expect(byId("phone-alerts-qr")).toBeVisible();
  await byId("phone-alerts").scrollIntoViewIfNeeded();
  await page.screenshot({ path: test.info().outputPath("phone-alerts-code.png") });
  // Under a rule of its own, the code large in the mono face.
  const codeLook = await byId("phone-alerts").evaluate((section) => {
    const own = getComputedStyle(section);
    const code = getComputedStyle(section.querySelector(".hb-phone-code") as Element);
    const heading = getComputedStyle(section.querySelector("h4") as Element);
    return [
      own.borderTopWidth,
      own.borderTopColor,
      heading.fontSize,
      heading.fontWeight,
      code.fontSize,
      code.fontWeight,
      code.letterSpacing,
      code.fontFamily.startsWith("ui-monospace"),
    ];
  });
  expect(codeLook).toEqual(["1px", "rgb(51, 51, 51)", "15px", "700", "30px", "900", "3.6px", true]);
  sendToBot(practiceDir, shown.replace(" ", ""));
  await expect(byId("phone-alerts-note")).toHaveText("연결되었습니다", { timeout: 10_000 });
  await expect(byId("phone-alerts")).toHaveAttribute("data-linked", "yes");
  await expect(byId("phone-alerts-code")).toHaveCount(0);
  await byId("phone-alerts-test").click();
  await expect(byId("phone-alerts-note")).toHaveText("보냈습니다. 휴대폰을 확인하세요");
  expect(readTelegram(telegramPath(practiceDir)).tests).toBe(1);
  writeTelegram(telegramPath(practiceDir), { ...readTelegram(telegramPath(practiceDir)), blocked: true });
  await byId("phone-alerts-test").click();
  await expect(byId("phone-alerts-note")).toHaveText("보내지 못했습니다.");
  await page.screenshot({ path: test.info().outputPath("phone-alerts-linked.png") });
  await byId("phone-alerts-unlink").click();
  await expect(byId("phone-alerts")).toHaveAttribute("data-linked", "no");
  await expect(byId("phone-alerts-link")).toBeVisible();
});

test("a remote start is refused with its reason, obeyed, left alone during a run, and a real one arms", async () => {
  const practiceDir = desktop.practice.practiceDir;
  await openSettings(page, "connect");
  await expect(page.locator('[data-testid^="table-card-"]')).toHaveCount(2, { timeout: 30_000 });
  queueRemote(practiceDir, "r1", "start_virtual");
  expect(await ackOf("r1")).toMatchObject({ result: "refused", message: "서식이 없어 시작해도 고를 것이 없습니다." });

  await openSettings(page, "patterns");
  await createPattern(page, "P-B\nB-P");
  queueRemote(practiceDir, "r2", "start_virtual");
  expect(await ackOf("r2")).toMatchObject({ result: "started" });
  await expect(byId("title-mode-badge")).toContainText("가상 실행중", { timeout: 10_000 });

  // A virtual start during a run is not answered; the next request waits behind it.
  queueRemote(practiceDir, "r3", "start_virtual");
  await pause(7_000);
  expect(acks().find((ack) => ack.id === "r3")).toBeUndefined();
  await byId("bottom-stop").click();
  await expect(byId("bottom-virtual-start")).toBeVisible({ timeout: 20_000 });
  expect(await ackOf("r3")).toMatchObject({ result: "started" });
  await byId("bottom-stop").click();
  await expect(byId("bottom-virtual-start")).toBeVisible({ timeout: 20_000 });
  // A real start arms real play with the limits of the arming dialog (the defaults here, never confirmed) and says so.
  queueRemote(practiceDir, "r4", "start_real");
  expect(await ackOf("r4")).toMatchObject({ result: "started", message: "1회 최대 80,000원 · 하루 한도 500,000원" });
  await expect(byId("title-mode-badge")).toContainText("실베팅", { timeout: 10_000 });
  await openSettings(page, "logs");
  await expect(page.getByText("📱 휴대폰 요청으로 실베팅을 켰습니다.").first()).toBeVisible();
  await page.screenshot({ path: test.info().outputPath("phone-real-start.png") });
  await byId("bottom-real-stop").click();
  await expect(byId("bottom-virtual-start")).toBeVisible({ timeout: 20_000 });
});

// The phone page ----------------------------------------------------------------------------------------------------

let phoneBrowser: Browser | undefined;
let server: Server | undefined;
let phone: Page;
const host = new PhoneHost({
  connectionCode: "connect_practice01",
  tables: [
    {
      id: "t1",
      name: "연습 바카라 1",
      provider: "evolution",
      history: ["P", "B", "B", "T", "P", "P", "B", "P", "B", "B", "P", "B", "P"],
      roundNo: 13,
    },
    { id: "t2", name: "연습 바카라 2", provider: "evolution", history: ["B", "P"], roundNo: 2 },
  ],
});

const TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".woff2": "font/woff2",
  ".svg": "image/svg+xml",
};

test.describe("the phone page", () => {
  test.beforeAll(async () => {
    const root = join(repositoryRoot(), "build", "web");
    server = createServer((request, response) => {
      const path = normalize(decodeURIComponent(new URL(request.url ?? "/", "http://phone").pathname)).replace(
        /^(\.\.[/\\])+/,
        "",
      );
      const file = join(root, path);
      if (!file.startsWith(root) || !existsSync(file)) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" });
      createReadStream(file).pipe(response);
    });
    await new Promise<void>((done) => server?.listen(0, "127.0.0.1", done));
    phoneBrowser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true });
    phone = await phoneBrowser.newPage({ viewport: { width: 390, height: 844 } });
    phone.on("pageerror", (error) => problems.push(`phone: ${String(error)}`));
    await phone.exposeFunction("__phoneHostDispatch", (args: { command?: unknown; payload?: unknown }) =>
      host.dispatch(args).catch((reason: unknown) => ({ rejected: String(reason) })),
    );
    await phone.addInitScript(() => {
      const view = window as unknown as {
        __phoneHostDispatch(args: unknown): Promise<unknown>;
        __quorvaneHost: unknown;
      };
      view.__quorvaneHost = {
        async invoke(command: string, args: unknown) {
          if (command !== "android_dispatch") throw "unknown_command";
          const reply = (await view.__phoneHostDispatch(args)) as { rejected?: string };
          if (reply && typeof reply === "object" && "rejected" in reply) throw reply.rejected;
          return reply;
        },
      };
    });
  });
  test.afterAll(async () => {
    await phoneBrowser?.close();
    await new Promise((done) => server?.close(done));
  });

  const onPhone = (id: string) => phone.locator(`[data-testid="${id}"]`);
  const shot = (name: string) => phone.screenshot({ path: test.info().outputPath(name), fullPage: true });

  test("links with a connection code", async () => {
    const address = server?.address() as AddressInfo;
    await phone.goto(`http://127.0.0.1:${address.port}/mobile.html`);
    await expect(onPhone("phone-title")).toHaveText("연결");
    await expect(phone.locator(".mb-nav")).toHaveCount(0);
    await onPhone("phone-connect-code").fill("connect_");
    await onPhone("phone-connect-submit").click();
    await expect(onPhone("phone-connect-error")).toContainText("연결 코드 형식이 아닙니다");
    await shot("phone-connect.png");
    await onPhone("phone-connect-code").fill("connect_practice01");
    await onPhone("phone-connect-submit").click();
    await expect(onPhone("phone-title")).toHaveText("홈");
    await expect(onPhone("phone-link")).toHaveText("앱 접속됨");
    await expect(onPhone("phone-exec")).toHaveAttribute("data-phase", "blocked");
    await expect(onPhone("phone-start")).toBeDisabled();
    await expect(onPhone("phone-check")).toBeEnabled();
    await expect(onPhone("phone-home-orders")).toHaveText(
      "이 기기에서는 주문 목록을 조회하지 않습니다(확인 필요 주문이 없다는 뜻은 아닙니다)",
    );
    await shot("phone-home.png");
  });

  test("starts and stops, and an unconfirmed stop locks its buttons", async () => {
    await onPhone("phone-tab-settings").click();
    await onPhone(`phone-rule-${host.rule.id}`).click();
    await expect(onPhone("phone-selected")).toContainText("선택: 연습 규칙 v1");
    await shot("phone-settings.png");
    await onPhone("phone-tab-home").click();
    await expect(onPhone("phone-exec")).toHaveAttribute("data-phase", "idle");
    await onPhone("phone-start").click();
    await expect(onPhone("phone-confirm")).toContainText("가상 실행을 시작할까요?");
    await onPhone("phone-confirm-yes").click();
    await expect(onPhone("phone-exec")).toHaveAttribute("data-phase", "running");
    expect(host.starts).toHaveLength(1);
    expect(host.starts[0]).toMatchObject({ ruleId: host.rule.id, ruleVersion: 1, accountVersion: 1 });

    host.loseStopReply = true;
    await onPhone("phone-stop").click();
    await onPhone("phone-confirm-yes").click();
    await expect(onPhone("phone-exec")).toHaveAttribute("data-phase", "stop_unconfirmed");
    await expect(onPhone("phone-start")).toBeDisabled();
    await expect(onPhone("phone-stop")).toBeDisabled();
    await expect(onPhone("phone-check")).toBeEnabled();
    await onPhone("phone-check").click();
    await expect(onPhone("phone-stop-line")).toContainText("서버 상태 중지 처리 중 · 조회 1회");
    await expect(onPhone("phone-exec")).toHaveAttribute("data-phase", "stop_unconfirmed");
    await shot("phone-stop-unconfirmed.png");

    host.settleStop();
    await onPhone("phone-check").click();
    await expect(onPhone("phone-exec")).toHaveAttribute("data-phase", "idle");
    await expect(onPhone("phone-start")).toBeEnabled();
  });

  test("a start lost on its way is settled by «상태 확인», and the next start sends the same key", async () => {
    const starts = host.starts.length;
    host.loseStartReply = true;
    await onPhone("phone-start").click();
    await onPhone("phone-confirm-yes").click();
    await expect(onPhone("phone-exec")).toHaveAttribute("data-phase", "result_unknown");
    await expect(onPhone("phone-start")).toBeDisabled();
    await expect(onPhone("phone-stop")).toBeDisabled();
    await expect(onPhone("phone-check")).toBeEnabled();
    await shot("phone-start-unknown.png");
    await onPhone("phone-check").click();
    await expect(onPhone("phone-exec")).toHaveAttribute("data-phase", "idle");
    await shot("phone-start-settled.png");
    await onPhone("phone-start").click();
    await onPhone("phone-confirm-yes").click();
    await expect(onPhone("phone-exec")).toHaveAttribute("data-phase", "running");
    expect(host.starts).toHaveLength(starts + 2);
    expect(host.starts[starts + 1]?.idempotencyKey).toBe(host.starts[starts]?.idempotencyKey);
    await onPhone("phone-stop").click();
    await onPhone("phone-confirm-yes").click();
    await expect(onPhone("phone-exec")).toHaveAttribute("data-phase", "idle");
  });

  test("shows the tables and the current run's record", async () => {
    await onPhone("phone-tab-tables").click();
    await expect(phone.getByText("연습 바카라 1")).toBeVisible();
    await shot("phone-tables.png");
    await phone.getByText("연습 바카라 1").click();
    await expect(onPhone("phone-bead").locator(".mb-bead-col")).toHaveCount(3);
    await phone.getByRole("button", { name: "뒤로" }).click();
    await onPhone("phone-tab-records").click();
    await expect(onPhone("phone-run-row")).toContainText("중지 완료");
    await shot("phone-records.png");
  });

  test("pages the tables on request and reads from the start again", async () => {
    host.feedPageSize = 1;
    await onPhone("phone-tab-tables").click();
    await phone.getByRole("button", { name: "다시 조회" }).click();
    await expect(onPhone("phone-feed-pages")).toHaveText("표시 1개 / 전체 2개 · 페이지 1~1");
    await expect(phone.getByText("연습 바카라 2")).toHaveCount(0);
    await onPhone("phone-feed-more").click();
    await expect(phone.getByText("연습 바카라 2")).toBeVisible();
    await expect(onPhone("phone-feed-pages")).toHaveText("표시 2개 / 전체 2개 · 페이지 1~2");
    await expect(onPhone("phone-feed-more")).toHaveCount(0);
    await shot("phone-tables-paged.png");
    await phone.getByRole("button", { name: "다시 조회" }).click();
    await expect(onPhone("phone-feed-pages")).toHaveText("표시 1개 / 전체 2개 · 페이지 1~1");
    await expect(onPhone("phone-feed-more")).toBeVisible();
    host.feedPageSize = 100;
  });

  test("a credential the server no longer takes is replaced by a new code, keeping the phone's record", async () => {
    host.credentialRevoked = true;
    await phone.getByRole("button", { name: "다시 조회" }).click();
    await expect(onPhone("phone-title")).toHaveText("연결");
    await expect(onPhone("phone-reauth")).toContainText("기록 보존하며 다시 접속");
    await shot("phone-reauth.png");
    await onPhone("phone-connect-code").fill("connect_practice01");
    await onPhone("phone-reauth-submit").click();
    // Linked again, the page shows the tab it was on.
    await expect(onPhone("phone-title")).toHaveText("테이블");
    await onPhone("phone-tab-home").click();
    await expect(onPhone("phone-link")).toHaveText("앱 접속됨");
    expect(host.credentialRevoked).toBe(false);
    expect(host.reconnects).toBe(1);
  });
});

test("logged no page error", async () => {
  expect(problems).toEqual([]);
});
