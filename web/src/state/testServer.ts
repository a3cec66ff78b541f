import type { LedgerResult, RunLedger } from "../domain/server";
import { type Answer, linked, type Script } from "./testBridge";

/** A connection host whose server keeps live runs in a run ledger, as the stand-in server does. */
export function ledgerServer(ledger: RunLedger, now: () => number = Date.now): Script {
  const answer = <T>(result: LedgerResult<T>): Answer =>
    result.ok
      ? { data: result.value }
      : { error: { code: result.code, message: result.message, status: result.status } };
  return (command, payload) => {
    const id = String(payload.id ?? "");
    const body = (payload.body ?? {}) as Record<string, unknown>;
    switch (command) {
      case "bridge.status":
        return {
          data: {
            appVersion: "0.20.127",
            serverOrigin: "https://x.test",
            capabilities: ["live.events", "live.targetsNone"],
          },
        };
      case "live.strategy.get":
        return { data: ledger.strategyGet() };
      case "live.strategy.set":
        return answer(ledger.strategySet(body as { config: unknown; version: unknown }));
      case "live.start":
        return answer(ledger.start(body as never, now()));
      case "live.current":
        return { data: ledger.current(now()) };
      case "live.get":
        return answer(ledger.get(id, now()));
      case "live.snapshot":
        return answer(ledger.snapshot(id, now()));
      case "live.stop":
        return answer(ledger.stop(id, body.reason as string | undefined, now()));
      case "live.events":
        return answer(ledger.events(id, (body.events ?? []) as never, now()));
      case "live.targets":
        return answer(ledger.targets(id, (body.tableIds ?? []) as string[], now()));
      case "live.targetsNone":
        return answer(ledger.targets(id, [], now()));
      case "live.bet":
        return answer(ledger.bet(id, body, now()));
      default:
        return linked(command, payload);
    }
  };
}
