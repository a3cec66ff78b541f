import { codeOf } from "./aiRetries";
import type { AiParts } from "./aiTypes";

const CUSTOM_ERRORS: Record<string, string> = {
  ai_custom_limit: "내 AI 는 하나만 만들 수 있습니다. 지우고 다시 만드세요.",
  ai_custom_no_strategy: "먼저 서식을 저장하세요. 커스텀 AI는 내 서식을 그대로 씁니다.",
  host_update_required: "PC 연결 프로그램을 업데이트해야 만들 수 있습니다.",
};

/** The operator's own AI: made from the operator's saved pattern, and deleted; the league is read again after each. */
export class AiCustom {
  readonly #parts: AiParts;
  readonly #read: () => Promise<void>;

  constructor(parts: AiParts, read: () => Promise<void>) {
    this.#parts = parts;
    this.#read = read;
  }

  async createCustom(name: string): Promise<boolean> {
    const client = this.#parts.client();
    if (!client) return false;
    this.#parts.set({ customError: null });
    try {
      await client.call("ai.customCreate", { body: { name } });
      void this.#read();
      return true;
    } catch (error) {
      this.#parts.set({ customError: CUSTOM_ERRORS[codeOf(error)] ?? "만들지 못했습니다. 잠시 후 다시 시도하세요." });
      return false;
    }
  }

  async deleteCustom(aiId: string): Promise<void> {
    const client = this.#parts.client();
    if (!client) return;
    if (this.#parts.state().selectedId === aiId) this.#parts.set({ selectedId: null });
    try {
      await client.call("ai.customDelete", { aiId });
    } catch (error) {
      this.#parts.set({ customError: CUSTOM_ERRORS[codeOf(error)] ?? "만들지 못했습니다. 잠시 후 다시 시도하세요." });
    }
    void this.#read();
  }
}
