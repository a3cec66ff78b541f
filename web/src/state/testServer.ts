import { type RunLedger, serveLiveMethod } from "../domain/server";
import { linked, type Script } from "./testBridge";

/** A connection host whose server keeps live runs in a run ledger, as the stand-in server does. */
export function ledgerServer(ledger: RunLedger, now: () => number = Date.now): Script {
  return (command, payload) => {
    if (command === "bridge.status") {
      return {
        data: {
          appVersion: "0.20.127",
          serverOrigin: "https://x.test",
          capabilities: ["live.events", "live.targetsNone"],
        },
      };
    }
    const result = serveLiveMethod(ledger, command, payload, now());
    if (!result) return linked(command, payload);
    return result.ok
      ? { data: result.value }
      : { error: { code: result.code, message: result.message, status: result.status } };
  };
}
