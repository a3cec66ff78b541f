// How far the vendor page's clock runs ahead of this page's. Each feed event carries the page's time; what it says
// less the time it arrived is the skew less the event's delay on the way, so the largest of the recent samples is
// the nearest to the skew.
const SAMPLES_KEPT = 32;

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
