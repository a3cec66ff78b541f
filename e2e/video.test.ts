// Table video in the main window over real WebRTC: three rooms of the practice multiplay page play in the video band
// with rising decoded frames, a fourth stream is refused, each camera is opened by one native click and closed after
// its last stream, a navigation of the vendor window ends the streams and the band recovers, malformed requests get
// their errors, and orders still go through while the videos play.
import { randomBytes } from "node:crypto";
import { expect, type Frame, type Page, test } from "@playwright/test";
import { type Desktop, pause, startDesktop, until } from "./desktop";
import { ask, prepare, reportedOpen } from "./transports";

const TABLES = 10;
// The rooms that the band shows, as it chose them.
let BAND_ROOMS: string[] = [];
const PACE = { bettingMs: 14_000, cardMs: 500, resultMs: 2_000, shuffleMs: 2_000 };
const SERVER_CAPS = {
  perBet: 200_000,
  perSession: 0,
  perDay: 2_000_000,
  maxTables: 10,
  lossLimit: 0,
  balanceFloor: 0,
  dailyLossLimit: 0,
};

let desktop: Desktop;
let page: Page;
let frame: Frame;

const byId = (id: string) => page.getByTestId(id);

/** Calls a native command from the main window; the value, or the text it was refused with. */
async function invoke(command: string, args: Record<string, unknown>): Promise<{ value?: unknown; refused?: string }> {
  return await page.evaluate(
    async ({ command, args }) => {
      try {
        const host = (window as unknown as { __quorvaneHost: { invoke(c: string, a: unknown): Promise<unknown> } })
          .__quorvaneHost;
        return { value: (await host.invoke(command, args)) ?? null };
      } catch (error) {
        return { refused: String(error) };
      }
    },
    { command, args },
  );
}

/** The decoded frames of each tile's video now. */
async function tileFrames(): Promise<Record<string, number>> {
  return await page.evaluate((rooms) => {
    const frames: Record<string, number> = {};
    for (const room of rooms) {
      const video = document.querySelector<HTMLVideoElement>(`[data-testid="video-tile-${room}"] video`);
      frames[room] = video?.getVideoPlaybackQuality().totalVideoFrames ?? 0;
    }
    return frames;
  }, BAND_ROOMS);
}

/** The rooms of the band's tiles now, with their states. */
async function tileStates(): Promise<Record<string, string | null>> {
  return await page.evaluate(() =>
    Object.fromEntries(
      [...document.querySelectorAll('[data-testid^="video-tile-state-"]')].map((tile) => [
        (tile.getAttribute("data-testid") ?? "").replace("video-tile-state-", ""),
        tile.getAttribute("data-state"),
      ]),
    ),
  );
}

/**
 * Three tiles play: their states say so and their frames rise over a second. The band may have moved to other rooms
 * meanwhile (the server's advice steers it away from rooms that kept failing), so the rooms are read again.
 */
async function bandPlays(limitMs: number): Promise<void> {
  let last: Record<string, string | null> = {};
  BAND_ROOMS = await until(
    "three tiles playing",
    async () => {
      last = await tileStates();
      const rooms = Object.keys(last);
      return rooms.length === 3 && rooms.every((room) => last[room] === "playing") ? rooms : undefined;
    },
    limitMs,
  ).catch((error: unknown) => {
    throw new Error(`${String(error)}: ${JSON.stringify(last)}`);
  });
  const before = await tileFrames();
  await pause(1_500);
  const after = await tileFrames();
  for (const room of BAND_ROOMS) expect(after[room], room).toBeGreaterThan(before[room] ?? 0);
}

const players = () => frame.evaluate(() => [...document.querySelectorAll(".room-video")].length);

test.describe.configure({ mode: "serial" });

