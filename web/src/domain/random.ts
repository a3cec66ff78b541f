/** Gives a value in [0, 1) at each call. */
export type RandomSource = () => number;

/** A small, fast generator whose whole sequence follows from its 32-bit seed. Not for secrets. */
export function mulberry32(seed: number): RandomSource {
  // A typed cell keeps the state an unboxed 32-bit integer; a captured variable would be boxed at every draw.
  const state = Int32Array.of(seed);
  return () => {
    let mixed = ((state[0] ?? 0) + 0x6d2b79f5) | 0;
    state[0] = mixed;
    mixed = Math.imul(mixed ^ (mixed >>> 15), mixed | 1);
    mixed ^= mixed + Math.imul(mixed ^ (mixed >>> 7), mixed | 61);
    return ((mixed ^ (mixed >>> 14)) >>> 0) / 4_294_967_296;
  };
}

export const randomIndex = (random: RandomSource, length: number): number => Math.floor(random() * length);
