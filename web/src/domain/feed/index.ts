export * from "./diagnostics";
export * from "./events";
export * from "./tables";
export * from "./upload";
