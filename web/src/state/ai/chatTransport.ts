// The conversation's requests to the server: the assistant's status, a typed line and its reply, the answer to a
// card, the background log, and the runs and the pattern report that the daily brief reads.
import { ApiError } from "../../client/errors";
import type { NativeClient } from "../../client/nativeClient";
import type { AssistantStatus } from "../../domain/ai";
import type { Line } from "./chatLines";
import { messageKind } from "./chatLines";

/** A count from a reply: a whole number 0 or more, else 0. */
const count = (value: unknown) =>
  typeof value === "number" && Number.isFinite(value) && value > 0 ? Math.floor(value) : 0;

export const codeOf = (error: unknown) => (error instanceof ApiError ? error.code : "unknown");

export const offers = (client: NativeClient | null, method: string): boolean => {
  const capabilities = client?.capabilities;
  return capabilities ? capabilities.has(method) : false;
};

/** The assistant's status as the server gives it; a failed read throws. */
export async function readAssistantStatus(client: NativeClient): Promise<AssistantStatus> {
  const reply = (await client.call("assistant.status", {})) as Record<string, unknown> | null;
  return {
    known: true,
    available: reply?.available === true,
    reason: typeof reply?.reason === "string" ? reply.reason : null,
    errorCode: null,
    usedToday: count(reply?.usedToday),
  };
}

export interface AssistantReply {
  logId: number | undefined;
  text: string;
  /** An answer of the diagnostic model, which carries no cards and is not counted. */
  diagnostic: boolean;
  /** The proposals as they came, to be read one by one. */
  proposals: unknown[];
}

/** Sends a typed line with the situation and the recent lines; a failed request throws. */
export async function askAssistant(client: NativeClient, body: Record<string, unknown>): Promise<AssistantReply> {
  const reply = (await client.call("assistant.chat", { body })) as Record<string, unknown> | null;
  return {
    logId: typeof reply?.logId === "number" ? reply.logId : undefined,
    text: typeof reply?.reply === "string" ? reply.reply : "",
    diagnostic: reply?.model === "diagnostic",
    proposals: Array.isArray(reply?.proposals) ? reply.proposals : [],
  };
}

/** Tells the server how the operator answered a logged card; a failure is dropped. */
export async function sendOutcome(
  client: NativeClient | null,
  logId: number,
  index: number,
  accepted: boolean,
): Promise<void> {
  if (!client || !offers(client, "assistant.outcome")) return;
  await client.call("assistant.outcome", { body: { logId, index, accepted } }).catch(() => undefined);
}

/** Logs a batch of lines; answers the log id the server gave each line, by line id. A failure throws. */
export async function logLines(client: NativeClient, batch: Line[]): Promise<Map<string, number>> {
  const reply = (await client.call("assistant.log", {
    body: {
      lines: batch.map((l) => ({
        id: l.id,
        author: l.author,
        source: messageKind(l),
        text: l.text,
        at: new Date(l.at).toISOString(),
        proposals: l.proposals ?? [],
      })),
    },
  })) as { ids?: { id: string; logId: number }[] } | null;
  return new Map((reply?.ids ?? []).map((item) => [item.id, item.logId]));
}

/** One page of the recorded runs, newest first. */
export async function listRuns(
  client: NativeClient,
  page: number,
  pageSize: number,
): Promise<{ items: Record<string, unknown>[]; total: number }> {
  const reply = (await client.call("live.list", { page, pageSize })) as { items?: unknown[]; total?: number } | null;
  return { items: (reply?.items ?? []) as Record<string, unknown>[], total: Number(reply?.total ?? 0) };
}

/** Yesterday's results by pattern, of real or virtual bets. */
export async function yesterdayByPattern(client: NativeClient, kind: "real" | "virtual"): Promise<unknown[]> {
  const report = (await client.call("live.realReport", { days: 1, kind, skipToday: true })) as {
    byPattern?: unknown;
  } | null;
  return Array.isArray(report?.byPattern) ? report.byPattern : [];
}
