// The conversation's lines as they are kept for each user: read back from storage without their cards, written
// after every change, and the setup that survives a reload.
import { createStore, type StoreApi } from "zustand/vanilla";
import { readJson, readText, writeJson } from "../storage";
import { type ConversationHost, hostNow } from "./chatHost";
import { type ConversationState, emptyStatus, type Line, type SetupState } from "./chatLines";

export const CONVERSATION_KEYS = {
  chat: "tolvek-user.my-ai-chat.v1",
  setup: "tolvek-user.my-ai-setup.v1",
  daily: "tolvek-user.my-ai-daily.v1",
  phone: "tolvek-user.ai-phone-suggest.v1",
  pickAlerts: "tolvek-user.pick-alerts",
  voice: "tolvek-user.ai-voice",
} as const;

const KEPT_LINES = 60;

export const userKey = (key: string, userId: string) => `${key}:${userId}`;

/** Lines read back from storage lose their cards. */
function readLines(userId: string): Line[] {
  const stored = readJson(userKey(CONVERSATION_KEYS.chat, userId));
  if (!Array.isArray(stored)) return [];
  return stored
    .filter(
      (line): line is Line =>
        line && typeof line === "object" && typeof line.id === "string" && typeof line.text === "string",
    )
    .map(({ proposals: _cards, settled: _settled, choices: _choices, ...line }) => line)
    .slice(-KEPT_LINES);
}

function readSetup(userId: string): SetupState | null {
  const stored = readJson(userKey(CONVERSATION_KEYS.setup, userId)) as SetupState | null;
  return stored && typeof stored === "object" && typeof stored.step === "string" ? stored : null;
}

export class ChatHistory {
  readonly store: StoreApi<ConversationState>;
  readonly #host: ConversationHost;
  #counter = 0;
  /** When the operator last typed a line of their own. */
  lastTypedAt = 0;
  /** Called after every write of the lines, so that the new ones are logged. */
  onWritten: () => void = () => undefined;

  constructor(host: ConversationHost) {
    this.#host = host;
    const userId = host.userId();
    this.store = createStore<ConversationState>(() => ({
      userId,
      lines: readLines(userId),
      waiting: false,
      status: emptyStatus(),
      pickAlerts: readText(CONVERSATION_KEYS.pickAlerts) !== "off",
      voice: readText(CONVERSATION_KEYS.voice) === "on",
      setup: readSetup(userId),
      draft: "",
      running: [],
    }));
  }

  get state(): ConversationState {
    return this.store.getState();
  }

  set(patch: Partial<ConversationState>): void {
    this.store.setState(patch);
  }

  /** Another user's lines and setup take the place of this one's. */
  switchUser(userId: string): void {
    this.set({ userId, lines: readLines(userId), setup: readSetup(userId), waiting: false, running: [], draft: "" });
  }

  lineId(): string {
    this.#counter += 1;
    return `l${hostNow(this.#host).toString(36)}${this.#counter.toString(36)}`;
  }

  write(lines: Line[]): void {
    const kept = lines.slice(-KEPT_LINES);
    this.set({ lines: kept });
    writeJson(
      userKey(CONVERSATION_KEYS.chat, this.state.userId),
      kept.map(({ proposals: _p, settled: _s, ...line }) => line),
    );
    this.onWritten();
  }

  add(line: Omit<Line, "id" | "at"> & { id?: string; at?: number }): Line {
    const full: Line = { ...line, id: line.id ?? this.lineId(), at: line.at ?? hostNow(this.#host) };
    this.write([...this.state.lines, full]);
    if (full.author === "ai" && !full.pick && this.state.voice) this.#host.speak?.(full.text);
    return full;
  }

  /** A line of the AI's. */
  say(text: string, extra: Partial<Line> = {}): Line {
    return this.add({ author: "ai", text, ...extra });
  }

  /** A line of the operator's: typed, or pressed when it has a source. */
  mine(text: string, source?: string): Line {
    this.lastTypedAt = source === undefined ? hostNow(this.#host) : this.lastTypedAt;
    return this.add({ author: "me", text, ...(source && { source }) });
  }

  patch(lineId: string, patch: (line: Line) => Line): void {
    this.write(this.state.lines.map((line) => (line.id === lineId ? patch(line) : line)));
  }

  writeSetup(setup: SetupState | null): void {
    this.set({ setup });
    writeJson(userKey(CONVERSATION_KEYS.setup, this.state.userId), setup);
  }
}
