// The vendor window opened again by the interface when the game session is lost while a run goes on: the triggers,
// the limits on reopening, the result after 90 s, the retry ladder and the re-entry into the game.
import type { ReenterAnswer } from "../../client/liveClient";
import {
  isInactivityNotice,
  isSessionExpiry,
  NO_SOCKET_STREAK,
  nextReopenAt,
  REOPEN_ALERTS,
  type ReopenTrigger,
  reopenRefusal,
  retryWaitMs,
  WALLET_REPEAT_MS,
} from "../../domain/real";

const INACTIVITY_LINK_MS = 300_000;
const TAKEOVER_DOWN_MS = 30_000;
const SOCKET_DOWN_MS = 90_000;
const RESULT_AFTER_MS = 90_000;
const REENTER_AFTER_MS = 5_000;
const REENTER_AGAIN_MS = 10_000;
const REENTER_ATTEMPTS = 3;

export interface RecoveryHost {
  running(): boolean;
  linkUp(): boolean;
  windowOpen(): boolean;
  url(): string;
  /** Opens the window with the saved address: null when it opened, else the failure code. */
  open(): Promise<string | null>;
  reenter(): Promise<ReenterAnswer | null>;
  /** An order was accepted since the given time. */
  acceptedSince(at: number): boolean;
  log(tone: "info" | "warn" | "alert", text: string): void;
  record(kind: string, data: Record<string, unknown>): void;
}

export class VendorRecovery {
  readonly #host: RecoveryHost;
  readonly #history: number[] = [];
  #inactivityAt: number | null = null;
  #takeoverAt: number | null = null;
  /** When the page last saw its game socket close while tables were open; a link that came back clears it. */
  #socketClosedAt: number | null = null;
  /** When the link went down, while it is down. */
  #downAt: number | null = null;
  #downTimer: ReturnType<typeof setTimeout> | null = null;
  /** A reopen refused as too soon or too many, made once the limits allow it. */
  #deferred: ReturnType<typeof setTimeout> | null = null;
  #expiryCount = 0;
  #walletAt: number | null = null;
  #noSocket = 0;
  #ladder: ReturnType<typeof setTimeout> | null = null;

  constructor(host: RecoveryHost) {
    this.#host = host;
  }

  /** A notice of the vendor page. */
  notice(code: string, text: string, now: number): void {
    if (isInactivityNotice(code)) {
      this.#inactivityAt = now;
      void this.#trigger(null, now);
    } else if (code === "TAKEOVER_STAY") {
      this.#takeoverAt = now;
    } else if (code === "BRELLOW_REENTER" && text.includes("프라그마틱 라이브")) {
      this.#reenter(1, "provider");
    }
  }