test.beforeAll(async () => {
  desktop = await startDesktop({ tables: TABLES, seed: 31, pace: PACE });
  page = desktop.page;
  await prepare(page);
  await byId("connect-code").fill(desktop.practice.connectionCode);
  await byId("connect-submit").click();
  await page.evaluate(
    (url) => (window as unknown as { __quorvaneLive: { open(u: string): Promise<unknown> } }).__quorvaneLive.open(url),
    desktop.practice.site.gameUrl,
  );
  frame = await until(
    "the sidebar of the practice multiplay page",
    () =>
      desktop.browser
        .contexts()
        .flatMap((context) => context.pages())
        .flatMap((opened) => opened.frames())
        .find((candidate) => candidate.url().includes("mwLayout=sidebar")),
    30_000,
  );
});

test.afterAll(async () => {
  await desktop?.close();
});

test("three rooms play in the video band, each camera opened by one native click", async () => {
  await expect(byId("video-band")).toBeVisible({ timeout: 30_000 });
  BAND_ROOMS = await until("three tiles", async () => {
    const ids = await page.evaluate(() =>
      [...document.querySelectorAll('[data-testid^="video-tile-state-"]')].map((tile) =>
        (tile.getAttribute("data-testid") ?? "").replace("video-tile-state-", ""),
      ),
    );
    return ids.length === 3 ? ids : undefined;
  });
  await bandPlays(90_000);
  expect(await players()).toBe(3);
  // Every press on the practice page was a person's as far as the page can tell: the cameras were native clicks.
  expect(desktop.practice.site.evolution.ledger.refusals.filter((refusal) => refusal.reason === "untrusted")).toEqual(
    [],
  );
  await page.screenshot({ path: test.info().outputPath("video-band.png") });
  // Two Korean Speed rooms in sight at first: the band's search counted the whole list over several page calls
  // before it parked it.
  const counted = (line: string) =>
    line.includes("event=video_reveal") && /result=video_table_focused steps=([2-9]|\d\d)\b/.test(line);
  await until("a counting walk of the room list", async () => desktop.hostLog().find(counted), 30_000).catch(
    (error: unknown) => {
      const reveals = desktop.hostLog().filter((line) => line.includes("event=video_reveal"));
      throw new Error(`${String(error)}\n${reveals.join("\n")}`);
    },
  );
});

