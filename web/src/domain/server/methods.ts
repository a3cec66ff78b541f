import type { LedgerResult, RunLedger, StartBody, UploadItem } from "./runLedger";

type Payload = Record<string, unknown>;

const ok = <T>(value: T): LedgerResult<T> => ({ ok: true, value });

/** The live-run methods that a run ledger serves. */
export const LIVE_RUN_METHODS = [
  "live.strategy.get",
  "live.strategy.set",
  "live.start",
  "live.current",
  "live.list",
  "live.get",
  "live.snapshot",
  "live.stop",
  "live.events",
  "live.bet",
  "live.cancelBet",
  "live.tableStep",
  "live.tableRestart",
  "live.tableExclude",
  "live.targets",
  "live.targetsNone",
  "live.distributionContinue",
  "live.distributionStop",
  "live.feedProtection.get",
  "live.feedProtection.set",
  "live.bets",
] as const;
export type LiveRunMethod = (typeof LIVE_RUN_METHODS)[number];

/**
 * Serves the live-run methods of the bridge from a run ledger: the stand-in server's one entry for them. Answers
 * null for a method it does not serve, so the caller can go on with its own.
 */
export function serveLiveMethod(
  ledger: RunLedger,
  method: string,
  payload: Payload,
  now: number,
): LedgerResult<unknown> | null {
  const id = String(payload.id ?? "");
  const body = (payload.body ?? {}) as Payload;
  const tableId = String(payload.tableId ?? "");
  ledger.tick(now);
  switch (method) {
    case "live.strategy.get":
      return ok(ledger.strategyGet());
    case "live.strategy.set":
      return ledger.strategySet(body);
    case "live.start":
      return ledger.start(body as unknown as StartBody, now);
    case "live.current":
      return ok(ledger.current(now));
    case "live.list":
      return ok({ items: ledger.list(now), total: ledger.list(now).length });
    case "live.get":
      return ledger.get(id, now);
    case "live.snapshot":
      return ledger.snapshot(id, now);
    case "live.stop":
      return ledger.stop(id, typeof body.reason === "string" ? body.reason : undefined, now);
    case "live.events":
      return ledger.events(id, (Array.isArray(body.events) ? body.events : []) as UploadItem[], now);
    case "live.bet":
      return ledger.bet(id, body, now);
    case "live.cancelBet":
      return ledger.cancelBet(id, String(payload.betId ?? ""), now);
    case "live.tableStep":
      return ledger.tableStep(id, tableId, Number(body.step), now);
    case "live.tableRestart":
      return ledger.tableRestart(id, tableId, now);
    case "live.tableExclude":
      return ledger.tableExclude(id, tableId, now);
    case "live.targets":
      return ledger.targets(id, (Array.isArray(body.tableIds) ? body.tableIds : []).map(String), now);
    case "live.targetsNone":
      return ledger.targets(id, [], now);
    case "live.distributionContinue":
      return ledger.distributionCycle(id, true, now);
    case "live.distributionStop":
      return ledger.distributionCycle(id, false, now);
    case "live.feedProtection.get":
      return ledger.feedProtection(id, undefined, now);
    case "live.feedProtection.set":
      return ledger.feedProtection(id, body.enabled === true, now);
    case "live.bets":
      return ledger.betsPage(
        id,
        typeof payload.after === "string" ? payload.after : undefined,
        Number(payload.pageSize),
      );
    default:
      return null;
  }
}