  /** The game link went down or came back. */
  connection(state: string, now: number): void {
    if (this.#downTimer) clearTimeout(this.#downTimer);
    this.#downTimer = null;
    if (state !== "disconnected") {
      this.#downAt = null;
      if (state === "connected") this.#socketClosedAt = null;
      return;
    }
    this.#downAt = now;
    if (this.#inactivityAt !== null && now - this.#inactivityAt <= INACTIVITY_LINK_MS) {
      void this.#trigger(null, now);
      return;
    }
    if (this.#takeoverAt !== null) this.#watchDown("takeover_down", TAKEOVER_DOWN_MS);
    else if (this.#socketClosedAt !== null) this.#watchDown("game_socket_down", SOCKET_DOWN_MS);
  }

  /** The page's game socket closed while tables were open: a loss of the link that lasts 90 s reopens the window. */
  socketClosed(now: number): void {
    this.#socketClosedAt = now;
    if (this.#downAt !== null && this.#downTimer === null && this.#takeoverAt === null) {
      this.#watchDown("game_socket_down", Math.max(0, this.#downAt + SOCKET_DOWN_MS - now));
    }
  }

  #watchDown(trigger: "takeover_down" | "game_socket_down", waitMs: number): void {
    this.#downTimer = setTimeout(() => {
      this.#downTimer = null;
      if (!this.#host.linkUp()) void this.#trigger(trigger, Date.now());
    }, waitMs);
  }

  /** A refusal or rejection of an order, with its code and text. */
  refusal(code: string, text: string, now: number): void {
    if (code === "evo_session_expired") {
      void this.#trigger("evo_logout", now);
    } else if (isSessionExpiry(code, text)) {
      this.#expiryCount += 1;
      if (this.#expiryCount >= 2) {
        this.#expiryCount = 0;
        void this.#trigger("login_1039", now);
      }
    } else if (code === "1007") {
      const repeated = this.#walletAt !== null && now - this.#walletAt <= WALLET_REPEAT_MS;
      this.#walletAt = now;
      if (repeated) void this.#trigger("wallet_1007", now);
    }
  }

  /** The vendor accepted an order: the session-expiry and wallet counters start again. */
  accepted(): void {
    this.#expiryCount = 0;
    this.#walletAt = null;
    if (this.#deferred) clearTimeout(this.#deferred);
    this.#deferred = null;
  }

  /** A page send result: three orders in a row without a game socket reopen the window. */
  orderStatus(status: string, now: number): void {
    if (status === "sent") {
      this.#noSocket = 0;
      return;
    }
    if (status !== "no_socket") return;
    this.#noSocket += 1;
    if (this.#noSocket < NO_SOCKET_STREAK) return;
    this.#host.record("no_socket_streak", { count: this.#noSocket, link: this.#host.linkUp() ? "up" : "down" });
    if ((this.#noSocket - NO_SOCKET_STREAK) % 10 === 0) {
      this.#host.log(
        "warn",
        `⚠️ [업체 창] 주문이 게임에 닿지 않습니다(게임 연결 없음 ${this.#noSocket}번) — 업체 창을 다시 엽니다. 계속 안 되면 업체 창에서 바카라 멀티플레이를 열어 주세요.`,
      );
    }
    void this.#trigger("no_socket", now);
  }

  #refusal(trigger: ReopenTrigger | null, now: number) {
    return reopenRefusal({
      running: this.#host.running(),
      needsLinkLoss: trigger === null,
      linkUp: this.#host.linkUp(),
      windowOpen: this.#host.windowOpen(),
      url: this.#host.url(),
      history: this.#history,
      now,
    });
  }

  async #trigger(trigger: ReopenTrigger | null, now: number): Promise<void> {
    const why = this.#refusal(trigger, now);
    this.#host.record("vendor_reopen_expired", { reopen: why === null, ...(why && { why }), trigger });
    if (why === "too_soon" || why === "too_many") this.#defer(trigger, now);
    if (why === null) await this.#reopen(trigger, now);
  }

  /** The cause of a refused reopen still holds: it is decided again once a reopen is allowed, unless orders go in. */
  #defer(trigger: ReopenTrigger | null, now: number): void {
    if (this.#deferred) clearTimeout(this.#deferred);
    this.#deferred = setTimeout(() => {
      this.#deferred = null;
      void this.#trigger(trigger, Date.now());
    }, nextReopenAt(this.#history, now) - now);
  }

  async #reopen(trigger: ReopenTrigger | null, now: number): Promise<void> {
    this.#history.push(now);
    while (this.#history.length > 20) this.#history.shift();
    this.#host.log("alert", REOPEN_ALERTS[trigger ?? "expired"]);
    const failure = await this.#host.open();
    if (failure) {
      this.#host.log(
        "warn",
        trigger
          ? "⚠️ [업체 창] 세션 만료 뒤 업체 창을 다시 열지 못했습니다. 연결 탭에서 직접 열어 주세요."
          : "⚠️ [업체 창] 세션 만료 뒤 업체 창을 다시 열지 못했습니다 — 3분 뒤 다시 해 봅니다(계속 안 되면 연결 탭에서 직접 열어 주세요).",
      );
      if (!trigger) this.#retry(1);
      return;
    }
    this.#reenter(1, "reopen");
    setTimeout(() => {
      const back = this.#host.linkUp();
      const accepted = this.#host.acceptedSince(now);
      this.#host.record("vendor_reopen_expired_result", { back, accepted, trigger });
      if (!trigger) {
        if (back) this.#host.log("info", "✅ [업체 창] 세션 만료 뒤 게임에 다시 들어왔습니다.");
        else {
          this.#host.log(
            "warn",
            "⚠️ [업체 창] 다시 열었지만 게임에 아직 못 들어갔습니다 — 3분 뒤 다시 엽니다(계속 안 되면 업체 창에서 바카라 멀티플레이를 눌러 주세요).",
          );
          this.#retry(1);
        }
      } else if (back && accepted) this.#host.log("info", "✅ [업체 창] 다시 연 뒤 주문이 다시 접수됩니다.");
      else if (back) this.#host.log("info", "ℹ️ [업체 창] 다시 열었습니다 — 다음 주문이 접수되면 빨간 띠가 사라집니다.");
      else
        this.#host.log(
          "warn",
          "⚠️ [업체 창] 다시 열었지만 게임에 아직 못 들어갔습니다 — 업체 창에서 다시 로그인하거나 게임을 눌러 주세요.",
        );
    }, RESULT_AFTER_MS);
  }

  /** The retry ladder of a session expiry that did not come back: 3, 5, 10, 15 and then 30 minutes. */
  #retry(attempt: number, waitMs = retryWaitMs(attempt)): void {
    if (this.#ladder) clearTimeout(this.#ladder);
    this.#host.record("vendor_reopen_retry_wait", { attempt, waitMs });
    this.#ladder = setTimeout(() => void this.#retryNow(attempt), waitMs);
  }

  async #retryNow(attempt: number): Promise<void> {
    this.#ladder = null;
    const now = Date.now();
    if (this.#host.linkUp()) {
      this.#host.record("vendor_reopen_retry", { attempt, reopen: false, why: "link_up" });
      this.#host.log("info", "✅ [업체 창] 게임에 다시 들어왔습니다.");
      return;
    }
    const why = reopenRefusal({
      running: this.#host.running(),
      needsLinkLoss: false,
      linkUp: false,
      windowOpen: this.#host.windowOpen(),
      url: this.#host.url(),
      history: this.#history,
      now,
    });
    this.#host.record("vendor_reopen_retry", { attempt, reopen: why === null, ...(why && { why }) });
    if (why === "too_soon" || why === "too_many") {
      this.#retry(attempt, nextReopenAt(this.#history, now) - now);
      return;
    }
    if (why) return;
    this.#history.push(now);
    this.#host.log("alert", `🔄 [업체 창] 게임에 아직 못 들어가 업체 창을 다시 엽니다(${attempt}번째).`);
    const failure = await this.#host.open();
    if (failure) {
      this.#host.record("vendor_reopen_retry_result", { attempt, back: false, failed: true });
      this.#retry(attempt + 1);
      return;
    }
    this.#reenter(1, "retry");
    setTimeout(() => {
      const back = this.#host.linkUp();
      this.#host.record("vendor_reopen_retry_result", { attempt, back });
      if (back) this.#host.log("info", `✅ [업체 창] ${attempt}번째 다시 열기로 게임에 다시 들어왔습니다.`);
      else this.#retry(attempt + 1);
    }, RESULT_AFTER_MS);
  }

  /** 5 s after an open, the page is asked to re-enter the game; at most three times, 10 s apart. */
  #reenter(attempt: number, via: string): void {
    setTimeout(
      async () => {
        const answer = await this.#host.reenter();
        this.#host.record("vendor_reenter", {
          attempt,
          via,
          armed: answer?.armed ?? null,
          why: answer?.why ?? "no_reply",
          page: answer?.page ?? null,
        });
        if (answer?.page === "login")
          this.#host.log("warn", "🔑 [업체 창] 다시 연 화면이 로그인 화면입니다 — 업체 창에서 다시 로그인해 주세요.");
        if (answer?.armed === true || answer?.why === "pressed") return;
        if (answer?.why === "storage" || answer?.why === "no_window" || attempt >= REENTER_ATTEMPTS) return;
        this.#reenter(attempt + 1, via);
      },
      attempt === 1 ? REENTER_AFTER_MS : REENTER_AGAIN_MS,
    );
  }
}