test("the cards pin rooms, a tile enlarges, and the host's own room panel lists the rooms", async () => {
  const [first, second] = BAND_ROOMS;
  if (!first || !second) throw new Error("no band rooms");
  // The videos come as command replies, the cards from the page's feed: a grid without any card is a feed that never
  // reached the interface, not a card drawn for another room.
  await expect(page.locator('[data-testid^="table-card-"]').first(), "a table card from the page's feed").toBeVisible();
  await expect(byId(`card-video-${first}`)).toHaveText("🎬 보는 중");
  await expect(byId(`video-bet-p-${first}`)).toBeVisible();
  await byId(`video-tile-${first}`).getByRole("button", { name: "크게" }).click();
  await expect(page.locator('[data-testid^="video-tile-state-"]:visible')).toHaveCount(1);
  // A big video stands above the grid and scrolls with it: the title bar and the bottom bar stay in the window, and
  // the main row takes all between them.
  for (const size of [
    { width: 1440, height: 960 },
    { width: 1920, height: 1080 },
  ]) {
    await page.setViewportSize(size);
    await pause(300);
    const rows = await page.evaluate(() => {
      const box = (selector: string) => document.querySelector(selector)?.getBoundingClientRect();
      const [title, main, bottom] = [box(".hb-titlebar"), box(".hb-main"), box(".hb-bottombar")];
      return {
        title: title?.top,
        mainTop: main?.top,
        main: main?.height,
        bottomTop: bottom?.top,
        bottom: bottom?.bottom,
      };
    });
    expect(rows.title).toBe(0);
    expect(rows.bottom).toBeLessThanOrEqual(size.height);
    expect((rows.mainTop ?? 0) + (rows.main ?? 0)).toBeCloseTo(rows.bottomTop ?? 0, 0);
    expect(rows.main ?? 0).toBeGreaterThan(size.height / 2);
    await page.screenshot({ path: test.info().outputPath(`video-big-${size.width}.png`) });
  }
  await page.setViewportSize({ width: 1440, height: 960 });
  await byId(`video-tile-${first}`).getByRole("button", { name: "작게" }).click();
  await expect(page.locator('[data-testid^="video-tile-state-"]:visible')).toHaveCount(3);
  // With the rail and the settings panel open the tiles are narrow: the state and the buttons keep their words on
  // one line, side by side inside the tile, and the room's name gives way.
  await page.locator(".hb-rail-strip").click();
  await byId("settings-gear").click();
  await expect(byId("dashboard-shell")).toHaveAttribute("data-settings", "open");
  await pause(400);
  const heads = await page.evaluate(() =>
    [...document.querySelectorAll<HTMLElement>(".hb-vtile-top")].map((head) => {
      const tile = (head.closest(".hb-vtile") as HTMLElement).getBoundingClientRect();
      const parts = [...head.querySelectorAll<HTMLElement>(".hb-vtile-state, button")];
      const lines = parts.map((part) => {
        const range = document.createRange();
        range.selectNodeContents(part);
        return new Set([...range.getClientRects()].map((rect) => Math.round(rect.top))).size;
      });
      const boxes = parts.map((part) => part.getBoundingClientRect());
      const apart = boxes.every((box, index) => index === 0 || box.left >= (boxes[index - 1]?.right ?? 0));
      return { width: Math.round(tile.width), lines, apart, inside: (boxes.at(-1)?.right ?? 0) <= tile.right };
    }),
  );
  for (const head of heads) expect(head).toEqual({ width: head.width, lines: [1, 1, 1], apart: true, inside: true });
  expect(Math.min(...heads.map((head) => head.width))).toBeLessThan(260);
  await page.screenshot({ path: test.info().outputPath("video-band-narrow.png") });
  await byId("settings-gear").click();
  await page.locator(".hb-rail-fold").click();
  await expect(byId("dashboard-shell")).toHaveAttribute("data-rail", "closed");
  // The band owns the receivers, so the host's preview stands back; its room panel is the fallback beside it.
  expect(await page.evaluate(() => document.documentElement.getAttribute("data-qv-video-stream-ui"))).toBe("react-v1");
  const panel = page.locator('[data-quorvane="desktop-video-panel"]');
  await expect(page.locator('[data-quorvane="video-stream-preview"]')).toBeHidden();
  await panel.getByRole("button", { name: "영상", exact: true }).click();
  // The rooms the sidebar has mounted, each with its video's state.
  await expect(panel.locator(`button.room[data-table-id="${first}"] .state`)).toHaveText("재생 중", {
    timeout: 10_000,
  });
  expect(await panel.locator("button.room").count()).toBeGreaterThanOrEqual(3);
  await page.screenshot({ path: test.info().outputPath("room-panel.png") });
  await panel.getByRole("button", { name: "닫기" }).click();
  // The vendor window's menu asks the main window to show what its receivers see: here the band's tiles.
  const menu = await until("the vendor window's menu", async () => {
    for (const opened of desktop.browser.contexts().flatMap((context) => context.pages())) {
      if (!opened.url().includes("/__quorvane/menu")) continue;
      if ((await opened.locator('[data-item="video-copy-review"]').count()) > 0) return opened;
    }
    return undefined;
  });
  await menu.screenshot({ path: test.info().outputPath("vendor-menu.png") });
  await menu.locator('[data-item="video-copy-review"]').click();
  const review = page.locator('[data-quorvane="video-copy-review"]');
  await expect(review).toContainText(`"tableId": "${first}"`);
  await page.screenshot({ path: test.info().outputPath("copy-review.png") });
  await review.getByRole("button", { name: "닫기" }).click();
  await expect(review).toHaveCount(0);
  // Pinning a room from its card keeps it in the band.
  await byId(`card-video-${second}`).click();
  await expect(byId(`card-video-${second}`)).toHaveAttribute("aria-pressed", "true");
  await expect(byId("video-band-mode")).toBeHidden();
  await byId(`card-video-${second}`).click();
  await expect(byId("video-band-mode")).toHaveText("기본 영상");
  // With the band's three rooms pinned, a fourth is refused by a notice in the warning red, where the mode stood.
  for (const room of BAND_ROOMS) await byId(`card-video-${room}`).click();
  const other = await page
    .locator('[data-testid^="card-video-"][aria-pressed="false"]')
    .first()
    .getAttribute("data-testid");
  await byId(other ?? "").click();
  const notice = byId("video-band-mode");
  await expect(notice).toHaveText("영상은 3개까지입니다 — 하나를 닫고 고르세요");
  expect(
    await notice.evaluate((node) => [getComputedStyle(node).color, getComputedStyle(node).borderTopColor]),
  ).toEqual(["rgb(255, 82, 82)", "rgb(255, 82, 82)"]);
  await page.locator(".hb-vband-head").screenshot({ path: test.info().outputPath("video-band-notice.png") });
  for (const room of BAND_ROOMS) await byId(`card-video-${room}`).click();
  await expect(notice).toHaveText("기본 영상", { timeout: 10_000 });
  expect(await notice.evaluate((node) => getComputedStyle(node).color)).toBe("rgb(204, 204, 204)");
  await bandPlays(30_000);
});

