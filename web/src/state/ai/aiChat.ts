import type { AiParts, ChatMessage } from "./aiTypes";

/** The chat with an AI: its history, read once per AI, and the operator's questions with the AI's answers. */
export class AiChat {
  readonly #parts: AiParts;
  readonly #listsDecision: (aiId: string, decisionId: string) => boolean;
  /** Reads the AI's detail anew, so that a decision an answer names is there to show. */
  readonly #loadDetail: (aiId: string) => Promise<void>;
  readonly #chatsRead = new Set<string>();

  constructor(
    parts: AiParts,
    listsDecision: (aiId: string, decisionId: string) => boolean,
    loadDetail: (aiId: string) => Promise<void>,
  ) {
    this.#parts = parts;
    this.#listsDecision = listsDecision;
    this.#loadDetail = loadDetail;
  }

  greeting = (name: string) => `${name}입니다. 아래 질문을 누르면 제 가상 판단 기록으로 만든 정해진 답을 드립니다.`;

  async loadChat(aiId: string): Promise<void> {
    const client = this.#parts.client();
    if (!client || this.#chatsRead.has(aiId)) return;
    this.#chatsRead.add(aiId);
    try {
      const reply = (await client.call("ai.chatList", { aiId })) as { messages?: unknown } | null;
      if (Array.isArray(reply?.messages))
        this.#parts.set({ chats: { ...this.#parts.state().chats, [aiId]: reply.messages as ChatMessage[] } });
    } catch {
      this.#chatsRead.delete(aiId);
    }
  }

  async send(aiId: string, typed: string): Promise<void> {
    const client = this.#parts.client();
    const text = typed.trim();
    if (!client || text === "") return;
    const at = this.#parts.now();
    const own: ChatMessage = {
      id: `${aiId}-u-${at}`,
      role: "user",
      text,
      at: new Date(at).toISOString(),
      decisionId: null,
    };
    const chat = () => this.#parts.state().chats[aiId] ?? [];
    // The AI asked is the one shown from now on: shown as the first of the league, it would give way to another
    // whenever a new read of the league sorted that one first, and its answer would point into another AI's list.
    const chosen = this.#parts.state().selectedId === null ? { selectedId: aiId } : {};
    this.#parts.set({ ...chosen, chats: { ...this.#parts.state().chats, [aiId]: [...chat(), own] }, typing: true });
    try {
      const reply = (await client.call("ai.chatSend", { aiId, body: { text } })) as {
        question?: ChatMessage;
        reply?: ChatMessage;
      } | null;
      const answered = [reply?.question ?? own, ...(reply?.reply ? [reply.reply] : [])];
      this.#parts.set({
        chats: { ...this.#parts.state().chats, [aiId]: chat().flatMap((m) => (m.id === own.id ? answered : [m])) },
      });
      // The answer rests on the AI's newest decision, which can be newer than the list read last: the list is read
      // again, so that the decision the answer names is there to show.
      const cited = reply?.reply?.decisionId;
      if (cited != null && !this.#listsDecision(aiId, String(cited))) void this.#loadDetail(aiId);
    } catch {
      this.#parts.set({ chats: { ...this.#parts.state().chats, [aiId]: chat().filter((m) => m.id !== own.id) } });
    } finally {
      this.#parts.set({ typing: false });
    }
  }

  /** Forgets which chats were read, with the signed-in user. */
  forget(): void {
    this.#chatsRead.clear();
  }
}
