// The practice multiplay page. Top-level it shows the sidebar frame; inside the frame (its address carries the
// sidebar layout) it shows the virtualised room list, the chip tray, the wallet and the menu. It takes only clicks
// that a person made: a click from a script is turned away and reported to the server's ledger.
import type { Outcome } from "../../../web/src/domain/baccarat";
import type { Spot, TableView } from "../casino";
import {
  CARD,
  DRAWER,
  GAME_ATTRIBUTE,
  MULTIPLAY_PATH,
  PRACTICE_CONTROL,
  type PracticeControl,
  RESULT,
  ROW,
  SHUFFLE_NOTICE_ROLE,
  SIDEBAR_FRAGMENT,
  SOCKET_PATHS,
  WHEEL_HISTORY_ATTRIBUTE,
  WHEEL_STATS,
} from "../vocabulary";
import { Camera } from "./camera";
import { cardText, connect, element, gameClock, historyClock, practiceBanner, won } from "./dom";

/** The numbers a wheel's statistics call hot (the most frequent) and cold (the least), `size` each, lower first. */
function hotAndCold(counts: readonly number[], size = 5): { hot: number[]; cold: number[] } {
  const numbers = counts.map((count, number) => ({ count, number }));
  const by = (sign: number) =>
    [...numbers]
      .sort((a, b) => sign * (b.count - a.count) || a.number - b.number)
      .slice(0, size)
      .map((each) => each.number);
  return { hot: by(1), cold: by(-1) };
}

const ROW_HEIGHT = 168;
const OVERSCAN_ROWS = 2;
const CHIPS = [1_000, 5_000, 10_000, 25_000, 125_000, 500_000];
const SPOTS: readonly Spot[] = ["Player", "Banker", "Tie", "PlayerPair", "BankerPair"];
const SPOT_LABELS: Record<Spot, string> = { Player: "P", Banker: "B", Tie: "T", PlayerPair: "PP", BankerPair: "BP" };
const WINNER_TEXT: Record<Outcome, string> = { P: "플레이어 승", B: "뱅커 승", T: "타이" };
const BANNER = "연습용 페이지 · PRACTICE — 실제 게임이 아닙니다. 가상의 칩만 오갑니다.";

interface HistoryEntry {
  at: string;
  tableId: string;
  spot: Spot;
  amount: number;
}

function topDocument(): void {
  document.body.append(
    practiceBanner(BANNER),
    element(
      "div",
      { class: "sidebar-container", style: "overflow-y: auto" },
      element("iframe", { src: MULTIPLAY_PATH + SIDEBAR_FRAGMENT, title: "practice multiplay" }),
    ),
  );
}

/** One room of the list, built once and updated in place, so that a press is never lost to a redraw. */
class Row {
  readonly element: HTMLElement;
  private readonly name = element("span", { "data-role": "table-name", class: "name" });
  private readonly clock = element("span", { "data-role": "game-time", class: "clock" });
  private readonly timer = element("span", { "data-role": "timer", class: "timer" });
  private readonly min = element("span", { "data-role": "table-limit-min-amount" });
  private readonly max = element("span", { "data-role": "table-limit-max-amount" });
  private readonly cards = element("div", { class: "cards" });
  private readonly stakes = new Map<Spot, HTMLElement>();
  private readonly cover = element("div", { class: "practice-cover" }, "연습: 가림");
  private readonly spots = element("div", { class: "spots" });
  private shownCards = "";

  private player: HTMLVideoElement | null = null;

  constructor(pageId: string, onSpot: (event: Event, spot: Spot) => void, onCamera: (event: Event) => void) {
    const spots = this.spots;
    for (const spot of SPOTS) {
      const stake = element("span", { "data-role": "chip-value", class: "stake" }, "0");
      const button = element(
        "button",
        { "data-role": `bet-spot-${spot}`, class: `spot spot-${spot}` },
        element("span", { class: "label" }, SPOT_LABELS[spot]),
        stake,
      );
      button.addEventListener("click", (event) => onSpot(event, spot));
      this.stakes.set(spot, stake);
      spots.append(button);
    }
    this.element = element(
      "div",
      { "data-role": "table", "data-tableid": pageId, class: "room" },
      element(
        "div",
        { class: "room-head" },
        this.name,
        this.clock,
        this.timer,
        element("span", { class: "limits" }, "₩", this.min, " – ", this.max),
        this.cameraButton(onCamera),
      ),
      this.cards,
      spots,
    );
  }

