// Every name of the practice pages' markup and sockets that we chose ourselves. The vendor's own attribute values
// (data-role "table", "timer", "bet-spot-Player" and the rest) are written where they are used; what is here is
// ours: the markup of winners, cards and shuffles, and the messages on the pages' sockets. Page scripts that read
// the practice pages take these names from here.

/** The host names of the practice world. All are reserved `.test` names, mapped to the practice server. */
export const PRACTICE_HOSTS = {
  /** The gaming site through which the operator reaches the games. */
  site: "www.casino-practice.test",
  /** The multiplay game, top-level on a sub-domain of the first Evolution domain of `resources/vendor-hosts.json`. */
  evolutionSubdomain: "babylon",
  /** The second vendor's game, on its speed-game host. */
  speed: "play.speed-baccarat.test",
} as const;

/** The multiplay page: its address names the app in the fragment; the sidebar frame adds its layout to it. */
export const MULTIPLAY_PATH = "/frontend/evo/r2/";
export const MULTIPLAY_FRAGMENT = "#app=baccarat.multiplay";
export const SIDEBAR_FRAGMENT = "#app=baccarat.multiplay&mwLayout=sidebar";

/** Attributes that our practice rows carry beside the vendor's own. */
export const ROW = {
  /** On each `[data-role="table"]` row: the round on the table now. */
  roundId: "data-round-id",
  /** On each row: "betting", "dealing", "result" or "shuffling". */
  phase: "data-phase",
  /** On each row: "true" while the shoe is being shuffled. */
  shuffling: "data-shuffling",
} as const;

/** Each dealt card is a `[data-role="card"]`; these attributes say where it lies and what it is. */
export const CARD = {
  /** "player" or "banker". */
  place: "data-card-place",
  /** Rank ("A", "2" to "9", "0" for the ten, "J", "Q", "K") and suit ("S", "H", "D", "C"), as "0H". */
  code: "data-card",
} as const;

/** The outcome of the round on a row, shown after the last card until the next round opens. */
export const RESULT = {
  role: "round-result",
  /** "P", "B" or "T". */
  winner: "data-winner",
  playerScore: "data-player-score",
  bankerScore: "data-banker-score",
  /** "true" when a hand made 8 or 9 with its first two cards. */
  natural: "data-natural",
  /** On a roulette wheel's row: the number that the ball fell on, 0 to 36. */
  number: "data-number",
} as const;

/** On each `[data-role="table"]` row of a roulette wheel: the game it runs. */
export const GAME_ATTRIBUTE = "data-game";

/** On a roulette wheel's row: its past numbers, oldest first, separated by commas. */
export const WHEEL_HISTORY_ATTRIBUTE = "data-wheel-history";

/**
 * On a roulette wheel's row: the wheel's own statistics, as its page shows them. How many spins they count, how often
 * each number from 0 to 36 came in them (37 counts, separated by commas), and the numbers it calls hot and cold.
 */
export const WHEEL_STATS = {
  games: "data-wheel-games",
  counts: "data-wheel-counts",
  hot: "data-wheel-hot",
  cold: "data-wheel-cold",
} as const;

/** Shown on a row while its shoe is shuffled. */
export const SHUFFLE_NOTICE_ROLE = "shuffle-notice";

/** On the speed-game page: each room is a `[data-speed-room]` element with the room number as its value. */
export const SPEED = {
  room: "data-speed-room",
  /** The outcomes of the room's shoe, one `[data-bead]` child each, oldest first, valued "P", "B" or "T". */
  bead: "data-bead",
  /** The shoe's number, on the room element. */
  shoe: "data-shoe",
  /** The bet buttons, valued "P", "B" or "T". */
  betButton: "data-speed-bet",
  /**
   * On the room element of the room page: the round on the table now. Its cards, result and shuffle notice carry the
   * same markup as a multiplay row's.
   */
  round: "data-speed-round",
  /** The whole seconds left to bet, the text of one element inside the room while betting is open. */
  seconds: "data-speed-seconds",
} as const;

/**
 * Practice only: on the multiplay page's sidebar frame, the window member through which a scenario makes a room
 * misbehave as a real page can: its spots moving, covered by something drawn over them, its stakes drawn so that
 * they cannot be read, or its result never shown. Each takes the room's page id (the row's data-tableid) and whether to start or stop.
 */
export const PRACTICE_CONTROL = "__practiceMultiplay";
export interface PracticeControl {
  move(pageId: string, on: boolean): void;
  cover(pageId: string, on: boolean): void;
  blurStakes(pageId: string, on: boolean): void;
  /** Draws no result on the room's row while on, as a page whose result never reached it; the next round opens. */
  holdResult(pageId: string, on: boolean): void;
  /** Where the room list is scrolled to, in pixels. */
  listTop(): number;
  /** The drawer's table families and video quality as they stand, and putting them back to the page's defaults. */
  settings(): { families: { name: string; on: boolean }[]; quality: "auto" | number };
  resetSettings(): void;
  /** Shows or takes away the vendor's session-expired screen. */
  expire(on: boolean): void;
  /** Makes the page's own script loop for ever, 50 ms after the call. */
  hang(): void;
}

/**
 * The paths of the pages' sockets. A page sends its bets on it ("bet": the table by its page id, that is the multiplay
 * row's data-tableid or the speed room's number, the round, the spot and the amount) and the clicks it did not take
 * because no person made them ("untrusted"); the server sends the whole picture first, then each table that changed,
 * and a "bet_result" for each bet.
 */
export const SOCKET_PATHS = { evolution: "/frontend/evo/socket", speed: "/socket" } as const;

/**
 * The menu drawer of the multiplay page, inside `[data-role="menu-container"]`. Each screen is one element whose
 * data-role names it; the heading of every screen but the menu has a back arrow, and every screen a close icon. The
 * Settings screen lists one row per table family with an on/off switch (aria-checked "true" or "false") and a video
 * quality row that shows "자동" or a height such as "486p"; the Quality screen offers "자동" and "사용자 지정", the
 * Custom screen the fixed heights.
 */
export const DRAWER = {
  screenPrefix: "menu-screen-",
  tile: "menu-tile",
  back: "drawer-back",
  close: "drawer-close",
  family: "settings-family",
  familyName: "settings-family-name",
  familySwitch: "settings-switch",
  qualityRow: "settings-quality",
  qualityValue: "settings-quality-value",
  qualityOption: "quality-option",
  height: "quality-height",
  /** Shown over the whole page once the vendor's session has expired. */
  expired: "session-expired",
} as const;
