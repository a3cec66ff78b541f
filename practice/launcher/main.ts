// `./dev run`: opens Quorvane on the practice tables.
//   run [--headless] [--debug-port N] [--data DIR] [--tables N] [--seed N] [--fast]
import { type ChildProcess, spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { join, resolve } from "node:path";
import { parseArgs } from "node:util";
import { repositoryRoot } from "../paths";
import { startPractice } from "./practice";

const { values } = parseArgs({
  options: {
    headless: { type: "boolean", default: false },
    "debug-port": { type: "string" },
    data: { type: "string" },
    tables: { type: "string" },
    seed: { type: "string" },
    fast: { type: "boolean", default: false },
  },
  strict: true,
});

const whole = (text: string | undefined, name: string): number | undefined => {
  if (text === undefined) return undefined;
  if (!/^\d{1,6}$/.test(text)) throw new Error(`--${name} takes a whole number`);
  return Number(text);
};

const root = repositoryRoot();
const practice = await startPractice({
  dataDir: resolve(values.data ?? join(root, ".local", "run")),
  headless: values.headless,
  debugPort: whole(values["debug-port"], "debug-port") ?? null,
  tables: whole(values.tables, "tables"),
  seed: whole(values.seed, "seed"),
  pace: values.fast ? { bettingMs: 8_000, cardMs: 300, resultMs: 1_500, shuffleMs: 3_000 } : undefined,
});

console.log("연습 테이블 (practice tables)");
console.log(`  practice connection code: ${practice.connectionCode}`);
console.log(`  practice site address:    ${practice.site.siteUrl}`);
console.log(`  multiplay game:           ${practice.site.gameUrl}`);
console.log(`  speed game:               ${practice.site.speedUrl}`);

const executable = join(root, "build", "release", "quorvane");
let app: ChildProcess | undefined;
let interruptedWith: number | undefined;
const stop = async (code: number) => {
  await practice.close();
  process.exit(code);
};
// An interrupted run ends the application first, so that no copy of it outlives the practice world it talks to.
const interrupt = (code: number) => {
  if (app === undefined || app.exitCode !== null || app.signalCode !== null) return void stop(code);
  interruptedWith = code;
  app.kill("SIGTERM");
};
process.on("SIGINT", () => interrupt(130));
process.on("SIGTERM", () => interrupt(143));
process.on("SIGHUP", () => interrupt(129));

if (!existsSync(executable)) {
  console.log(`  ${executable} is not built; the practice world runs alone until interrupted.`);
} else {
  app = spawn(executable, [], { stdio: "inherit", env: { ...process.env, ...practice.environment } });
  app.on("exit", (code, signal) => void stop(interruptedWith ?? code ?? (signal ? 1 : 0)));
}