  private cameraButton(onCamera: (event: Event) => void): HTMLElement {
    const button = element("button", { "data-role": "video-button", class: "video-button", title: "영상" }, "▶");
    button.addEventListener("click", onCamera);
    return button;
  }

  /** Shows the room's camera as a small player, or takes the player away. */
  showCamera(stream: MediaStream | null): void {
    if (!stream) {
      this.player?.remove();
      this.player = null;
      return;
    }
    if (this.player?.srcObject === stream) return;
    this.player?.remove();
    const player = element("video", { class: "room-video", muted: "", autoplay: "", playsinline: "" });
    player.muted = true;
    player.srcObject = stream;
    this.element.append(player);
    void player.play().catch(() => undefined);
    this.player = player;
  }

  /**
   * Practice only: a moving room's spots also step aside whenever the mouse moves. Its drift is drawn frame by frame,
   * and a loaded machine can read the page twice within one frame; a step taken at once shows in every reading.
   */
  stepAside(): void {
    this.spots.style.marginLeft = this.spots.style.marginLeft === "24px" ? "0px" : "24px";
  }

  show(table: TableView, index: number, now: number, practice: PracticeState): void {
    const row = this.element;
    row.classList.toggle("practice-moving", practice.moving.has(table.pageId));
    if (!practice.moving.has(table.pageId)) this.spots.style.marginLeft = "";
    if (practice.covered.has(table.pageId)) row.append(this.cover);
    else this.cover.remove();
    const blurred = practice.blurred.has(table.pageId);
    row.style.top = `${index * ROW_HEIGHT}px`;
    row.setAttribute(ROW.roundId, table.roundId);
    if (table.game === "roulette") {
      if (!table.unmarked) row.setAttribute(GAME_ATTRIBUTE, "roulette");
      row.setAttribute(WHEEL_HISTORY_ATTRIBUTE, table.spins.join(","));
      if (table.wheelStats) {
        const { hot, cold } = hotAndCold(table.wheelStats.counts);
        row.setAttribute(WHEEL_STATS.games, String(table.wheelStats.games));
        row.setAttribute(WHEEL_STATS.counts, table.wheelStats.counts.join(","));
        row.setAttribute(WHEEL_STATS.hot, hot.join(","));
        row.setAttribute(WHEEL_STATS.cold, cold.join(","));
      }
    }
    row.setAttribute(ROW.phase, table.phase);
    row.setAttribute(ROW.shuffling, String(table.phase === "shuffling"));
    this.name.textContent = table.name;
    this.clock.textContent = table.openedAt === null ? "" : gameClock(table.openedAt);
    this.min.textContent = won(table.min);
    this.max.textContent = won(table.max);
    for (const spot of SPOTS) {
      const stake = this.stakes.get(spot);
      // A stake that the page shows blurred cannot be read, as when the vendor draws it as an animation.
      if (stake) stake.textContent = blurred && table.stakes[spot] > 0 ? "₩···" : won(table.stakes[spot]);
    }
    this.countDown(table, now);
    const result = practice.held.has(table.pageId) ? null : table.result;
    const cards = JSON.stringify([table.phase, table.cards, result]);
    if (cards !== this.shownCards) {
      this.shownCards = cards;
      this.cards.replaceChildren(...cardLine({ ...table, result }));
    }
  }

  countDown(table: TableView, now: number): void {
    const open = table.phase === "betting" && table.closesAt !== null;
    this.timer.textContent = open ? String(Math.max(0, Math.ceil(((table.closesAt ?? 0) - now) / 1_000))) : "";
  }
}

function cardLine(table: TableView): HTMLElement[] {
  if (table.phase === "shuffling")
    return [element("span", { "data-role": SHUFFLE_NOTICE_ROLE, class: "shuffle" }, "셔플 중")];
  const line = table.cards.map((card) =>
    element(
      "span",
      { "data-role": "card", [CARD.place]: card.place, [CARD.code]: card.card, class: `card ${card.place}` },
      cardText(card.card),
    ),
  );
  const result = table.result;
  if (result && result.number !== undefined) {
    line.push(
      element(
        "span",
        {
          "data-role": RESULT.role,
          [RESULT.winner]: result.winner,
          [RESULT.playerScore]: "0",
          [RESULT.bankerScore]: "0",
          [RESULT.natural]: "false",
          [RESULT.number]: String(result.number),
          class: `result roulette winner-${result.winner}`,
        },
        `${result.number}`,
      ),
    );
  } else if (result) {
    line.push(
      element(
        "span",
        {
          "data-role": RESULT.role,
          [RESULT.winner]: result.winner,
          [RESULT.playerScore]: String(result.player),
          [RESULT.bankerScore]: String(result.banker),
          [RESULT.natural]: String(result.natural),
          class: `result winner-${result.winner}`,
        },
        `${WINNER_TEXT[result.winner]} ${result.player}:${result.banker}`,
      ),
    );
  }
  return line;
}

