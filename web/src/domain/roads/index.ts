export * from "./derivedRoads";
export * from "./history";
export * from "./layout";
export * from "./mainRoads";
