// Puts the practice connection host where the native bridge starts its connection host: a bundled script and the
// small program beside it that runs the script with this machine's Node.
import { chmodSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { buildSync } from "esbuild";
import { repositoryRoot } from "../paths";

/** The name under which the native side starts the connection host, in the `client` folder of its resources. */
export const CONNECTION_HOST_PROGRAM = "Quorvane.Client.exe";
const BUNDLE = "practice-connection-host.mjs";

const quoted = (text: string): string => `'${text.replaceAll("'", `'\\''`)}'`;

function bundleConnectionHost(outputFile: string): void {
  buildSync({
    entryPoints: [join(repositoryRoot(), "practice", "connection-host", "main.ts")],
    bundle: true,
    platform: "node",
    format: "esm",
    target: "node20",
    outfile: outputFile,
    logLevel: "warning",
  });
}

/** Installs the practice connection host into `<resources>/client`, with its data kept in `practiceDir`. */
export function installConnectionHost(resourcesDir: string, practiceDir: string, node = process.execPath): string {
  const folder = join(resourcesDir, "client");
  mkdirSync(folder, { recursive: true });
  bundleConnectionHost(join(folder, BUNDLE));
  const program = join(folder, CONNECTION_HOST_PROGRAM);
  const script = [
    "#!/bin/sh",
    "# Practice connection host: runs the bundled practice script. Not the real connection host.",
    `exec ${quoted(node)} "$(dirname "$0")/${BUNDLE}" "$@" --practice-dir ${quoted(practiceDir)}`,
    "",
  ].join("\n");
  writeFileSync(program, script);
  chmodSync(program, 0o755);
  return program;
}

/** Takes the program away, so that a session finds the connection host missing. */
export function removeConnectionHost(resourcesDir: string): void {
  rmSync(join(resourcesDir, "client", CONNECTION_HOST_PROGRAM), { force: true });
}
