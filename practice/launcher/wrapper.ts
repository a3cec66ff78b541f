// The browser wrapper that QUORVANE_BROWSER names on the practice tables: it starts the real browser with the
// practice host mapping and the trust in the practice certificate, and with the driver's flags when they are asked
// for. The executable passes its own arguments through; it never adds any of these itself.
import { chmodSync, mkdirSync, writeFileSync } from "node:fs";
import { dirname } from "node:path";

export interface WrapperOptions {
  /** The browser executable, found on PATH by default. */
  browser: string;
  /** The practice server's loopback port: every `*.test` name is mapped to it, and nothing else. */
  port: number;
  /** Base64 SHA-256 of the practice certificate's public key. */
  spkiHash: string;
  headless: boolean;
  /** A DevTools port for a driver beside the pipe, or null. */
  debugPort: number | null;
}

export function wrapperArguments(options: WrapperOptions): string[] {
  if (!Number.isInteger(options.port) || options.port < 1 || options.port > 65_535)
    throw new Error("bad practice port");
  if (!/^[A-Za-z0-9+/]{43}=$/.test(options.spkiHash)) throw new Error("bad certificate key hash");
  const args = [
    `--host-resolver-rules=MAP *.test 127.0.0.1:${options.port}`,
    `--ignore-certificate-errors-spki-list=${options.spkiHash}`,
  ];
  if (options.headless) args.push("--headless");
  if (options.debugPort !== null) {
    if (!Number.isInteger(options.debugPort) || options.debugPort < 1 || options.debugPort > 65_535) {
      throw new Error("bad debugging port");
    }
    args.push(`--remote-debugging-port=${options.debugPort}`);
  }
  return args;
}

const quoted = (text: string): string => `'${text.replaceAll("'", `'\\''`)}'`;

export function writeBrowserWrapper(path: string, options: WrapperOptions): void {
  mkdirSync(dirname(path), { recursive: true });
  const words = [options.browser, ...wrapperArguments(options)].map(quoted).join(" ");
  writeFileSync(
    path,
    `#!/bin/sh\n# Practice browser wrapper: maps the practice names to the practice server. Not for real sites.\nexec ${words} "$@"\n`,
  );
  chmodSync(path, 0o755);
}
