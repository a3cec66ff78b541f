// The shapes in which the practice server keeps runs and real orders, read by the state file, the copy feed and
// the execution context alike.
import type { RealOrder } from "../../web/src/domain/bridge";
import type { RunRecord } from "../../web/src/domain/server";

/** A run as the run ledger keeps it, as the execution context and the copy feed read it. */
export type StoredRun = RunRecord & { feedProtection: { enabled: boolean; enabledAt?: string } };
/** A real order as the server keeps it; a copy order names the AI it follows. */
export type StoredOrder = RealOrder & { accountId: string; origin: string; aiName?: string };
