export * from "./monteCarlo";
export * from "./replay";
export * from "./worker";
