// The live runs of the practice server: one run ledger per account, which decides and settles each run with the
// interface's own engine. Each ledger lives in the state file and is written back after every call that changed it,
// so that a restart of the connection host rebuilds the same runs.
import { type LedgerResult, type LiveRunMethod, RunLedger, serveLiveMethod } from "../../web/src/domain/server";
import { hex, type StateFile } from "./state";

export class AccountRuns {
  readonly #ledgers = new Map<string, RunLedger>();

  constructor(
    private readonly state: StateFile,
    private readonly now: () => number,
  ) {}

  /** The ledger of an account, rebuilt from the state file the first time it is asked for. */
  ledger(accountId: string): RunLedger {
    let ledger = this.#ledgers.get(accountId);
    if (!ledger) {
      ledger = RunLedger.restore(this.state.ledgers[accountId] ?? null, { newId: () => hex(16) });
      this.#ledgers.set(accountId, ledger);
    }
    return ledger;
  }

  /** Tells the ledger of an account what the server recorded beside it (a real order, a status), and keeps it. */
  note(accountId: string, work: (ledger: RunLedger) => void): void {
    const ledger = this.ledger(accountId);
    work(ledger);
    this.state.ledgers[accountId] = ledger.toStored();
  }

  serve(accountId: string, method: LiveRunMethod, payload: Record<string, unknown>): LedgerResult<unknown> {
    const ledger = this.ledger(accountId);
    const result = serveLiveMethod(ledger, method, payload, this.now()) ?? {
      ok: false,
      code: "unsupported_command",
      status: 501,
      message: `The run ledger does not serve ${method}.`,
    };
    // The server writes its state file when this record changed; a refusal may have changed it too (a restart
    // that came due is played before the method).
    this.state.ledgers[accountId] = ledger.toStored();
    return result;
  }
}
