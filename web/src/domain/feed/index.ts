export * from "./clockSkew";
export * from "./diagnostics";
export * from "./events";
export * from "./roomsSeen";
export * from "./speedRoads";
export * from "./tables";
export * from "./upload";
