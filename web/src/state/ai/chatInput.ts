// What the operator types or presses outside the cards: a typed line (stop words, sound commands and setup answers
// here, the rest to the assistant), the quick buttons, and the switches for pick alerts and reading aloud.
import {
  aiRecordSentence,
  availabilityText,
  chatErrorText,
  isDiagnosticQuestion,
  isRefusal,
  isStopWord,
  type Proposal,
  readAmount,
  readProposal,
  soundCommand,
  unavailableCode,
} from "../../domain/ai";
import { writeText } from "../storage";
import type { ChatCards } from "./chatCards";
import { type ChatHistory, CONVERSATION_KEYS } from "./chatHistory";
import type { ConversationHost } from "./chatHost";
import { emptyStatus, setupAsking } from "./chatLines";
import type { ChatSetup } from "./chatSetup";
import type { ChatSituation } from "./chatSituation";
import { askAssistant, codeOf, readAssistantStatus } from "./chatTransport";

const HISTORY_LINES = 8;
const TEXT_MAX = 500;

export type QuickLabel = "지금 어때?" | "멈춰" | "오늘 요약" | "서식 보기";

export class ChatInput {
  readonly #host: ConversationHost;
  readonly #history: ChatHistory;
  readonly #situation: ChatSituation;
  readonly #setup: ChatSetup;
  readonly #cards: ChatCards;

  constructor(
    host: ConversationHost,
    history: ChatHistory,
    situation: ChatSituation,
    setup: ChatSetup,
    cards: ChatCards,
  ) {
    this.#host = host;
    this.#history = history;
    this.#situation = situation;
    this.#setup = setup;
    this.#cards = cards;
  }

  /** Reads whether the assistant answers typed lines today, for the user signed in now. */
  async readStatus(): Promise<void> {
    const history = this.#history;
    const client = this.#host.client();
    const userId = history.state.userId;
    if (!client) {
      history.set({ status: { ...emptyStatus(), known: true, errorCode: "ai_api_unavailable" } });
      return;
    }
    history.set({ status: emptyStatus() });
    try {
      const status = await readAssistantStatus(client);
      if (userId !== history.state.userId) return;
      history.set({ status });
    } catch (error) {
      if (userId === history.state.userId)
        history.set({ status: { ...emptyStatus(), known: true, errorCode: codeOf(error) } });
    }
  }

  get availability(): string | null {
    return availabilityText(this.#history.state.status);
  }

  /** A typed line: stop words, sound commands and setup answers are handled here; the rest goes to the server. */
  async type(typed: string): Promise<void> {
    const history = this.#history;
    const text = typed.trim().slice(0, TEXT_MAX);
    if (text === "" || history.state.waiting) return;
    const recent = this.#recent();
    history.mine(text);
    history.set({ draft: "" });
    if (isStopWord(text)) {
      await this.#cards.stopRun();
      return;
    }
    const sound = soundCommand(text);
    if (sound) {
      this.setPickAlerts(sound === "on");
      return;
    }
    const setup = history.state.setup;
    const status = history.state.status;
    const unavailable = this.availability !== null && status.known && !status.available;
    if (setupAsking(setup)) {
      const amount = readAmount(text);
      if (amount !== null) {
        this.#setup.answer(amount);
        return;
      }
      if (isRefusal(text)) {
        this.#setup.decline();
        return;
      }
      if (unavailable && (/\d/.test(text) || /만 ?원|천 ?원/.test(text))) {
        history.say("금액을 숫자로 적어 주세요. 예: 5만원");
        return;
      }
    }
    if (unavailable && !isDiagnosticQuestion(text)) {
      history.say(chatErrorText(unavailableCode(history.state.status)));
      return;
    }
    await this.#askServer(text, recent);
  }

  /** The last lines that are not picks, for the server's context. */
  #recent(): { role: "user" | "assistant"; text: string }[] {
    return this.#history.state.lines
      .filter((line) => !line.pick && line.text)
      .slice(-HISTORY_LINES)
      .map((line) => ({ role: line.author === "me" ? "user" : "assistant", text: line.text.slice(0, TEXT_MAX) }));
  }

