// The practice speed-game page of the second vendor: its lobby lists every room, "/room/<n>" shows one. Bets go
// over the page's socket, which is also what an order relay of the host's page scripts would use.
import type { Spot, TableView } from "../casino";
import { CARD, RESULT, SHUFFLE_NOTICE_ROLE, SOCKET_PATHS, SPEED } from "../vocabulary";
import { Camera } from "./camera";
import { cardText, connect, element, practiceBanner, won } from "./dom";

const CHIPS = [1_000, 5_000, 10_000];
const SIDES: { side: "P" | "B" | "T"; spot: Spot; label: string }[] = [
  { side: "P", spot: "Player", label: "플레이어" },
  { side: "B", spot: "Banker", label: "뱅커" },
  { side: "T", spot: "Tie", label: "타이" },
];

const onlyRoom = /^\/room\/(\d{1,6})\/?$/.exec(location.pathname)?.[1] ?? null;
let tables: TableView[] = [];
let balance = 0;
let offsetMs = 0;
let chip = CHIPS[0] ?? 1_000;

const rooms = element("div", { class: "speed-rooms" });
const wallet = element("div", { class: "wallet", "data-practice": "wallet" });
const chips = element("div", { class: "speed-chips" });
const socket = connect(SOCKET_PATHS.speed, (message) => {
  if (typeof message.serverNow === "number") offsetMs = message.serverNow - Date.now();
  if (typeof message.balance === "number") balance = message.balance;
  if (message.type === "state") tables = message.tables as TableView[];
  if (message.type === "table" && message.table) {
    const table = message.table as TableView;
    tables = tables.map((known) => (known.pageId === table.pageId ? table : known));
  }
  render();
});

// One camera per room, kept across renders so that a copy of its video stays on the same element.
const cameras = new Map<string, { camera: Camera; video: HTMLVideoElement }>();

function cameraOf(table: TableView): HTMLVideoElement {
  const known = cameras.get(table.pageId);
  if (known) return known.video;
  const camera = new Camera(table.name, (Number(table.pageId) * 53) % 360);
  const video = element("video", { class: "room-video", muted: "", autoplay: "", playsinline: "" }) as HTMLVideoElement;
  video.muted = true;
  video.srcObject = camera.stream;
  void video.play().catch(() => undefined);
  cameras.set(table.pageId, { camera, video });
  return video;
}

function trusted(event: Event, table: string | null, target: string): boolean {
  if (event.isTrusted) return true;
  socket.send({ type: "untrusted", table, target });
  return false;
}

function room(table: TableView): HTMLElement {
  const seconds =
    table.phase === "betting" && table.closesAt !== null
      ? Math.max(0, Math.ceil((table.closesAt - (Date.now() + offsetMs)) / 1_000))
      : null;
  const beads = element(
    "div",
    { class: "beads" },
    ...table.beads.map((bead) => element("span", { [SPEED.bead]: bead, class: `bead bead-${bead}` }, bead)),
  );
  const buttons = SIDES.map(({ side, spot, label }) => {
    const button = element(
      "button",
      { [SPEED.betButton]: side, class: `speed-bet bet-${side}` },
      `${label} ${won(table.stakes[spot])}`,
    );
    button.addEventListener("click", (event) => {
      if (trusted(event, table.pageId, `bet:${side}`))
        socket.send({ type: "bet", table: table.pageId, roundId: table.roundId, spot, amount: chip });
    });
    return button;
  });
  const result = table.result
    ? element(
        "span",
        {
          "data-role": RESULT.role,
          [RESULT.winner]: table.result.winner,
          [RESULT.playerScore]: String(table.result.player),
          [RESULT.bankerScore]: String(table.result.banker),
          [RESULT.natural]: String(table.result.natural),
          class: "result",
        },
        `${table.result.winner} ${table.result.player}:${table.result.banker}`,
      )
    : "";
  const roomAttributes: Record<string, string> = { [SPEED.room]: table.pageId, [SPEED.shoe]: String(table.shoe) };
  // The room page names its round; the lobby only lists the rooms' roads.
  if (onlyRoom !== null && table.roundId) roomAttributes[SPEED.round] = table.roundId;
  return element(
    "section",
    { ...roomAttributes, class: "speed-room" },
    element("h2", {}, table.name),
    onlyRoom === null ? "" : cameraOf(table),
    element(
      "div",
      { class: "phase", "data-closes-at": String(table.phase === "betting" ? (table.closesAt ?? "") : "") },
      ...phaseText(table.phase, seconds),
    ),
    table.phase === "shuffling" ? element("span", { "data-role": SHUFFLE_NOTICE_ROLE, class: "shuffle" }, "셔플") : "",
    element(
      "div",
      { class: "cards" },
      ...table.cards.map((card) =>
        element(
          "span",
          { "data-role": "card", [CARD.place]: card.place, [CARD.code]: card.card, class: `card ${card.place}` },
          cardText(card.card),
        ),
      ),
      result,
    ),
    beads,
    element("div", { class: "bets" }, ...buttons),
    onlyRoom === null
      ? element("a", { href: `/room/${table.pageId}` }, "방 들어가기")
      : element("a", { href: "/" }, "로비로"),
  );
}

const PHASE_TEXT: Record<TableView["phase"], string> = {
  betting: "베팅",
  dealing: "카드 공개 중",
  result: "결과",
  shuffling: "셔플 중",
};

function phaseText(phase: TableView["phase"], seconds: number | null): (string | HTMLElement)[] {
  if (phase !== "betting" || seconds === null) return [PHASE_TEXT[phase]];
  return ["베팅 ", element("b", { [SPEED.seconds]: "" }, String(seconds)), "초"];
}

/** Counts the betting time down between the server's messages, without redrawing what a person may be pressing. */
function tick(): void {
  for (const phase of rooms.querySelectorAll<HTMLElement>("[data-closes-at]")) {
    const closesAt = Number(phase.dataset.closesAt);
    if (!phase.dataset.closesAt || !Number.isFinite(closesAt)) continue;
    phase.replaceChildren(
      ...phaseText("betting", Math.max(0, Math.ceil((closesAt - (Date.now() + offsetMs)) / 1_000))),
    );
  }
}

function render(): void {
  rooms.replaceChildren(...tables.filter((table) => onlyRoom === null || table.pageId === onlyRoom).map(room));
  wallet.textContent = `잔고 ₩${won(balance)}`;
  chips.replaceChildren(
    ...CHIPS.map((amount) => {
      const button = element("button", { class: amount === chip ? "chip selected" : "chip" }, won(amount));
      button.addEventListener("click", (event) => {
        if (!trusted(event, null, `chip:${amount}`)) return;
        chip = amount;
        render();
      });
      return button;
    }),
  );
}

document.body.append(
  practiceBanner("연습용 페이지 · PRACTICE — 스피드 바카라 연습 테이블입니다. 실제 게임이 아닙니다."),
  element(
    "header",
    { class: "speed-head" },
    element("h1", {}, onlyRoom === null ? "스피드 바카라 로비" : `스피드 바카라 ${onlyRoom}`),
    chips,
    wallet,
  ),
  rooms,
);
setInterval(tick, 250);
