// The background log of the conversation: lines not yet on the server are sent in small batches, a card's answers
// given before its line was logged follow once the server has named the line.
import type { ChatHistory } from "./chatHistory";
import { type ConversationHost, hostNow } from "./chatHost";
import { codeOf, logLines, sendOutcome } from "./chatTransport";

const LOG_BATCH = 20;
const LOG_GAP_MS = 1_500;
const LOG_RETRY_MS = 60_000;

export class ChatLog {
  readonly #host: ConversationHost;
  readonly #history: ChatHistory;
  #logging = false;
  #blocked = false;
  #retryAt = 0;
  #timer: ReturnType<typeof setTimeout> | null = null;

  constructor(host: ConversationHost, history: ChatHistory) {
    this.#host = host;
    this.#history = history;
  }

  schedule(): void {
    if (this.#logging || this.#blocked || this.#timer) return;
    const delay = Math.max(LOG_GAP_MS, this.#retryAt - hostNow(this.#host));
    this.#timer = setTimeout(() => {
      this.#timer = null;
      void this.#send();
    }, delay);
  }

  async #send(): Promise<void> {
    const client = this.#host.client();
    if (!client || this.#logging || this.#blocked) return;
    const history = this.#history;
    const userId = history.state.userId;
    const batch = history.state.lines
      .filter((l) => !l.pick && !l.logged && l.logId === undefined && l.text)
      .slice(0, LOG_BATCH);
    if (batch.length === 0) return;
    this.#logging = true;
    try {
      const ids = await logLines(client, batch);
      if (userId !== history.state.userId) return;
      const sent = new Set(batch.map((l) => l.id));
      const kept: { logId: number; index: number; accepted: boolean }[] = [];
      history.write(
        history.state.lines.map((l) => {
          if (!sent.has(l.id)) return l;
          const logId = l.proposals ? ids.get(l.id) : undefined;
          if (logId !== undefined) for (const o of l.outcomes ?? []) kept.push({ logId, ...o });
          return { ...l, logged: true, ...(logId !== undefined && { logId, outcomes: [] }) };
        }),
      );
      for (const o of kept) void sendOutcome(this.#host.client(), o.logId, o.index, o.accepted);
    } catch (error) {
      const code = codeOf(error);
      if (code === "host_update_required" || code === "ai_api_unavailable") this.#blocked = true;
      else this.#retryAt = hostNow(this.#host) + LOG_RETRY_MS;
    } finally {
      this.#logging = false;
    }
    this.schedule();
  }
}
