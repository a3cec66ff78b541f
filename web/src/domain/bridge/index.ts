export * from "./errors";
export * from "./execution";
export * from "./lines";
export * from "./methods";
export * from "./records";
export * from "./session";
