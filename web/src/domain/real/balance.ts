// How far the interface trusts the vendor balance it reads while real play runs: the balance the real profit says we
// should have, the part of a higher reading that fresh orders explain, and the suspect readings (a sudden zero or a
// fall to a tenth) that must repeat before the balance floor may act on them. Also the age of the last reading.

/** What the page's vendor link says, when it says anything: a link state, no socket, or nothing heard for 60 s. */
export type VendorLink = "link" | "no_socket" | "quiet" | null;

export interface BalanceReading {
  amount: number;
  /** The real profit when it was read. */
  profit: number;
  at: number;
}

export interface BalanceContext {
  floor: number;
  /** The last trusted reading, if any. */
  previous: number | null;
  /** The balance the arming's reference and the real profit give, if known. */
  derived: number | null;
  /** Stakes of the last 180 s that may not show in the balance yet. */
  recentStake: number;
  /** Stakes the vendor accepted this run. */
  acceptedStake: number;
  link: VendorLink;
}

export interface BalanceJudgement {
  trusted: boolean;
  suspect: "zero" | "drop" | null;
  effective: number;
}

const SAME_READING_GAP_MS = 5_000;
const SAME_READINGS = 3;
const QUIET_MS = 60_000;
const STALE_MS = 60_000;
const DEGRADED_MS = 180_000;

/** The reading less the part of its excess over the derived balance that recent stakes can explain. */
export function effectiveBalance(observed: number, derived: number | null, recentStake: number): number {
  if (derived === null) return observed;
  const gap = Math.max(0, observed - derived);
  return observed - Math.min(gap, Math.max(0, recentStake));
}

/** The link as the trust rule reads it: a link state first, then a page without socket, then a quiet feed. */
export function vendorLink(
  connection: string | null,
  noSocket: boolean,
  lastEventAt: number | null,
  now: number,
): VendorLink {
  if (connection !== null && connection !== "connected") return "link";
  if (noSocket) return "no_socket";
  if (lastEventAt === null || now - lastEventAt >= QUIET_MS) return "quiet";
  return null;
}

/** Judges readings one after another; a suspect one is trusted only after three equal readings 5 s apart. */
export class BalanceTrust {
  #counted: BalanceReading[] = [];

  judge(reading: BalanceReading, context: BalanceContext): BalanceJudgement {
    const effective = effectiveBalance(reading.amount, context.derived, context.recentStake);
    const known = [context.previous, context.derived].filter((value): value is number => value !== null);
    const reference = known.length > 0 ? Math.min(...known) : null;
    const suspect =
      context.floor > 0 && effective <= context.floor && reference !== null && reference > context.floor
        ? reading.amount === 0
          ? "zero"
          : reading.amount < reference / 10
            ? "drop"
            : null
        : null;
    if (suspect === null) {
      this.#counted = [];
      return { trusted: true, suspect, effective };
    }
    if (context.link !== null || context.acceptedStake > reading.amount) {
      this.#counted = [];
      return { trusted: false, suspect, effective };
    }
    const last = this.#counted.at(-1);
    if (!last || last.amount !== reading.amount || last.profit !== reading.profit) this.#counted = [reading];
    else if (reading.at - last.at >= SAME_READING_GAP_MS) this.#counted.push(reading);
    return { trusted: this.#counted.length >= SAME_READINGS, suspect, effective };
  }

  reset(): void {
    this.#counted = [];
  }
}

/** "59초 전", "2분 30초 전", "1시간 2분 전": how long ago, in the vocabulary of the order texts. */
export function timeAgo(ms: number): string {
  const seconds = Math.max(0, Math.floor(ms / 1_000));
  if (seconds < 60) return `${seconds}초 전`;
  if (seconds < 3_600) {
    const minutes = Math.floor(seconds / 60);
    const rest = seconds % 60;
    return rest > 0 ? `${minutes}분 ${rest}초 전` : `${minutes}분 전`;
  }
  const hours = Math.floor(seconds / 3_600);
  const minutes = Math.floor((seconds % 3_600) / 60);
  return minutes > 0 ? `${hours}시간 ${minutes}분 전` : `${hours}시간 전`;
}

export type BalanceAgeLevel = "fresh" | "stale" | "degraded";

/** The age of the last balance reading: fresh under a minute, stale under three, degraded after. */
export function balanceAge(readAt: number | null, now: number): { level: BalanceAgeLevel; text: string } | null {
  if (readAt === null) return null;
  const age = Math.max(0, now - readAt);
  const level = age < STALE_MS ? "fresh" : age < DEGRADED_MS ? "stale" : "degraded";
  return { level, text: timeAgo(age) };
}
