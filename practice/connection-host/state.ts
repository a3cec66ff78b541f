// The practice server's state and the credential of this device, kept in one file so that both survive a restart.
import { createHash, randomBytes } from "node:crypto";
import { chmodSync, existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { dirname } from "node:path";
import { z } from "zod";
import { copyBook, emptyCopyBook } from "./copy";
import { emptyLeagueBook, leagueBook } from "./league";
import { phoneLink, telegramState } from "./phone";

const account = z.object({
  id: z.string(),
  displayName: z.string(),
  connectionCode: z.string(),
  referralCode: z.string(),
});

/** A device that a connection code linked; the server keeps only the hash of its token. */
const device = z.object({
  id: z.string(),
  accountId: z.string(),
  name: z.string(),
  tokenHash: z.string(),
  linkedAt: z.string(),
});

const feedTable = z.object({
  id: z.string(),
  name: z.string(),
  provider: z.string(),
  history: z.array(z.enum(["P", "B", "T"])),
  roundNo: z.number(),
  lastReceivedAt: z.string().nullable(),
});

const stateFile = z.object({
  version: z.literal(1),
  accounts: z.array(account),
  devices: z.array(device),
  /** What this device holds: the token that the server knows by its hash. */
  credential: z.object({ token: z.string(), deviceId: z.string() }).nullable(),
  logoutPending: z.boolean(),
  /** Each account's run ledger as it stores itself: the strategy, and the runs with the journal that rebuilds them. */
  ledgers: z.record(z.string(), z.unknown()).default({}),
  orders: z.array(z.looseObject({ accountId: z.string() })),
  drafts: z.record(z.string(), z.record(z.string(), z.unknown())),
  /** Each account's pattern rules, as the rules methods keep them. */
  rules: z.record(z.string(), z.array(z.looseObject({ id: z.string(), isArchived: z.boolean() }))).default({}),
  feeds: z.record(z.string(), z.array(feedTable)),
  /** The copy feed's deliveries and the offers taken into it. */
  copy: copyBook.default(emptyCopyBook),
  /** Each account's phone link. */
  phoneLinks: z.record(z.string(), phoneLink).default({}),
  /** Each account's Telegram alerts. */
  telegram: z.record(z.string(), telegramState).default({}),
  /** The AI league: its decisions, the follows and the assistant's counts. */
  league: leagueBook.default(emptyLeagueBook),
});
export type StateFile = z.infer<typeof stateFile>;
export type FeedTable = z.infer<typeof feedTable>;

export const hex = (bytes: number): string => randomBytes(bytes).toString("hex");
export const sha256 = (text: string): string => createHash("sha256").update(text).digest("hex");

function connectionCode(): string {
  const letters = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  const pick = () => [...randomBytes(4)].map((byte) => letters[byte % letters.length]).join("");
  return `connect_practice_${pick()}${pick()}`.toLowerCase();
}

function freshState(): StateFile {
  return {
    version: 1,
    accounts: [
      {
        id: hex(16),
        displayName: "연습 계정",
        connectionCode: connectionCode(),
        referralCode: `R${hex(3).toUpperCase()}`,
      },
    ],
    devices: [],
    credential: null,
    logoutPending: false,
    ledgers: {},
    orders: [],
    drafts: {},
    rules: {},
    feeds: {},
    copy: emptyCopyBook(),
    phoneLinks: {},
    telegram: {},
    league: emptyLeagueBook(),
  };
}

/** Reads the state, or makes and keeps a new one when the file is missing. A file that does not read is an error. */
export function loadState(path: string): StateFile {
  if (!existsSync(path)) {
    const state = freshState();
    saveState(path, state);
    return state;
  }
  return stateFile.parse(JSON.parse(readFileSync(path, "utf8")));
}

/** Writes through a temporary file beside the target, so that a crash leaves the old state or the new one whole. */
export function saveState(path: string, state: StateFile): void {
  mkdirSync(dirname(path), { recursive: true });
  const temporary = `${path}.tmp`;
  writeFileSync(temporary, JSON.stringify(state), { mode: 0o600 });
  chmodSync(temporary, 0o600);
  renameSync(temporary, path);
}
