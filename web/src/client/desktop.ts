import { rejectionText } from "./errors";
import type { Host } from "./host";

const DESKTOP_TIMEOUT_MS = 5_000;
const IDENTITY_LENGTH = 64;

const host = (): Host | undefined => (typeof window === "undefined" ? undefined : window.__quorvaneHost);

function race<T>(work: Promise<T>, ms: number): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("desktop_timeout")), ms);
    work.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (failure) => {
        clearTimeout(timer);
        reject(failure);
      },
    );
  });
}

/** Runs a desktop command without a deadline; a refusal becomes an error carrying its cleaned text. */
async function command(name: string, args?: Record<string, unknown>): Promise<unknown> {
  const desktop = host();
  if (!desktop) throw new Error("desktop_unavailable");
  try {
    return await desktop.invoke(name, args);
  } catch (failure) {
    throw new Error(rejectionText(failure));
  }
}

export const desktopAvailable = (): boolean => host() !== undefined;

export const reopenBridge = () => command("desktop_bridge_reopen");
export const openDownloadPage = () => command("desktop_open_download_page");
export const openWindowsUpdate = () => command("desktop_open_windows_update");
export const openWindowsSecurity = () => command("desktop_open_windows_security");
export const openGuidePage = () => command("desktop_open_guide_page");

/** Hands reports to the native queue; yields how many it took. */
export async function reportOffline(entries: unknown[]): Promise<number> {
  const taken = await race(command("desktop_report_offline", { entries }), DESKTOP_TIMEOUT_MS);
  return typeof taken === "number" && Number.isFinite(taken) && taken > 0 ? Math.floor(taken) : 0;
}

const identityValue = (value: unknown): string | null => {
  if (typeof value !== "string") return null;
  const cleaned = value
    .replace(/\p{Cc}/gu, "")
    .trim()
    .slice(0, IDENTITY_LENGTH);
  return cleaned || null;
};

/** Tells the host which account and device its reports speak for; never throws. */
export async function setIdentity(username: unknown, deviceId: unknown): Promise<boolean> {
  try {
    const args = { username: identityValue(username), deviceId: identityValue(deviceId) };
    await race(command("desktop_set_identity", args), DESKTOP_TIMEOUT_MS);
    return true;
  } catch {
    return false;
  }
}