/** The drawer's presentation settings, as the vendor keeps them per player. */
export interface DrawerSettings {
  families: { name: string; on: boolean }[];
  /** "auto" or a height in lines. */
  quality: "auto" | number;
}

const QUALITY_HEIGHTS = [360, 486, 720];

const defaultSettings = (): DrawerSettings => ({
  families: [
    { name: "바카라", on: true },
    { name: "스피드 바카라", on: true },
    { name: "코리안 스피드 바카라", on: false },
    { name: "라이트닝 바카라", on: true },
    { name: "노 커미션 바카라", on: false },
  ],
  quality: "auto",
});

/** What a scenario made the practice page do to its rooms, by page id. */
interface PracticeState {
  moving: Set<string>;
  covered: Set<string>;
  blurred: Set<string>;
  held: Set<string>;
}

class Multiplay {
  private readonly practice: PracticeState = {
    moving: new Set(),
    covered: new Set(),
    blurred: new Set(),
    held: new Set(),
  };
  private settings = defaultSettings();
  private readonly expired = element(
    "div",
    { "data-role": DRAWER.expired, class: "session-expired" },
    element("strong", {}, "세션이 만료되었습니다"),
    element("span", {}, "다시 로그인해 주세요. Your session has expired."),
  );
  private tables: TableView[] = [];
  private history: HistoryEntry[] = [];
  // Unknown until the server's first message: the wallet shows no amount before it.
  private balance: number | null = null;
  private clockOffsetMs = 0;
  private selected = 10_000;
  private readonly list = element("div", { "data-role": "tablesList", class: "tables-list" });
  private readonly spacer = element("div", { class: "tables-spacer" });
  private readonly revolver = element("div", { class: "revolver", hidden: "" });
  private readonly selectedChip = element("button", { "data-role": "selected-chip", class: "chip selected" });
  private readonly wallet = element("div", { "data-role": "footer-balance", class: "wallet" });
  private readonly menu = element("div", { "data-role": "menu-container", class: "menu" });
  private readonly rows = new Map<string, Row>();
  private readonly cameras = new Map<string, Camera>();
  private readonly socket = connect(SOCKET_PATHS.evolution, (message) => this.receive(message));

  mount(): void {
    this.list.append(this.spacer);
    this.list.addEventListener("scroll", () => this.render());
    document.addEventListener(
      "pointermove",
      () => {
        for (const pageId of this.practice.moving) this.rows.get(pageId)?.stepAside();
      },
      true,
    );
    const menuButton = element("button", { "data-role": "menu-button", class: "menu-button" }, "☰");
    menuButton.addEventListener("click", (event) => this.trusted(event, null, "menu") && this.openMenu());
    this.selectedChip.addEventListener("click", (event) => {
      if (this.trusted(event, null, "selected-chip")) this.revolver.toggleAttribute("hidden");
    });
    for (const amount of CHIPS) {
      const chip = element(
        "button",
        { "data-role": "revolver-chip-item", class: "chip" },
        element("span", { "data-role": "chip-value" }, won(amount)),
      );
      chip.addEventListener("click", (event) => {
        if (!this.trusted(event, null, `chip:${amount}`)) return;
        this.selected = amount;
        this.revolver.setAttribute("hidden", "");
        this.renderFooter();
      });
      this.revolver.append(chip);
    }
    document.body.append(
      practiceBanner(BANNER),
      element("div", { class: "toolbar" }, menuButton, element("span", { class: "title" }, "멀티플레이 바카라 (연습)")),
      this.menu,
      this.list,
      element("footer", { class: "footer" }, this.revolver, this.selectedChip, this.wallet),
    );
    this.renderFooter();
    setInterval(() => this.tick(), 250);
    this.offerPracticeControl();
  }

