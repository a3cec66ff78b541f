// What the ledger asks for after it took in the vendor's word: its log lines and records, the status reports of the
// orders it changed, one report of the profit to the native arming, and the limits checked again.
import type { LedgerEffect } from "../../domain/real";
import type { RealReporting } from "./realReporting";
import type { RealState } from "./realState";
import type { ArmReport, RealGuard } from "./realTypes";

export class RealEffects {
  readonly #state: RealState;
  readonly #reporting: RealReporting;
  readonly #guard: RealGuard;

  constructor(state: RealState, reporting: RealReporting, guard: RealGuard) {
    this.#state = state;
    this.#reporting = reporting;
    this.#guard = guard;
  }

  apply(effects: LedgerEffect[]): void {
    const state = this.#state;
    const { host } = state;
    let armReport: ArmReport | null = null;
    for (const effect of effects) {
      if (effect.type === "log") host.log(effect.tone, effect.text, effect.sub, effect.tableId);
      // One report carries the profit after all the effects; an acknowledgement's word is not lost to a bare one.
      else if (effect.type === "arm_report") armReport = effect.ack || !armReport ? effect : armReport;
      else if (effect.type === "record") host.record(effect.kind, effect.data, effect.tableId);
      else {
        const order = state.ledger.order(effect.orderId);
        // An acceptance carries the balance last read, for the server's record of what the vendor left.
        const balance = state.view.balance;
        const balanceAfter =
          effect.status === "acked" && Number.isSafeInteger(balance) ? (balance as number) : undefined;
        if (order)
          this.#reporting.report(order, effect.status, true, {
            ackedAmount: effect.ackedAmount,
            note: effect.note,
            ...(balanceAfter !== undefined && { balanceAfter }),
          });
      }
    }
    state.publish();
    if (armReport) void this.#guard.reportToArming(armReport);
    this.#guard.checkLimits();
  }
}
