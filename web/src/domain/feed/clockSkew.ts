// How far the vendor page's clock runs ahead of this page's. Each feed event carries the page's time; what it says
// less the time it arrived is the skew less the event's delay on the way, so the largest of the recent samples is
// the nearest to the skew.
const SAMPLES_KEPT = 32;
const SHOWN_STEP_MS = 50;

export class ClockSkew {
  readonly #samples: number[] = [];

  /** Notes an event dated `eventAt` (the page's time) that arrived at `receivedAt`; gives the skew now. */
  note(eventAt: number, receivedAt: number): number {
    if (Number.isFinite(eventAt) && Number.isFinite(receivedAt)) {
      this.#samples.push(eventAt - receivedAt);
      if (this.#samples.length > SAMPLES_KEPT) this.#samples.shift();
    }
    return this.value();
  }

  /** The skew in whole milliseconds; 0 before any sample. */
  value(): number {
    return this.#samples.length === 0 ? 0 : Math.round(Math.max(...this.#samples));
  }
}

/**
 * The skew as the countdowns use it: in steps of 50 ms, so that the small changes of every event redraw no card,
 * and rounded up. Every sample sets the page's clock no later than it is, so a skew held below the latest one would
 * add time to a round that has just opened: a 6 s window read as "7초 남음". Rounded up, a count ends a little early,
 * and the bet cells lock early, never late.
 */
export function shownSkew(skewMs: number): number {
  return Math.ceil(skewMs / SHOWN_STEP_MS) * SHOWN_STEP_MS + 0;
}

/**
 * The shown skew after a new reading: up at once, down only when the reading lies more than one step below. The least
 * delayed of the recent events crosses a step and back as the load on the way changes, and each crossing would draw
 * every countdown again for nothing; held one step high, a count ends at most one step earlier, never later.
 */
export function nextShownSkew(shownMs: number, skewMs: number): number {
  const next = shownSkew(skewMs);
  return next > shownMs || next < shownMs - SHOWN_STEP_MS ? next : shownMs;
}
