// usage: native_ratios.mjs BENCHMARK_JSON...
// Prints each native figure beside its floor and their ratio, and fails when a ratio passes its bound. A figure is
// the best of its repetitions, so that a busy machine makes it no worse than it is.
import { readFileSync } from "node:fs";

const bounds = [
  { figure: "Order/16000", floor: "Order/0", allowed: 1.1, what: "an order beside 16,000 stored records" },
  {
    figure: "StoreOpening/20000",
    floor: "StoreOpening/0",
    allowed: 1.2,
    what: "the store's opening beside 20,000 archived records",
  },
];

const benchmarks = process.argv.slice(2).flatMap((file) => JSON.parse(readFileSync(file, "utf8")).benchmarks);
const best = (name) => {
  const times = benchmarks
    .filter((run) => run.run_type === "iteration" && run.run_name.split("/iterations:")[0] === name)
    .map((run) => run.real_time);
  if (times.length === 0) throw new Error(`no benchmark named ${name}`);
  return Math.min(...times);
};

let failed = false;
for (const bound of bounds) {
  let figure;
  let floor;
  try {
    figure = best(bound.figure);
    floor = best(bound.floor);
  } catch (error) {
    failed = true;
    console.log(`${bound.what}: not measured (${error.message})`);
    continue;
  }
  const ratio = figure / floor;
  const verdict = ratio <= bound.allowed ? "ok" : "too slow";
  failed ||= ratio > bound.allowed;
  console.log(
    `${bound.what}: ${(figure / 1000).toFixed(1)} µs beside ${(floor / 1000).toFixed(1)} µs, ratio ${ratio.toFixed(2)} (at most ${bound.allowed}) ${verdict}`,
  );
}
// Printed beside the figures, bound by nothing: what the same opening cost before its archive's orders were written
// down, as it still does once, for an archive that an older version left.
try {
  const first = best("StoreFirstOpening/20000");
  console.log(`  the first opening of such an archive left by an older version: ${(first / 1e6).toFixed(1)} ms`);
} catch {}
process.exitCode = failed ? 1 : 0;