  /**
   * Practice only: lets a scenario make a room's spots move, cover them, draw their stakes unreadably, or keep its
   * result off the page.
   */
  private offerPracticeControl(): void {
    const toggle = (set: Set<string>) => (pageId: string, on: boolean) => {
      if (on) set.add(pageId);
      else set.delete(pageId);
      this.render();
    };
    const control: PracticeControl = {
      move: toggle(this.practice.moving),
      cover: toggle(this.practice.covered),
      blurStakes: toggle(this.practice.blurred),
      holdResult: toggle(this.practice.held),
      listTop: () => this.list.scrollTop,
      settings: () => structuredClone(this.settings),
      resetSettings: () => {
        this.settings = defaultSettings();
        this.menu.replaceChildren();
      },
      expire: (on: boolean) => {
        if (on) document.body.append(this.expired);
        else this.expired.remove();
      },
      hang: () => {
        // The page's own code stops answering, as a page whose script loops does.
        setTimeout(() => {
          for (;;) {
            // Never ends.
          }
        }, 50);
      },
    };
    Object.defineProperty(window, PRACTICE_CONTROL, { value: control });
  }

  /** Whether a person made the click; a scripted click is reported and goes no further. */
  private trusted(event: Event, table: string | null, target: string): boolean {
    if (event.isTrusted) return true;
    this.socket.send({ type: "untrusted", table, target });
    return false;
  }

  private receive(message: Record<string, unknown>): void {
    if (typeof message.serverNow === "number") this.clockOffsetMs = message.serverNow - Date.now();
    if (typeof message.balance === "number") this.balance = message.balance;
    if (message.type === "state") {
      this.tables = message.tables as TableView[];
      this.history = message.history as HistoryEntry[];
      this.spacer.style.height = `${this.tables.length * ROW_HEIGHT}px`;
    } else if (message.type === "table" && message.table) {
      const table = message.table as TableView;
      this.tables = this.tables.map((known) => (known.pageId === table.pageId ? table : known));
    } else if (message.type === "bet_result" && message.ok && message.entry) {
      this.history = [...this.history, message.entry as HistoryEntry].slice(-50);
    }
    this.render();
    this.renderFooter();
  }

  private now(): number {
    return Date.now() + this.clockOffsetMs;
  }

  /** Renders only the rows that the list shows, and a few around them. Rows are updated in place. */
  private render(): void {
    const first = Math.max(0, Math.floor(this.list.scrollTop / ROW_HEIGHT) - OVERSCAN_ROWS);
    const last = Math.min(
      this.tables.length,
      Math.ceil((this.list.scrollTop + this.list.clientHeight) / ROW_HEIGHT) + OVERSCAN_ROWS,
    );
    const shown = this.tables.slice(first, last);
    const wanted = new Set(shown.map((table) => table.pageId));
    for (const [pageId, row] of this.rows) {
      // A room whose camera plays keeps its row, as the player would go with it.
      if (wanted.has(pageId) || this.cameras.has(pageId)) continue;
      row.element.remove();
      this.rows.delete(pageId);
    }
    shown.forEach((table, offset) => {
      let row = this.rows.get(table.pageId);
      if (!row) {
        row = new Row(
          table.pageId,
          (event, spot) => this.bet(event, table.pageId, spot),
          (event) => this.toggleCamera(event, table),
        );
        this.rows.set(table.pageId, row);
        this.spacer.append(row.element);
      }
      row.show(table, first + offset, this.now(), this.practice);
      row.showCamera(this.cameras.get(table.pageId)?.stream ?? null);
    });
    for (const [pageId, camera] of this.cameras) {
      const index = this.tables.findIndex((table) => table.pageId === pageId);
      const row = this.rows.get(pageId);
      const table = this.tables[index];
      if (row && table && !wanted.has(pageId)) row.show(table, index, this.now(), this.practice);
      row?.showCamera(camera.stream);
    }
  }

  /** The room's video button opens its camera, or closes it. */
  private toggleCamera(event: Event, table: TableView): void {
    if (!this.trusted(event, table.pageId, "video-button")) return;
    const open = this.cameras.get(table.pageId);
    if (open) {
      open.close();
      this.cameras.delete(table.pageId);
      this.rows.get(table.pageId)?.showCamera(null);
    } else {
      const index = this.tables.findIndex((known) => known.pageId === table.pageId);
      this.cameras.set(table.pageId, new Camera(table.name, (index * 47) % 360));
    }
    this.render();
  }

  private bet(event: Event, pageId: string, spot: Spot): void {
    if (!this.trusted(event, pageId, `spot:${spot}`)) return;
    const table = this.tables.find((known) => known.pageId === pageId);
    if (table) this.socket.send({ type: "bet", table: pageId, roundId: table.roundId, spot, amount: this.selected });
  }

  private renderFooter(): void {
    this.selectedChip.replaceChildren(element("span", { "data-role": "chip-value" }, won(this.selected)));
    this.wallet.replaceChildren(
      element("span", { "data-role": "balance-label-title" }, "잔고"),
      ": ",
      element("span", { "data-role": "balance-label-value" }, this.balance === null ? "" : `₩${won(this.balance)}`),
    );
  }

