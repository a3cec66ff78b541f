import { isQuietSite, QUIET_TEXT, quietPeriodAt } from "../../domain/real";
import { runEventSummary } from "../../domain/runEventSummary";
import type { SessionController } from "../session";
import type { LiveStore } from "./liveStore";

/** The vendor site's quiet periods, by the server-corrected clock: automatic orders and copies wait them out. */
export class VendorQuiet {
  readonly #core: LiveStore;
  readonly #session: SessionController;
  #period: number | null = null;

  constructor(core: LiveStore, session: SessionController) {
    this.#core = core;
    this.#session = session;
  }

  /** The quiet period of the vendor's site that now lies in (by the server-corrected clock), or null. */
  now(): { host: string; offsetMs: number; period: number } | null {
    let host: string;
    try {
      host = new URL(this.#core.state.vendorUrl.trim()).hostname;
    } catch {
      return null;
    }
    if (!isQuietSite(host)) return null;
    const clock = this.#session.store.getState().serverClock;
    const offsetMs = clock ? clock.server - clock.local : 0;
    const period = quietPeriodAt(Date.now() + offsetMs);
    return period === null ? null : { host, offsetMs, period };
  }

  /**
   * Whether the vendor's site is in one of its quiet periods now (by the server-corrected clock): automatic orders and
   * copies are not sent then. The first time a period starts it is told, with what was held back.
   */
  holds(what: string): boolean {
    const quiet = this.now();
    if (!quiet) return false;
    const { host, offsetMs, period } = quiet;
    if (this.#period !== period) {
      this.#period = period;
      this.#core.log("system", QUIET_TEXT);
      const offset = Math.abs(offsetMs) >= 2_000 ? ` offset=${Math.round(offsetMs / 1_000)}s` : "";
      runEventSummary.feed("order_skip", { line: `why=vendor_quiet what=${what} host=${host}${offset}` });
      this.#core.record("vendor_quiet", { what, host, ...(offset && { offsetS: Math.round(offsetMs / 1_000) }) });
    }
    return true;
  }
}
