import { type LiveClient, type SpeedMove, type VendorWindowState, vendorUrlProblem } from "../../client/liveClient";
import { runEventSummary } from "../../domain/runEventSummary";
import { usageTrail } from "../../domain/usageTrail";
import type { LiveStore } from "./liveStore";
import type { RealPlay } from "./realPlay";

const ROOMS_NONE_MS = 90_000;

/** The vendor window as this page drives it: opening, closing, the speed rooms and what its state means for real play. */
export class VendorWindow {
  readonly #core: LiveStore;
  readonly #live: LiveClient | null;
  readonly #real: () => RealPlay;
  #autoOpened = false;
  #lastCloseReason: string | null = null;
  #roomsTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(core: LiveStore, live: LiveClient | null, real: () => RealPlay) {
    this.#core = core;
    this.#live = live;
    this.#real = real;
  }

  async open(): Promise<string | null> {
    if (!this.#live) return "desktop_unavailable";
    const address = this.#core.state.vendorUrl.trim();
    let host = "";
    try {
      host = new URL(address).host;
    } catch {
      // Not an address: the open refuses it below.
    }
    usageTrail.record("vendor_open", `host=${host}`);
    try {
      await this.#live.open(address);
      return null;
    } catch (failure) {
      const refusal = (failure as Error).message || "live_open_failed";
      const code = /^[a-z_]{1,48}$/.test(refusal) ? refusal : "error";
      usageTrail.record("vendor_state", `state=open_failed code=${code}`);
      this.#core.record("vendor_open_failed", { code });
      return refusal;
    }
  }

  /** Moves the second vendor's window to one of its speed rooms, recording what the window answered. */
  async speedEnter(idx: string): Promise<SpeedMove | null> {
    const reply = (await this.#live?.speedEnter(idx)) ?? null;
    this.#core.record("speed_enter", {
      idx,
      moved: reply?.moved ?? false,
      why: reply ? (reply.why ?? null) : "no_reply",
      page: reply?.page ?? null,
    });
    return reply;
  }

  close(): void {
    void this.#live?.close();
  }

  /** Once per page, after sign-in: the saved address opens by itself unless the operator turned that off. */
  async autoOpen(): Promise<void> {
    const { vendorAutoOpen, vendorState, vendorUrl } = this.#core.state;
    if (this.#autoOpened || !this.#live || !vendorAutoOpen || vendorState !== "closed") return;
    if (this.#lastCloseReason === "unresponsive" || vendorUrlProblem(vendorUrl.trim())) return;
    this.#autoOpened = true;
    const failure = await this.open();
    if (failure)
      this.#core.log("warn", "[업체 창] 저장된 주소로 자동으로 열지 못했습니다. 연결 탭에서 직접 열어 주세요.");
    else this.#core.log("system", "[업체 창] 저장된 주소로 자동으로 열었습니다.");
  }

  /** The window's new state, as the host told it. */
  changed(state: VendorWindowState, reason: string | null = null): void {
    const real = this.#real();
    this.#core.record("state", { vendor: state, reason });
    if (state === "closed") this.#lastCloseReason = reason;
    const shown = state === "navigated" ? "open" : state;
    if (shown === "open" && this.#core.state.vendorState !== "open") this.#watchRooms();
    this.#core.set({ vendorState: shown, ...(shown === "open" && { vendorWasOpen: true }) });
    if (state === "closed" && reason === "unresponsive") this.#unresponsiveClosed();
    if (state === "closed" || state === "navigated") real.vendorLost(state);
    if (state === "closed" && real.view.armed) void real.disarm("vendor_closed", { quiet: reason === "unresponsive" });
    else if (state === "navigated" && real.view.armed) void real.disarm("vendor_navigated");
    else if (shown === "open") real.vendorChanged();
  }

  /** The program closed a hung vendor window to open the same page again: what becomes of real play meanwhile. */
  #unresponsiveClosed(): void {
    const view = this.#real().view;
    const waiting = view.orders.filter((order) => ["intent", "sent", "relay_submitted"].includes(order.state)).length;
    const sub = view.armed
      ? `↳ 창이 다시 열리면 실베팅은 저절로 다시 켜집니다.${waiting > 0 ? ` 결과를 기다리던 실주문 ${waiting}건은 업체 확인 뒤 정리됩니다.` : ""}`
      : "↳ 창이 다시 열리면 그대로 이어 갑니다.";
    this.#core.log("warn", "⚠️ 업체 창이 멈춰서 프로그램이 같은 화면으로 다시 엽니다", sub);
  }

  /** 90 s after the window opened, a page that told of no table is recorded. */
  #watchRooms(): void {
    if (this.#roomsTimer) clearTimeout(this.#roomsTimer);
    this.#roomsTimer = setTimeout(() => {
      this.#roomsTimer = null;
      const last = this.#core.state.lastTableEventAt;
      if (last !== null && Date.now() - last < ROOMS_NONE_MS) return;
      let host = "";
      try {
        host = new URL(this.#core.state.vendorUrl).host;
      } catch {
        // No saved address: the host stays empty.
      }
      const data = {
        after: "90s",
        host,
        window: this.#core.state.vendorState,
        connection: this.#core.state.connection ?? "none",
        tables: this.#core.tables.size,
      };
      runEventSummary.feed("rooms_none", data);
      this.#core.record("rooms_none", data);
    }, ROOMS_NONE_MS);
  }
}