  async #askServer(text: string, recent: { role: string; text: string }[]): Promise<void> {
    const history = this.#history;
    const client = this.#host.client();
    if (!client) {
      history.say(chatErrorText("ai_api_unavailable"));
      return;
    }
    // The operator's line is sent with the chat itself, so it counts as logged.
    history.write(history.state.lines.map((line, i, all) => (i === all.length - 1 ? { ...line, logged: true } : line)));
    history.set({ waiting: true });
    const userId = history.state.userId;
    try {
      const sessionId = this.#host.live.state.sessionId;
      const reply = await askAssistant(client, {
        text,
        situation: this.#situation.situation(),
        history: recent,
        ...(sessionId && { sessionId }),
      });
      if (userId !== history.state.userId) return;
      const { logId } = reply;
      if (reply.diagnostic) {
        history.say(reply.text || "네.", { ...(logId !== undefined && { logId, logged: true }) });
        return;
      }
      const cards: { card: Proposal; index: number }[] = [];
      let setupAnswer: number | null = null;
      let stopNow = false;
      reply.proposals.forEach((item, index) => {
        const card = readProposal(item);
        if (!card) return;
        const setup = history.state.setup;
        if (
          card.kind === "set_stops" &&
          setupAsking(setup) &&
          card.waitAfterWin === undefined &&
          card.waitAfterLoss === undefined
        ) {
          const asked = setup?.step === "goal" ? card.stopWin : card.stopLoss;
          const other = setup?.step === "goal" ? card.stopLoss : card.stopWin;
          if (asked !== undefined && asked > 0 && other === undefined) {
            setupAnswer = asked;
            return;
          }
        }
        if (card.kind === "stop_run") {
          stopNow = true;
          return;
        }
        cards.push({ card, index });
      });
      const shown = cards.slice(0, 4);
      history.say(reply.text || (shown.length > 0 ? "아래 카드를 누르시면 바뀝니다." : "네."), {
        ...(logId !== undefined && { logId, logged: true }),
        ...(shown.length > 0 && {
          proposals: shown.map((c) => c.card),
          cardIndex: shown.map((c) => c.index),
          settled: [],
        }),
      });
      history.set({ status: { ...history.state.status, usedToday: history.state.status.usedToday + 1 } });
      if (setupAnswer !== null) this.#setup.answer(setupAnswer);
      if (stopNow) await this.#cards.stopRun();
    } catch (error) {
      const code = codeOf(error);
      history.say(chatErrorText(code));
      if (code === "assistant_switched_off") {
        history.set({
          status: { ...history.state.status, known: true, available: false, reason: "switched_off", errorCode: null },
        });
      }
    } finally {
      history.set({ waiting: false });
    }
  }

  async quick(label: QuickLabel): Promise<void> {
    const history = this.#history;
    history.mine(label, "quick");
    if (label === "멈춰") {
      await this.#cards.stopRun();
      return;
    }
    if (label === "지금 어때?") history.say(this.#situation.statusText());
    else if (label === "서식 보기") history.say(this.#situation.patternText());
    else {
      const mine = this.#host.ai.entries.find((e) => e.profile.mine);
      history.say(mine ? `${this.#situation.statusText()} ${aiRecordSentence(mine)}` : this.#situation.statusText());
    }
  }

  setPickAlerts(on: boolean): void {
    writeText(CONVERSATION_KEYS.pickAlerts, on ? "on" : "off");
    this.#history.set({ pickAlerts: on });
    this.#history.say(on ? "픽 알림을 켰습니다." : "픽 알림을 껐습니다. 소리도 나지 않습니다.");
  }

  setVoice(on: boolean): void {
    if (on && !(this.#host.hasKoreanVoice?.() ?? false)) {
      this.#history.say("이 PC 에는 한국어 목소리가 없어 소리로 읽어 드릴 수 없습니다.");
      return;
    }
    writeText(CONVERSATION_KEYS.voice, on ? "on" : "off");
    this.#history.set({ voice: on });
    this.#history.say(on ? "이제 소리로 읽어 드립니다." : "소리로 읽기를 껐습니다.");
  }
}
