// When the interface opens the vendor window again by itself: the triggers of a lost game session, and the limits
// on reopening (not within 3 minutes of the last, not more than 6 times an hour). Pure rules.

export type ReopenTrigger =
  "takeover_down" | "game_socket_down" | "evo_logout" | "login_1039" | "wallet_1007" | "no_socket";
export type ReopenRefusal = "not_running" | "link_up" | "not_open" | "no_url" | "too_soon" | "too_many";

export const REOPEN_GAP_MS = 180_000;
export const REOPEN_HOUR_MS = 3_600_000;
export const REOPEN_PER_HOUR = 6;
export const WALLET_REPEAT_MS = 120_000;
export const NO_SOCKET_STREAK = 3;
export const RETRY_WAITS_MS = [180_000, 300_000, 600_000, 900_000, 1_800_000];

/** Whether a reopen may happen now; null when it may. */
export function reopenRefusal(input: {
  running: boolean;
  /** A session expiry without a trigger waits for the link to go down. */
  needsLinkLoss: boolean;
  linkUp: boolean;
  windowOpen: boolean;
  url: string;
  history: readonly number[];
  now: number;
}): ReopenRefusal | null {
  if (!input.running) return "not_running";
  if (input.needsLinkLoss && input.linkUp) return "link_up";
  if (!input.windowOpen) return "not_open";
  if (!/^https:\/\//i.test(input.url.trim())) return "no_url";
  const recent = input.history.filter((at) => input.now - at < REOPEN_HOUR_MS);
  if (recent.some((at) => input.now - at < REOPEN_GAP_MS)) return "too_soon";
  if (recent.length >= REOPEN_PER_HOUR) return "too_many";
  return null;
}

/** When a refused reopen may be tried again: 3 minutes after the last, or an hour after the sixth-last; 10 s at least. */
export function nextReopenAt(history: readonly number[], now: number): number {
  const recent = history.filter((at) => now - at < REOPEN_HOUR_MS).sort((a, b) => a - b);
  const last = recent.at(-1);
  let at = last === undefined ? now : last + REOPEN_GAP_MS;
  const sixthLast = recent.length >= REOPEN_PER_HOUR ? recent[recent.length - REOPEN_PER_HOUR] : undefined;
  if (sixthLast !== undefined) at = Math.max(at, sixthLast + REOPEN_HOUR_MS);
  return Math.max(at, now + 10_000);
}

/** The wait before retry attempt n (from 1): 3, 5, 10 and 15 minutes, then 30. */
export const retryWaitMs = (attempt: number): number =>
  RETRY_WAITS_MS[Math.min(Math.max(attempt, 1), RETRY_WAITS_MS.length) - 1] ?? 1_800_000;

const INACTIVITY = new Set([
  "INACTIVITY_NO_BUTTON",
  "TAKEOVER_NO_BUTTON",
  "TAKEOVER_STILL_OPEN",
  "TAKEOVER_STUCK",
  "TAKEOVER_CLICK_FAILED",
]);
export const isInactivityNotice = (code: string): boolean => INACTIVITY.has(code);

export const REOPEN_ALERTS: Record<ReopenTrigger | "expired", string> = {
  no_socket: "🔄 [업체 창] 주문이 게임에 닿지 않아 업체 창을 다시 엽니다(연결 탭 «업체 창 열기» 와 같음).",
  wallet_1007:
    "🔄 [업체 창] 업체 지갑 · 세션 오류(1007)가 거듭되어 업체 창을 다시 엽니다(연결 탭 «업체 창 열기» 와 같음).",
  evo_logout: "🔄 [업체 창] 업체 로그인이 풀렸습니다 — 업체 창을 다시 엽니다(연결 탭 «업체 창 열기» 와 같음).",
  login_1039: "🔄 [업체 창] 업체 로그인이 풀렸습니다 — 업체 창을 다시 엽니다(연결 탭 «업체 창 열기» 와 같음).",
  takeover_down: "🔄 [업체 창] 세션 만료 — 업체 창을 다시 엽니다(연결 탭 «업체 창 열기» 와 같음).",
  game_socket_down: "🔄 [업체 창] 세션 만료 — 업체 창을 다시 엽니다(연결 탭 «업체 창 열기» 와 같음).",
  expired: "🔄 [업체 창] 세션 만료 — 업체 창을 다시 엽니다(연결 탭 «업체 창 열기» 와 같음).",
};
