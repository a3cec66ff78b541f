// The practice connection host: started by the native bridge with its launch arguments, it answers request lines
// on standard input with reply lines on standard output, one for each, at once, and writes nothing unasked.
import { dirname, join } from "node:path";
import { parseArgs } from "node:util";
import { type Behaviour, readBehaviour, statePath } from "./behaviour";
import { installedVersion } from "./downloads";
import { olderRunsPath } from "./olderRuns";
import { remotePath, telegramPath } from "./phone";
import { LineSplitter, replyTo } from "./protocol";
import { PracticeServer } from "./server";

/** A hung host still ends by itself after this long, so that a failed scenario leaves no process behind for good. */
const HANG_LIMIT_MS = 600_000;

function fail(message: string): never {
  process.stderr.write(`${message}\n`);
  process.exit(2);
}

function options() {
  try {
    const { values } = parseArgs({
      options: {
        bridge: { type: "boolean" },
        server: { type: "string" },
        "state-dir": { type: "string" },
        "device-name": { type: "string" },
        "allow-local-http": { type: "boolean" },
        "practice-dir": { type: "string" },
      },
      strict: true,
    });
    if (!values.bridge) fail("practice connection host: only --bridge mode exists");
    const server = values.server ?? fail("practice connection host: --server is required");
    const practiceDir = values["practice-dir"] ?? fail("practice connection host: --practice-dir is required");
    return { server, practiceDir, deviceName: values["device-name"] ?? "" };
  } catch (error) {
    fail(`practice connection host: ${error instanceof Error ? error.message : String(error)}`);
  }
}

function main(): void {
  const { server, practiceDir, deviceName } = options();
  const wanted: Behaviour = readBehaviour(practiceDir);
  const host = new PracticeServer({
    statePath: statePath(practiceDir),
    serverOrigin: server,
    deviceName,
    unserved: wanted.unserved,
    remotePath: remotePath(practiceDir),
    olderRunsPath: olderRunsPath(practiceDir),
    telegramPath: telegramPath(practiceDir),
    failing: wanted.failing,
    copyLease: wanted.copyLease,
    // What a practice installer installed is the version that runs from then on.
    appVersion:
      installedVersion(practiceDir) ??
      (/^\d+\.\d+\.\d+$/.test(process.env.QUORVANE_APP_VERSION ?? "")
        ? String(process.env.QUORVANE_APP_VERSION)
        : "0.0.0"),
    downloads: {
      practiceDir,
      updatesFolder: (edition) =>
        join(
          process.env.LOCALAPPDATA || dirname(practiceDir),
          edition === "tarnwick" ? "Tarnwick" : "Quorvane",
          "Desktop",
          "updates",
        ),
    },
  });
  const splitter = new LineSplitter();
  let replies = 0;
  let hanging = false;

  const misbehaving = () => wanted.mode !== "normal" && replies >= wanted.afterReplies;
  const exitIfAsked = () => {
    if (!misbehaving() || wanted.mode !== "exit") return;
    process.stderr.write(`${wanted.stderr}\n`, () => process.exit(wanted.exitCode));
  };
  const hang = () => {
    hanging = true;
    process.stdin.pause();
    setTimeout(() => process.exit(0), HANG_LIMIT_MS);
  };

  process.stdin.on("data", (chunk: Buffer) => {
    for (const line of splitter.push(chunk)) {
      if (hanging) return;
      if (misbehaving() && wanted.mode === "hang") return hang();
      const reply = replyTo(host, line);
      if (reply === null) continue;
      process.stdout.write(
        misbehaving() && wanted.mode === "garbage" ? "<practice garbage: not a reply line>\n" : reply,
      );
      replies += 1;
      exitIfAsked();
    }
  });
  process.stdin.on("end", () => {
    if (!hanging) process.exit(0);
  });
  exitIfAsked();
  if (misbehaving() && wanted.mode === "hang") hang();
}

main();