  /** Refreshes the countdowns between the server's messages. */
  private tick(): void {
    for (const table of this.tables) this.rows.get(table.pageId)?.countDown(table, this.now());
  }

  /** A screen of the drawer: its heading with the back arrow (except on the menu) and the close icon. */
  private screen(name: string, title: string, back: (() => void) | null, ...content: HTMLElement[]): HTMLElement {
    const close = element("button", { class: "close", "data-role": DRAWER.close, "aria-label": "닫기" }, "×");
    close.addEventListener("click", (event) => this.trusted(event, null, "close") && this.menu.replaceChildren());
    const heading = element("div", { class: "title-row" });
    if (back) {
      const arrow = element("button", { class: "back", "data-role": DRAWER.back, "aria-label": "뒤로" }, "‹");
      arrow.addEventListener("click", (event) => this.trusted(event, null, "back") && back());
      heading.append(arrow);
    }
    heading.append(element("h2", {}, title), close);
    return element("div", { "data-role": `${DRAWER.screenPrefix}${name}` }, heading, ...content);
  }

  private show(screen: HTMLElement): void {
    this.menu.replaceChildren(screen);
  }

  private button(role: string, label: string, target: string, then: () => void, ...content: (Node | string)[]) {
    const node = element("button", { class: "menu-link", "data-role": role }, label, ...content);
    node.addEventListener("click", (event) => this.trusted(event, null, target) && then());
    return node;
  }

  private openMenu(): void {
    this.show(
      this.screen(
        "menu",
        "메뉴",
        null,
        this.button(DRAWER.tile, "설정", "settings", () => this.openSettings()),
        this.button(DRAWER.tile, "게임 기록", "history", () => this.openHistory()),
      ),
    );
  }

  private openSettings(): void {
    const rows = this.settings.families.map((family, index) => {
      const toggle = element("button", {
        class: `switch ${family.on ? "on" : "off"}`,
        role: "switch",
        "data-role": DRAWER.familySwitch,
        "aria-checked": String(family.on),
      });
      toggle.addEventListener("click", (event) => {
        if (!this.trusted(event, null, `family:${index}`)) return;
        family.on = !family.on;
        this.openSettings();
      });
      return element(
        "div",
        { class: "family", "data-role": DRAWER.family },
        element("span", { "data-role": DRAWER.familyName }, family.name),
        toggle,
      );
    });
    const quality = this.settings.quality === "auto" ? "자동" : `${this.settings.quality}p`;
    const qualityRow = this.button(
      DRAWER.qualityRow,
      "영상 화질 ",
      "quality",
      () => this.openQuality(),
      element("span", { "data-role": DRAWER.qualityValue }, quality),
    );
    this.show(
      this.screen(
        "settings",
        "설정",
        () => this.openMenu(),
        element("div", { class: "families" }, element("h3", {}, "로비에 보일 게임"), ...rows),
        qualityRow,
      ),
    );
  }

  private openQuality(): void {
    this.show(
      this.screen(
        "quality",
        "영상 화질",
        () => this.openSettings(),
        this.button(DRAWER.qualityOption, "자동", "quality:auto", () => {
          this.settings.quality = "auto";
          this.openSettings();
        }),
        this.button(DRAWER.qualityOption, "사용자 지정", "quality:custom", () => this.openCustom()),
      ),
    );
  }

  private openCustom(): void {
    const heights = QUALITY_HEIGHTS.map((height) =>
      this.button(DRAWER.height, `${height}p`, `quality:${height}`, () => {
        this.settings.quality = height;
      }),
    );
    this.show(this.screen("custom", "사용자 지정", () => this.openQuality(), ...heights));
  }

  private openHistory(): void {
    const names = new Map(this.tables.map((table) => [`evo_${table.pageId}`, table.name]));
    const items = [...this.history]
      .reverse()
      .map((entry) =>
        element(
          "div",
          { "data-role": "history-item", class: "history-item" },
          element("span", {}, names.get(entry.tableId) ?? entry.tableId),
          element("span", {}, historyClock(Date.parse(entry.at))),
          element("span", {}, `${SPOT_LABELS[entry.spot]} ₩${won(entry.amount)}`),
        ),
      );
    this.show(this.screen("history", "게임 기록", () => this.openMenu(), element("div", {}, ...items)));
  }
}

if (location.hash === SIDEBAR_FRAGMENT) new Multiplay().mount();
else topDocument();
