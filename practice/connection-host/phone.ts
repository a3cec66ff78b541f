// The practice server's phone link and the remote requests of the phone page: one link per account, valid 90 days,
// and a queue of requests that a scenario writes beside the state file and whose acknowledgements it reads back.
import { randomBytes } from "node:crypto";
import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { z } from "zod";
import { hostFolder } from "./behaviour";

const LINK_DAYS = 90;
const DAY_MS = 86_400_000;

export const phoneLink = z.object({
  id: z.string(),
  url: z.string(),
  createdAt: z.string(),
  expiresAt: z.string(),
  lastUsedAt: z.string().nullable(),
  active: z.boolean(),
});
export type PhoneLink = z.infer<typeof phoneLink>;

const remoteRequest = z.object({ id: z.string(), action: z.string() });
const remoteAck = z.object({
  id: z.string(),
  result: z.enum(["started", "refused"]),
  message: z.string(),
  at: z.string(),
});
const remoteDesk = z.object({
  requests: z.array(remoteRequest).default([]),
  acks: z.array(remoteAck).default([]),
});
export type RemoteDesk = z.infer<typeof remoteDesk>;

export const remotePath = (practiceDir: string): string => join(hostFolder(practiceDir), "remote.json");

export function readRemote(path: string): RemoteDesk {
  return remoteDesk.parse(existsSync(path) ? JSON.parse(readFileSync(path, "utf8")) : {});
}

export function writeRemote(path: string, desk: RemoteDesk): void {
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(`${path}.tmp`, JSON.stringify(desk));
  renameSync(`${path}.tmp`, path);
}

/** A scenario's phone asks the desktop for `action`. */
export function queueRemote(practiceDir: string, id: string, action: string): void {
  const path = remotePath(practiceDir);
  const desk = readRemote(path);
  writeRemote(path, { ...desk, requests: [...desk.requests, { id, action }] });
}

/** The status of an account's link as the server tells it. */
export function linkStatus(link: PhoneLink | undefined, now: number) {
  const active = link?.active === true && Date.parse(link.expiresAt) > now;
  return {
    active,
    id: active ? (link?.id ?? null) : null,
    createdAt: active ? (link?.createdAt ?? null) : null,
    expiresAt: active ? (link?.expiresAt ?? null) : null,
    lastUsedAt: active ? (link?.lastUsedAt ?? null) : null,
    serverTime: new Date(now).toISOString(),
  };
}

/** The phone page's address: the token after "#pl_", 43 characters of base64url (32 random bytes). */
export function newLink(
  origin: string,
  id: string,
  now: number,
  token = randomBytes(32).toString("base64url"),
): PhoneLink {
  return {
    id,
    url: `${origin.replace(/\/$/, "")}/m/#pl_${token}`,
    createdAt: new Date(now).toISOString(),
    expiresAt: new Date(now + LINK_DAYS * DAY_MS).toISOString(),
    lastUsedAt: null,
    active: true,
  };
}

/** The first request not acknowledged yet, or none. */
export function pendingRequest(desk: RemoteDesk): { id: string; action: string } | null {
  const acked = new Set(desk.acks.map((ack) => ack.id));
  return desk.requests.find((request) => !acked.has(request.id)) ?? null;
}

// Telegram alerts: the server hands out a code valid for 10 minutes; the practice "bot" is a file beside the state
// into which a scenario writes the code that a phone would have sent it, and where each test alert is counted.
const CODE_MS = 600_000;

const telegramDesk = z.object({
  /** The codes the bot was sent, newest last. */
  received: z.array(z.string()).default([]),
  /** Test alerts the bot delivered. */
  tests: z.number().int().default(0),
  /** When set, the bot no longer reaches the chat and sending fails. */
  blocked: z.boolean().default(false),
});
export type TelegramDesk = z.infer<typeof telegramDesk>;

export const telegramPath = (practiceDir: string): string => join(hostFolder(practiceDir), "telegram.json");

export function readTelegram(path: string): TelegramDesk {
  return telegramDesk.parse(existsSync(path) ? JSON.parse(readFileSync(path, "utf8")) : {});
}

export function writeTelegram(path: string, desk: TelegramDesk): void {
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(`${path}.tmp`, JSON.stringify(desk));
  renameSync(`${path}.tmp`, path);
}

/** A scenario's phone sends `code` to the practice bot. */
export function sendToBot(practiceDir: string, code: string): void {
  const path = telegramPath(practiceDir);
  const desk = readTelegram(path);
  writeTelegram(path, { ...desk, received: [...desk.received, code] });
}

export const telegramState = z.object({
  linked: z.boolean().default(false),
  code: z.string().nullable().default(null),
  codeExpiresAt: z.string().nullable().default(null),
});
export type TelegramState = z.infer<typeof telegramState>;

export function newTelegramCode(token: string, now: number): Pick<TelegramState, "code" | "codeExpiresAt"> {
  return { code: token.toUpperCase(), codeExpiresAt: new Date(now + CODE_MS).toISOString() };
}

/** The account's alerts after the bot's mail was read: a live code that the bot received links them. */
export function telegramAfterBot(state: TelegramState, desk: TelegramDesk, now: number): TelegramState {
  const live = state.code !== null && state.codeExpiresAt !== null && Date.parse(state.codeExpiresAt) > now;
  if (!state.linked && live && desk.received.includes(state.code ?? "")) {
    return { linked: true, code: null, codeExpiresAt: null };
  }
  return state;
}
