export * from "./catalogue";
export * from "./engine";
export * from "./policies";
export * from "./progression";
export * from "./settle";
export * from "./stats";
export * from "./wheel";
export * from "./zones";
