// The main window's transports as a scenario drives them: requests to the connection host through the bridge
// transport, and the live channel's messages as the page heard them.
import { randomBytes } from "node:crypto";
import type { Page } from "@playwright/test";

/** Installs, once per page load, a way to ask the connection host and a list of the live channel's messages. */
export async function prepare(page: Page): Promise<void> {
  await page.waitForFunction(() => "__quorvaneBridge" in window && "__quorvaneLive" in window);
  await page.evaluate(() => {
    const view = window as unknown as Record<string, unknown> & {
      __quorvaneBridge: { write(line: string): void; onData(listener: (chunk: string) => void): void };
      __quorvaneLive: { onMessage(listener: (message: unknown) => void): void };
    };
    if (view.__e2eAsk) return;
    const waiting = new Map<string, (reply: unknown) => void>();
    view.__quorvaneBridge.onData((chunk) => {
      for (const line of chunk.split("\n").filter(Boolean)) {
        const reply = JSON.parse(line) as { id: string };
        waiting.get(reply.id)?.(reply);
        waiting.delete(reply.id);
      }
    });
    const messages: unknown[] = [];
    view.__quorvaneLive.onMessage((message) => messages.push(message));
    view.__e2eMessages = messages;
    view.__e2eAsk = (command: string, payload: unknown) =>
      new Promise((resolve) => {
        const id = `e2e-${crypto.randomUUID()}`;
        waiting.set(id, resolve);
        view.__quorvaneBridge.write(`${JSON.stringify({ version: 1, id, command, payload })}\n`);
      });
  });
}

/** The data of the connection host's reply, or its error code. */
export async function ask(page: Page, command: string, payload: unknown): Promise<Record<string, unknown>> {
  const reply = (await page.evaluate(
    ({ command, payload }) =>
      (window as unknown as { __e2eAsk(command: string, payload: unknown): Promise<unknown> }).__e2eAsk(
        command,
        payload,
      ),
    { command, payload },
  )) as { ok: boolean; data?: Record<string, unknown>; error?: { code: string } };
  if (!reply.ok) throw new Error(`${command}: ${reply.error?.code}`);
  return reply.data ?? {};
}

/** Signs in with the practice code and starts a run on the server under `realCaps`; gives the run's id. */
export async function connectAndStart(page: Page, code: string, realCaps: Record<string, number>): Promise<string> {
  await ask(page, "auth.connect", { code });
  const started = await ask(page, "live.start", {
    body: { startBalance: 1_000_000, idempotencyKey: randomBytes(16).toString("hex"), source: "bridge", realCaps },
  });
  return String(started.id);
}

/**
 * Waits until the live channel has told of `roundId` opening on `tableId`, as the interface hears of a round before it
 * orders in it: the host refuses an order for any other round than the one that the page last opened.
 */
export async function reportedOpen(page: Page, tableId: string, roundId: string, limitMs = 10_000): Promise<void> {
  await page.waitForFunction(
    ({ tableId, roundId }) =>
      (
        window as unknown as { __e2eMessages: { type?: string; events?: Record<string, unknown>[] }[] }
      ).__e2eMessages.some(
        (message) =>
          message.type === "events" &&
          (message.events ?? []).some(
            (event) => event.kind === "betsopen" && event.tableId === tableId && String(event.roundId) === roundId,
          ),
      ),
    { tableId, roundId },
    { timeout: limitMs, polling: 50 },
  );
}

/** Runs `script`, a function of the main window's transports, on `argument`: its value, or the text it was refused with. */
export async function call(
  page: Page,
  script: string,
  argument: unknown,
): Promise<{ value?: unknown; refused?: string }> {
  return await page.evaluate(
    async ({ script, argument }) => {
      try {
        const run = new Function("argument", `return (${script})(argument);`) as (value: unknown) => unknown;
        return { value: (await run(argument)) ?? null };
      } catch (error) {
        return { refused: typeof error === "string" ? error : String((error as Error)?.message ?? error) };
      }
    },
    { script, argument },
  );
}
