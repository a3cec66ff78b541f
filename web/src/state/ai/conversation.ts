// The operator's AI conversation, put together from its parts: the lines kept per user, the operator's input, the
// cards, the setup, the lines the AI adds by itself, the daily brief and the background log.
import type { StoreApi } from "zustand/vanilla";
import { ChatBrief } from "./chatBrief";
import { ChatCards } from "./chatCards";
import { ChatHistory } from "./chatHistory";
import { type ConversationHost, hostNow } from "./chatHost";
import { ChatInput, type QuickLabel } from "./chatInput";
import type { ConversationState, Line } from "./chatLines";
import { ChatLog } from "./chatLog";
import { ChatOwnLines } from "./chatOwnLines";
import { ChatSetup } from "./chatSetup";
import { ChatSituation } from "./chatSituation";

export class Conversation {
  readonly store: StoreApi<ConversationState>;
  readonly #host: ConversationHost;
  readonly #history: ChatHistory;
  readonly #situation: ChatSituation;
  readonly #setup: ChatSetup;
  readonly #cards: ChatCards;
  readonly #input: ChatInput;
  readonly #own: ChatOwnLines;
  readonly #brief: ChatBrief;
  #unsubscribe: (() => void)[] = [];

  constructor(host: ConversationHost) {
    this.#host = host;
    this.#history = new ChatHistory(host);
    this.store = this.#history.store;
    const log = new ChatLog(host, this.#history);
    this.#history.onWritten = () => log.schedule();
    this.#situation = new ChatSituation(host, this.#history);
    this.#setup = new ChatSetup(host, this.#history);
    this.#cards = new ChatCards(host, this.#history, this.#situation, this.#setup);
    this.#input = new ChatInput(host, this.#history, this.#situation, this.#setup, this.#cards);
    this.#own = new ChatOwnLines(host, this.#history, this.#situation, this.#setup);
    this.#brief = new ChatBrief(host, this.#history);
  }

  get state(): ConversationState {
    return this.#history.state;
  }

  /** The tab opened: read the user's lines and the assistant's status, and start the AI's own lines. */
  open(): () => void {
    const openedAt = hostNow(this.#host);
    this.#own.open(openedAt);
    this.#switchUser(this.#host.userId());
    this.#unsubscribe = [
      this.#host.live.store.subscribe(() => this.#own.watchRun()),
      this.#host.ai.store.subscribe(() => this.#own.watchLeague()),
    ];
    this.#own.noteRun();
    this.#own.watchLeague();
    this.#brief.open(openedAt);
    return () => this.close();
  }

  close(): void {
    for (const stop of this.#unsubscribe) stop();
    this.#unsubscribe = [];
    this.#brief.close();
  }

  /** Called when the signed-in user may have changed: another user never sees this one's lines. */
  userChanged(): void {
    const userId = this.#host.userId();
    if (userId !== this.state.userId) this.#switchUser(userId);
  }

  #switchUser(userId: string): void {
    this.#history.switchUser(userId);
    this.#own.reset(this.state.lines);
    void this.#input.readStatus();
    this.#setup.greet();
    this.#setup.tick();
  }

  get availability(): string | null {
    return this.#input.availability;
  }

  setDraft(draft: string): void {
    this.#history.set({ draft });
  }

  say(text: string, extra: Partial<Line> = {}): Line {
    return this.#history.say(text, extra);
  }

  type(typed: string): Promise<void> {
    return this.#input.type(typed);
  }

  quick(label: QuickLabel): Promise<void> {
    return this.#input.quick(label);
  }

  setPickAlerts(on: boolean): void {
    this.#input.setPickAlerts(on);
  }

  setVoice(on: boolean): void {
    this.#input.setVoice(on);
  }

  /** A setup choice pressed under its question. */
  choose(amount: number | "later"): void {
    this.#setup.choose(amount);
  }

  answer(lineId: string, index: number, accepted: boolean): Promise<void> {
    return this.#cards.answer(lineId, index, accepted);
  }

  answerAll(lineId: string): Promise<void> {
    return this.#cards.answerAll(lineId);
  }

  startVirtual(): Promise<boolean> {
    return this.#cards.startVirtual();
  }

  stopRun(): Promise<void> {
    return this.#cards.stopRun();
  }

  situation(): Record<string, unknown> {
    return this.#situation.situation();
  }

  statusText(): string {
    return this.#situation.statusText();
  }

  patternText(): string {
    return this.#situation.patternText();
  }
}
