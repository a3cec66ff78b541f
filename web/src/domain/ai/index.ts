export * from "./follow";
export * from "./korean";
export * from "./league";
export * from "./proposals";
export * from "./sentences";
export * from "./talk";
