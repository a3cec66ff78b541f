// How the practice connection host misbehaves when a scenario asks it to, read from its data folder at each start.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { z } from "zod";

export const behaviour = z.strictObject({
  /**
   * "normal" answers everything. After `afterReplies` replies: "exit" ends the process with `exitCode`, "hang" stops
   * answering and ignores the end of its input, "garbage" writes a line that is not JSON in place of every reply.
   */
  mode: z.enum(["normal", "exit", "hang", "garbage"]).default("normal"),
  afterReplies: z.number().int().nonnegative().default(0),
  exitCode: z.number().int().min(0).max(255).default(3),
  /** Written to the error output before an exit. */
  stderr: z.string().max(4_000).default("practice connection host: asked to exit"),
  /**
   * Methods that this host does not serve, as an older one would: they are left out of its capabilities and
   * answered "unsupported_command".
   */
  unserved: z.array(z.string().max(100)).max(100).default([]),
  /** Methods that this host serves but whose server cannot record now: answered "storage_busy" (503). */
  failing: z.array(z.string().max(100)).max(100).default([]),
  /** "conditional": the server takes changes of the copy right only against the revision they were read at. */
  copyLease: z.enum(["plain", "conditional"]).default("plain"),
});
export type Behaviour = z.infer<typeof behaviour>;

export const hostFolder = (practiceDir: string): string => join(practiceDir, "connection-host");
export const statePath = (practiceDir: string): string => join(hostFolder(practiceDir), "state.json");
export const behaviourPath = (practiceDir: string): string => join(hostFolder(practiceDir), "behaviour.json");

export function readBehaviour(practiceDir: string): Behaviour {
  const path = behaviourPath(practiceDir);
  return behaviour.parse(existsSync(path) ? JSON.parse(readFileSync(path, "utf8")) : {});
}

/** Sets how the connection host behaves from its next start on. */
export function writeBehaviour(practiceDir: string, wanted: z.input<typeof behaviour>): void {
  const path = behaviourPath(practiceDir);
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, JSON.stringify(behaviour.parse(wanted)));
}