test("a room focused from the host's room panel leaves a maximized vendor window maximized", async () => {
  const room = BAND_ROOMS[0];
  if (!room) throw new Error("no band room");
  const cdp = await desktop.browser.newBrowserCDPSession();
  try {
    const { targetInfos } = (await cdp.send("Target.getTargets")) as {
      targetInfos: { targetId: string; type: string; url: string }[];
    };
    const vendor = targetInfos.find((info) => info.type === "page" && info.url.includes("/frontend/evo/"));
    if (!vendor) throw new Error("no vendor page");
    const windowOf = async () =>
      (await cdp.send("Browser.getWindowForTarget", { targetId: vendor.targetId })) as {
        windowId: number;
        bounds: { windowState: string };
      };
    // The operator has maximized the vendor window.
    await cdp.send("Browser.setWindowBounds", {
      windowId: (await windowOf()).windowId,
      bounds: { windowState: "maximized" },
    });
    await until("the vendor window maximized", async () =>
      (await windowOf()).bounds.windowState === "maximized" ? true : undefined,
    );
    const panel = page.locator('[data-quorvane="desktop-video-panel"]');
    await panel.getByRole("button", { name: "영상", exact: true }).click();
    await panel.locator(`button.room[data-table-id="${room}"]`).click();
    await pause(1_500);
    expect((await windowOf()).bounds.windowState).toBe("maximized");
    // The same focus again, whose view reaches the page with its keys in their declared order. Another action on
    // the page (the room settings' check, a round peek) may hold it for a moment: the focus is then refused as
    // "video_view_busy" and asked again, as the room menu does; any other refusal fails here, named.
    const view = await until(
      "the focus answered with a view",
      async () => {
        const answer = await invoke("live_video_focus", { tableId: room });
        if (answer.refused?.includes("video_view_busy")) return undefined;
        expect(answer.refused).toBeUndefined();
        return answer.value as Record<string, unknown>;
      },
      10_000,
    );
    expect(Object.keys(view)).toEqual(["available", "rooms", "focused", "reason"]);
    expect(view.focused).toBe(true);
    await pause(1_500);
    expect((await windowOf()).bounds.windowState).toBe("maximized");
    await panel.getByRole("button", { name: "닫기" }).click();
    await cdp.send("Browser.setWindowBounds", {
      windowId: (await windowOf()).windowId,
      bounds: { windowState: "normal" },
    });
  } finally {
    await cdp.detach().catch(() => undefined);
  }
});

