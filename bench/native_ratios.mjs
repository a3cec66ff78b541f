// usage: native_ratios.mjs BENCHMARK_JSON
// Prints each native figure beside its floor and their ratio, and fails when a ratio passes its bound. A figure is
// the best of its repetitions, so that a busy machine makes it no worse than it is.
import { readFileSync } from "node:fs";

const bounds = [
  { figure: "Order/16000", floor: "Order/0", allowed: 1.2, what: "an order beside 16,000 stored records" },
];

const { benchmarks } = JSON.parse(readFileSync(process.argv[2], "utf8"));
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
process.exitCode = failed ? 1 : 0;
