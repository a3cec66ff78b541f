export * from "./methods";
export * from "./runLedger";