test("a fourth stream is refused, and malformed requests get their errors", async () => {
  const fourth = await invoke("live_video_stream_open", {
    session: crypto.randomUUID(),
    tableId: "evo_tbl03",
    reveal: false,
  });
  expect(fourth.refused).toBe("video_stream_limit");
  const cases: [string, Record<string, unknown>, string][] = [
    [
      "live_video_stream_open",
      { session: crypto.randomUUID().toUpperCase(), tableId: "evo_tbl03" },
      "video_invalid_request",
    ],
    [
      "live_video_stream_answer",
      { session: crypto.randomUUID(), sdp: "v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 0\r\n" },
      "video_invalid_request",
    ],
    [
      "live_video_stream_control",
      { session: crypto.randomUUID(), control: { visible: true, tileHeight: 16_385, freezeMs: 0 } },
      "video_invalid_request",
    ],
    [
      "live_video_stream_control",
      { session: crypto.randomUUID(), control: { visible: true, tileHeight: 100, freezeMs: 0 } },
      "video_session_expired",
    ],
    ["live_video_focus", { tableId: "evo_" }, "video_invalid_request"],
  ];
  for (const [command, args, refused] of cases) expect((await invoke(command, args)).refused, command).toBe(refused);
  // The room view still lists the rooms with their players.
  const view = (await invoke("live_video_list", {})).value as { reason: string; rooms: { media: unknown }[] };
  expect(view.reason).toBe("video_rooms_observed");
});

test("a malformed offer from the page gives its error and the band plays on", async () => {
  const vendor = desktop.browser
    .contexts()
    .flatMap((context) => context.pages())
    .find((candidate) => candidate.url().includes("/frontend/evo/"));
  if (!vendor) throw new Error("no vendor page");
  // The page's offers carry an audio section for a moment: the host refuses such an offer.
  await frame.evaluate(() => {
    const prototype = RTCPeerConnection.prototype;
    const original = Object.getOwnPropertyDescriptor(prototype, "localDescription");
    Object.defineProperty(prototype, "localDescription", {
      configurable: true,
      get() {
        const own = original?.get?.call(this) as RTCSessionDescription | null;
        return own ? { type: own.type, sdp: `${own.sdp}m=audio 9 UDP/TLS/RTP/SAVPF 0\r\n` } : own;
      },
    });
    setTimeout(() => original && Object.defineProperty(prototype, "localDescription", original), 8_000);
  });
  await byId("video-band-fold").click();
  await byId("video-band-fold").click();
  await until(
    "an open refused for its offer",
    () =>
      desktop.hostLog().some((line) => line.includes("phase=open") && line.includes("result=video_offer_invalid"))
        ? true
        : undefined,
    30_000,
  );
  await bandPlays(90_000);
});

