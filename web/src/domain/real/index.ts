export * from "./balance";
export * from "./codes";
export * from "./keepAlive";
export * from "./ledger";
export * from "./ledgerRow";
export * from "./limits";
export * from "./review";
export * from "./screenPending";
