export type Vendor = "evolution" | "speed" | "pragmatic";

/** The smallest stake on Evolution's tables, in won. */
export const EVOLUTION_MIN_STAKE = 10_000;

const MAX_HOST_LENGTH = 80;

export function vendorOf(tableId: string | null | undefined): Vendor | null {
  if (!tableId) return null;
  if (tableId.startsWith("evo_")) return "evolution";
  return tableId.startsWith("spd_") ? "speed" : "pragmatic";
}

/** The host name of an address, as reports carry it. */
export function hostOf(address: string): string | null {
  try {
    return new URL(address).hostname.slice(0, MAX_HOST_LENGTH) || null;
  } catch {
    return null;
  }
}