test("orders still go through while the videos play", async () => {
  const run = String(
    (
      await ask(page, "live.start", {
        body: {
          startBalance: 1_000_000,
          idempotencyKey: randomBytes(16).toString("hex"),
          source: "bridge",
          realCaps: SERVER_CAPS,
        },
      })
    ).id,
  );
  const armed = await page.evaluate(
    (options) =>
      (window as unknown as { __quorvaneLive: { arm(o: unknown): Promise<{ bindingId: string }> } }).__quorvaneLive.arm(
        options,
      ),
    {
      enabled: true,
      sessionId: run,
      uid: "practice-player",
      perBet: 200_000,
      maxTables: 10,
      maxRoundExposure: 500_000,
      perSession: 2_000_000,
    },
  );
  const site = desktop.practice.site.evolution;
  const open = await until(
    "a round that takes bets",
    () => {
      const now = site.now();
      return site
        .views()
        .find((view) => view.pageId === "tbl02" && view.phase === "betting" && (view.closesAt ?? 0) - now >= 9_000);
    },
    60_000,
  );
  await reportedOpen(page, "evo_tbl02", open.roundId);
  const order = {
    orderId: `e2e-${randomBytes(4).toString("hex")}`,
    tableId: "evo_tbl02",
    roundId: open.roundId,
    side: "P",
    amount: 10_000,
  };
  await ask(page, "live.realOrder", { id: run, body: { clientOrderId: order.orderId, ...order, origin: "manual" } });
  const sent = await page.evaluate(
    async ({ order, binding }) => {
      try {
        await (
          window as unknown as { __quorvaneLive: { send(o: unknown, b: unknown): Promise<unknown> } }
        ).__quorvaneLive.send(order, binding);
        return "sent";
      } catch (error) {
        return String(error);
      }
    },
    { order, binding: { sessionId: run, bindingId: armed.bindingId } },
  );
  expect(sent).toBe("sent");
  await until("the stake on the practice ledger", () =>
    site.ledger.bets.some(
      (bet) => bet.tableId === "evo_tbl02" && bet.roundId === order.roundId && bet.amount === 10_000,
    )
      ? true
      : undefined,
  );
  await bandPlays(30_000);
});

test("a navigation of the vendor window ends the streams and the band recovers", async () => {
  const vendor = desktop.browser
    .contexts()
    .flatMap((context) => context.pages())
    .find((candidate) => candidate.url().includes("/frontend/evo/"));
  if (!vendor) throw new Error("no vendor page");
  await vendor.reload();
  frame = await until(
    "the sidebar again",
    () => vendor.frames().find((candidate) => candidate.url().includes("mwLayout=sidebar")),
    30_000,
  );
  await until("the streams to end", async () => {
    const states = await Promise.all(
      BAND_ROOMS.map((room) =>
        byId(`video-tile-state-${room}`)
          .getAttribute("data-state")
          .catch(() => null),
      ),
    );
    return states.some((state) => state !== "playing") ? true : undefined;
  });
  await bandPlays(120_000);
});

test("a camera closes 20 s after its last stream", async () => {
  // Cameras of rooms the band left a moment ago may still be closing.
  expect(await players()).toBeGreaterThanOrEqual(3);
  await byId("video-band-fold").click();
  await until("the cameras to close", async () => ((await players()) === 0 ? true : undefined), 60_000).catch(
    (error: unknown) => {
      const camera = desktop.hostLog().filter((line) => line.includes("video_camera") || line.includes("eval_camera"));
      throw new Error(`${String(error)}\n${camera.slice(-20).join("\n")}`);
    },
  );
  expect(desktop.practice.site.evolution.ledger.refusals.filter((refusal) => refusal.reason === "untrusted")).toEqual(
    [],
  );
});

interface Received {
  frames: number;
  states: string[];
  statusKeys: string[];
  error?: string;
}

/**
 * Receivers of the test's own in the main window over the four stream commands, one per entry of `starts`, each on
 * `tableId`; each polls once a second for `pollsMs` once it receives. The first opens at once, every other one the
 * entry's milliseconds after the first open returned.
 */
