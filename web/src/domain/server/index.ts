export * from "./runLedger";
