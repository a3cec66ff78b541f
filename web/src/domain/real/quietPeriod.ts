// Quiet periods of a gaming site that drops its game connections at minute 01 and 31 of each hour: around those
// minutes nothing automatic is sent. Which sites do so is the build setting VITE_QUORVANE_QUIET_SITES: their host
// names, separated by commas or spaces; none when it is not set.

const PLAIN_HOST = /^(?=.{1,253}$)[a-z0-9](?:[a-z0-9-]*[a-z0-9])?(?:\.[a-z0-9](?:[a-z0-9-]*[a-z0-9])?)*$/;

/** The host names of a setting's text, lower case and without trailing dots; anything that is no host name is left out. */
export function quietSitesOf(text: string | undefined): string[] {
  return (text ?? "")
    .split(/[\s,]+/)
    .map((name) => name.toLowerCase().replace(/\.+$/, ""))
    .filter((name) => PLAIN_HOST.test(name));
}

function fromBuild(): string | undefined {
  try {
    return (import.meta as { env?: Record<string, string | undefined> }).env?.VITE_QUORVANE_QUIET_SITES;
  } catch {
    return undefined;
  }
}

/** Host names of the sites with quiet periods; a host matches when it equals one or lies under it. */
export const QUIET_SITE_HOSTS: readonly string[] = quietSitesOf(fromBuild());

/** Seconds of each hour, [from, to], that are quiet on such a site. */
const QUIET_SECONDS: readonly (readonly [number, number])[] = [
  [50, 199],
  [1_850, 1_999],
];

export function isQuietSite(host: string | null, sites: readonly string[] = QUIET_SITE_HOSTS): boolean {
  if (!host) return false;
  const name = host.toLowerCase();
  return sites.some((site) => name === site || name.endsWith(`.${site}`));
}

/** The quiet period that a time (by the server-corrected clock) lies in, as the hour's start of it, or null. */
export function quietPeriodAt(nowMs: number): number | null {
  const second = Math.floor(nowMs / 1_000) % 3_600;
  const period = QUIET_SECONDS.find(([from, to]) => second >= from && second <= to);
  return period ? Math.floor(nowMs / 3_600_000) * 3_600 + period[0] : null;
}

export const QUIET_TEXT = "⏸ 사이트가 끊기는 시각(매시 01분 · 31분)이라 잠깐 쉽니다.";
