// What the e2e scenarios take from the practice world.
export { type Behaviour, writeBehaviour } from "../connection-host/behaviour";
export { CONNECTION_HOST_PROGRAM, removeConnectionHost } from "../connection-host/install";
export type { DealtRecord, Ledger } from "../site/casino";
export { type LedgerReading, readLedger } from "../site/server";
export * from "../site/vocabulary";
export { type Practice, type PracticeOptions, startPractice } from "./practice";
