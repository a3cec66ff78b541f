export * from "./distribution";
export * from "./engine";
export * from "./tableState";
export * from "./types";
