// The limits real play checks itself (loss limit, balance floor), the report that keeps the native arming's profit
// and balance current, the stop codes of the native side, and the automatic stop that ends an arming for good.
import {
  type AutoStop,
  autoStopText,
  codeOf,
  type DisarmReason,
  type HaltCode,
  inMidnightWindow,
  isHalt,
  LOSS_LIMIT_BASIS,
} from "../../domain/real";
import type { RealBalance } from "./realBalance";
import type { RealState } from "./realState";
import type { ArmReport } from "./realTypes";

/** What a stop needs of the arming: real play off, and no wait to arm the same run again. */
export interface StopsArming {
  disarm(reason: DisarmReason, options?: { quiet?: boolean; midnight?: boolean }): Promise<void>;
  clearRearm(): void;
}

const HALT_REASONS = {
  live_arm_expired: "arm_expired",
  live_loss_limit: "loss_limit",
  live_balance_floor: "balance_floor",
  live_vendor_rejects: "vendor_rejects",
} as const;

export class RealStops {
  readonly #state: RealState;
  readonly #balance: RealBalance;
  readonly #arming: () => StopsArming;
  /** Off at each new arming; on after an automatic stop, until the next one. */
  #latched = false;

  constructor(state: RealState, balance: RealBalance, arming: () => StopsArming) {
    this.#state = state;
    this.#balance = balance;
    this.#arming = arming;
  }

  /** A new arming may stop automatically again. */
  unlatch(): void {
    this.#latched = false;
  }

  /** Tells the native arming the profit, and the balance unless the reading is not trusted. */
  async reportToArming(report: ArmReport, balance: number | null = this.#state.view.balance): Promise<void> {
    const state = this.#state;
    const binding = state.binding;
    if (!binding || !state.view.armed) return;
    try {
      await state.host.live?.arm({
        enabled: true,
        ...binding,
        report: {
          realProfit: state.ledger.realProfit,
          balance,
          ack: report.ack ?? null,
          code: (report.code ?? "").slice(0, 32) || null,
        },
      });
    } catch (failure) {
      this.halt(codeOf((failure as Error).message));
    }
  }

  /** A stop code of the native side, from a refused report or a copy send: handled as the host means it. */
  halt(code: string): void {
    if (code === "live_arm_expired") void this.armExpired();
    else if (isHalt(code)) void this.autoStop({ kind: "halt", code: code as HaltCode, at: Date.now() });
  }

  checkLimits(): void {
    const state = this.#state;
    const caps = state.view.caps;
    if (!state.view.armed || !caps) return;
    const profit = state.ledger.realProfit;
    if (caps.lossLimit > 0 && profit <= -caps.lossLimit) {
      void this.autoStop({ kind: "loss_limit", loss: -profit, limit: caps.lossLimit, basis: LOSS_LIMIT_BASIS });
      return;
    }
    const balance = this.#balance.effective ?? state.view.balance;
    if (caps.balanceFloor > 0 && balance !== null && balance <= caps.balanceFloor) {
      void this.autoStop({ kind: "balance_floor", floor: caps.balanceFloor, balance });
    }
  }

  /** Once per arming: off, the run stopped, and nothing arms again by itself. */
  async autoStop(stop: AutoStop): Promise<void> {
    if (this.#latched) return;
    this.#latched = true;
    const { host, ledger } = this.#state;
    const text = autoStopText(stop.kind === "halt" ? { lastReject: ledger.lastReject, ...stop } : stop);
    const reason: DisarmReason = stop.kind === "halt" ? HALT_REASONS[stop.code] : stop.kind;
    host.record("real_auto_stop", { reason, ...stop });
    host.log("alert", `🛑 ${text}`);
    this.#state.set({ autoStopped: text });
    await this.#arming().disarm(reason, { quiet: true });
    this.#arming().clearRearm();
    const sessionId = host.sessionId();
    if (sessionId) await host.stopRun(sessionId, reason);
    host.alert(
      "🛑 실베팅 자동 중지",
      `${text}\n실베팅을 끄고 실행을 멈췄습니다.\n자동으로 다시 시작하지 않습니다 — 계속하려면 실베팅을 다시 켜세요.`,
      "#e74c3c",
    );
  }

  /** The vendor window was quiet for 15 minutes: real play is off and waits to arm the same run again. */
  async armExpired(): Promise<void> {
    if (!this.#state.view.armed) return;
    // Within the midnight window the quiet vendor window is the accounting day changing: named so, and armed again
    // like any other expiry.
    const midnight = inMidnightWindow(Date.now());
    this.#state.host.record("real_arm_expired", { midnight });
    await this.#arming().disarm("arm_expired", { midnight });
  }
}
