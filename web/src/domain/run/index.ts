export * from "./lifecycle";
export * from "./stopReasons";
