// Every storage key of the interface, and guarded access to both stores: a store that throws (quota, privacy mode)
// reads as empty and drops writes, so that no feature fails because of it.

export const KEYS = {
  view: "tolvek-user.view.v2",
  legacyRules: "tolvek-user.v1",
  presence: "tolvek-user.presence.v1",
  bridgeAutoReopen: "tolvek-user.bridge-auto-reopen",
  autoReopenBoot: "tolvek-user.auto-reopen-boot",
  pendingErrorReports: "tolvek-user.pending-error-reports.v1",
  crashReloads: "tolvek-user.crash-reloads.v1",
  pendingStop: "quorvane.pendingStop",
  realShownFrom: "tolvek-user.real-shown-from",
  liveStrategy: "tolvek-user.live-strategy.v1",
  vendorUrl: "tolvek-user.live-vendor-url",
  vendorUid: "tolvek-user.live-vendor-uid",
  realCaps: "tolvek-user.live-real-caps.v1",
  realArmMoreOpen: "tolvek-user.real-arm-more-open.v1",
  priorCleared: "tolvek-user.prior-cleared.v1",
  aiFollowCount: "tolvek-user.ai-follow-count",
  aiOnlySeen: "tolvek-user.ai-only-seen",
  vendorAutoOpen: "tolvek-user.live-vendor-autoopen",
  sort: "tolvek-user.dash.sort.v1",
  road: "tolvek-user.dash.road.v1",
  hidden: "tolvek-user.dash.hidden.v1",
  keywords: "tolvek-user.dash.keywords.v1",
  diagnostics: "tolvek-user.live-diagnostics",
  sound: "tolvek-user.live-sound",
  startBalance: "tolvek-user.dash.start-balance.v1",
  targets: "tolvek-user.dash.targets.v1",
} as const;

type Area = "local" | "session";

function store(area: Area): Storage | null {
  try {
    if (typeof window === "undefined") return null;
    return area === "local" ? window.localStorage : window.sessionStorage;
  } catch {
    return null;
  }
}

export function readText(key: string, area: Area = "local"): string | null {
  try {
    return store(area)?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeText(key: string, value: string, area: Area = "local"): void {
  try {
    store(area)?.setItem(key, value);
  } catch {
    // A full or refused store keeps the default in force.
  }
}

export function removeKey(key: string, area: Area = "local"): void {
  try {
    store(area)?.removeItem(key);
  } catch {
    // As for writes.
  }
}

/** The parsed value of a key, or null when it is absent or no JSON. */
export function readJson(key: string, area: Area = "local"): unknown {
  const text = readText(key, area);
  if (text === null) return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

export function writeJson(key: string, value: unknown, area: Area = "local"): void {
  writeText(key, JSON.stringify(value), area);
}

/** A stored choice among fixed values; anything else reads as the default. */
export function readChoice<T extends string>(key: string, choices: readonly T[], fallback: T): T {
  const value = readText(key);
  return (choices as readonly string[]).includes(value ?? "") ? (value as T) : fallback;
}

/** A stored "1" or "0"; anything else reads as the default. */
export function readSwitch(key: string, fallback: boolean): boolean {
  const value = readText(key);
  return value === "1" ? true : value === "0" ? false : fallback;
}

export function readStringList(key: string): string[] {
  const value = readJson(key);
  return Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : [];
}

export function readPositive(key: string, fallback: number): number {
  const value = Number(readText(key));
  return Number.isFinite(value) && value > 0 ? value : fallback;
}