async function receive(tableId: string, starts: number[], pollsMs = 6_000): Promise<Received[]> {
  return await page.evaluate(
    async ({ tableId, starts, pollsMs }) => {
      const host = (window as unknown as { __quorvaneHost: { invoke(c: string, a: unknown): Promise<unknown> } })
        .__quorvaneHost;
      let firstOpened: () => void = () => undefined;
      const opened = new Promise<void>((resolve) => {
        firstOpened = resolve;
      });
      const one = async (delayMs: number, index: number): Promise<Received> => {
        if (index > 0) await opened;
        await new Promise((resolve) => setTimeout(resolve, delayMs));
        const session = crypto.randomUUID();
        const pc = new RTCPeerConnection({ iceServers: [] });
        const received: Received = { frames: 0, states: [], statusKeys: [] };
        try {
          const offer = host.invoke("live_video_stream_open", { session, tableId, reveal: false });
          if (index === 0) offer.finally(firstOpened).catch(() => undefined);
          const { sdp } = (await offer) as { sdp: string };
          await pc.setRemoteDescription({ type: "offer", sdp });
          await pc.setLocalDescription(await pc.createAnswer());
          await new Promise((resolve) => {
            if (pc.iceGatheringState === "complete") resolve(null);
            pc.addEventListener("icegatheringstatechange", () => pc.iceGatheringState === "complete" && resolve(null));
          });
          await host.invoke("live_video_stream_answer", { session, sdp: pc.localDescription?.sdp });
          for (let waited = 0; waited < pollsMs; waited += 1_000) {
            await new Promise((resolve) => setTimeout(resolve, 1_000));
            const status = (await host.invoke("live_video_stream_control", {
              session,
              control: { visible: true, tileHeight: 180, freezeMs: 0, framesFresh: received.frames > 0 },
            })) as Record<string, unknown>;
            received.statusKeys = Object.keys(status);
            received.states.push(String(status.state));
            (await pc.getStats()).forEach((entry: { type: string; kind?: string; framesDecoded?: number }) => {
              if (entry.type === "inbound-rtp" && entry.kind === "video") received.frames = entry.framesDecoded ?? 0;
            });
          }
        } catch (error) {
          received.error = String(error);
        } finally {
          pc.close();
          await host.invoke("live_video_stream_stop", { session }).catch(() => undefined);
        }
        return received;
      };
      return await Promise.all(starts.map((delayMs, index) => one(delayMs, index)));
    },
    { tableId, starts, pollsMs },
  );
}

const STATUS_KEYS = [
  "state",
  "reason",
  "width",
  "height",
  "sourceKind",
  "qualityApplied",
  "targetHeight",
  "sourcePlaying",
  "metrics",
];

/** Whether the room's row in the sidebar has a player. */
const playerOf = (tableId: string) =>
  frame.evaluate(
    (id) => document.querySelector(`[data-role="table"][data-tableid="${id}"] video`) !== null,
    tableId.replace(/^evo_/, ""),
  );

test("a room's camera streams again after its close, and again after a second close", async () => {
  test.setTimeout(150_000);
  const room = BAND_ROOMS[0];
  if (!room) throw new Error("no band room");
  expect(await playerOf(room)).toBe(false);
  for (let round = 0; round < 2; round += 1) {
    const [stream] = await receive(room, [0]);
    expect(stream?.error, `round ${round}`).toBeUndefined();
    expect(stream?.frames, `round ${round}`).toBeGreaterThan(0);
    expect(stream?.statusKeys).toEqual(STATUS_KEYS);
    await until(`the camera of ${room} to close`, async () => ((await playerOf(room)) ? undefined : true), 45_000);
  }
  expect(
    desktop.hostLog().filter((line) => line.includes("phase=open") && line.includes("video_source_not_ready")),
  ).toEqual([]);
});

test("two streams of one room opened back to back both play, its camera pressed once", async () => {
  test.setTimeout(120_000);
  const room = BAND_ROOMS[1];
  if (!room) throw new Error("no band room");
  await until(`the camera of ${room} to be closed`, async () => ((await playerOf(room)) ? undefined : true), 45_000);
  // The presses that reach the room's video button, counted where the page sees them.
  await frame.evaluate(
    (id) => {
      const counted = window as unknown as { __e2eCameraPresses: number };
      counted.__e2eCameraPresses = 0;
      document.addEventListener(
        "click",
        (event) => {
          const button = (event.target as Element | null)?.closest?.('[data-role="video-button"]');
          if (event.isTrusted && button?.closest(`[data-role="table"][data-tableid="${id}"]`)) {
            counted.__e2eCameraPresses += 1;
          }
        },
        true,
      );
    },
    room.replace(/^evo_/, ""),
  );
  // The second opens 0.4 s after the first open returned, while the new player has only just begun to play.
  const streams = await receive(room, [0, 400], 8_000);
  for (const [index, stream] of streams.entries()) {
    expect(stream.error, `stream ${index}`).toBeUndefined();
    expect(stream.frames, `stream ${index}`).toBeGreaterThan(0);
    expect(
      stream.states.filter((state) => state === "ended" || state === "error"),
      `stream ${index}`,
    ).toEqual([]);
  }
  expect(await frame.evaluate(() => (window as unknown as { __e2eCameraPresses: number }).__e2eCameraPresses)).toBe(1);
  // The room view reaches the page with its keys in their declared order.
  const view = (await invoke("live_video_list", {})).value as Record<string, unknown>;
  expect(Object.keys(view)).toEqual(["available", "rooms", "focused", "reason"]);
});

