// What the figures of the benchmarks share: the clock, the median and the printed line of a figure beside its floor.
import { execFileSync } from "node:child_process";
import { type Browser, chromium, type Page } from "@playwright/test";

/** Milliseconds on the wall clock, as precise as this process's own clock, comparable with a page's. */
export const now = (): number => performance.timeOrigin + performance.now();

export const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export async function until<T>(
  what: string,
  probe: () => Promise<T | undefined> | T | undefined,
  limitMs = 20_000,
  everyMs = 100,
): Promise<T> {
  const deadline = Date.now() + limitMs;
  for (;;) {
    const found = await probe();
    if (found !== undefined) return found;
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}`);
    await pause(everyMs);
  }
}

/** Sends `order` through the main window's live transport: when the call was made, on the page's clock, and why it was
 * refused if it was. */
export async function sendTimed(
  page: Page,
  order: unknown,
  binding: unknown,
): Promise<{ at: number; refused?: string }> {
  return await page.evaluate(
    async ({ order, binding }) => {
      const live = (window as unknown as { __quorvaneLive: { send(o: unknown, b: unknown): Promise<unknown> } })
        .__quorvaneLive;
      const at = performance.timeOrigin + performance.now();
      try {
        await live.send(order, binding);
        return { at };
      } catch (error) {
        return { at, refused: String(error) };
      }
    },
    { order, binding },
  );
}

export function median(values: readonly number[]): number {
  if (values.length === 0) throw new Error("no samples");
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? (sorted[middle] ?? 0) : ((sorted[middle - 1] ?? 0) + (sorted[middle] ?? 0)) / 2;
}

const shown = (ms: number) => (ms < 10 ? `${ms.toFixed(2)} ms` : `${ms.toFixed(0)} ms`);

export interface Figure {
  what: string;
  figureMs: number;
  floorWhat: string;
  floorMs: number;
  /** The ratio the figure should stay within. */
  goal: number;
  samples: number;
  /** Whether a ratio past the goal fails the run; a goal that cannot be met yet is only printed. */
  binding?: boolean;
}

/** Prints the figure beside its floor with their ratio and the goal; true unless a binding goal is missed. */
export function report(figure: Figure): boolean {
  const ratio = figure.figureMs / figure.floorMs;
  const met = ratio <= figure.goal;
  const binding = figure.binding ?? true;
  const verdict = met ? "ok" : binding ? "too slow" : "goal not met (not binding)";
  console.log(
    `${figure.what}: median ${shown(figure.figureMs)} of ${figure.samples}; ${figure.floorWhat} ` +
      `${shown(figure.floorMs)}; ratio ${ratio.toFixed(2)} (goal ${figure.goal} x) ${verdict}`,
  );
  return met || !binding;
}

/**
 * Measures one figure: a figure that cannot be measured prints why, in the place of its line, and gives nothing, so
 * that the figures after it are measured all the same.
 */
export async function attempt<T>(what: string, work: () => Promise<T>): Promise<T | undefined> {
  try {
    return await work();
  } catch (error) {
    console.log(`${what}: not measured (${error instanceof Error ? error.message : String(error)})`);
    return undefined;
  }
}

/** The machine's browser, launched bare over the DevTools pipe, headless as the benchmarks run the program. */
export async function bareBrowser(args: string[] = []): Promise<Browser> {
  const executablePath = execFileSync("sh", ["-c", "command -v chromium || command -v chromium-browser"], {
    encoding: "utf8",
  }).trim();
  return await chromium.launch({ executablePath, headless: true, chromiumSandbox: process.getuid?.() !== 0, args });
}