test("without the vendor window the room menu takes the band's place", async () => {
  await page.evaluate(() =>
    (window as unknown as { __quorvaneLive: { close(): Promise<unknown> } }).__quorvaneLive.close(),
  );
  await expect(byId("video-band")).toBeHidden({ timeout: 30_000 });
  await byId("video-menu").click();
  await expect(byId("video-list-line")).toHaveText("업체 창에서 멀티플레이를 열어 주세요", { timeout: 10_000 });
  expect(await page.evaluate(() => document.documentElement.getAttribute("data-qv-video-ui"))).toBe("react-v1");
  await page.screenshot({ path: test.info().outputPath("video-menu.png") });
});

test("a second-vendor speed room streams through the relay of its page", async () => {
  const room = desktop.practice.site.speed.views()[0]?.pageId;
  if (!room) throw new Error("no speed room");
  await page.evaluate(
    (url) => (window as unknown as { __quorvaneLive: { open(u: string): Promise<unknown> } }).__quorvaneLive.open(url),
    `${desktop.practice.site.speedUrl}room/${room}`,
  );
  // A receiver of the test's own in the main window, over the same four commands.
  const frames = await until(
    "frames of the speed room",
    async () =>
      await page.evaluate(async (tableId) => {
        const host = (window as unknown as { __quorvaneHost: { invoke(c: string, a: unknown): Promise<unknown> } })
          .__quorvaneHost;
        const session = crypto.randomUUID();
        const pc = new RTCPeerConnection({ iceServers: [] });
        try {
          const opened = (await host.invoke("live_video_stream_open", { session, tableId, reveal: false })) as {
            sdp: string;
          };
          await pc.setRemoteDescription({ type: "offer", sdp: opened.sdp });
          await pc.setLocalDescription(await pc.createAnswer());
          await new Promise((resolve) => {
            if (pc.iceGatheringState === "complete") resolve(null);
            pc.addEventListener("icegatheringstatechange", () => pc.iceGatheringState === "complete" && resolve(null));
          });
          await host.invoke("live_video_stream_answer", { session, sdp: pc.localDescription?.sdp });
          let decoded = 0;
          for (let poll = 0; poll < 10 && decoded === 0; poll += 1) {
            await new Promise((resolve) => setTimeout(resolve, 1_000));
            const status = (await host.invoke("live_video_stream_control", {
              session,
              control: { visible: true, tileHeight: 180, freezeMs: 0, framesFresh: false },
            })) as { sourceKind: string };
            if (status.sourceKind === "none") break;
            (await pc.getStats()).forEach((entry: { type: string; kind?: string; framesDecoded?: number }) => {
              if (entry.type === "inbound-rtp" && entry.kind === "video") decoded = entry.framesDecoded ?? 0;
            });
          }
          return decoded > 0 ? decoded : undefined;
        } catch {
          return undefined;
        } finally {
          pc.close();
          await host.invoke("live_video_stream_stop", { session }).catch(() => undefined);
        }
      }, `spd_${room}`),
    60_000,
  );
  expect(frames).toBeGreaterThan(0);
});
