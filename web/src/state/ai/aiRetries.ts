import { ApiError } from "../../client/errors";

const SETTINGS_QUIET_MS = 700;

export const codeOf = (error: unknown) => (error instanceof ApiError ? error.code : "unknown");
const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** Runs an operation, counting the codes `accepted` takes as success, and tries again after each delay. */
export async function withRetries<T>(
  operation: () => Promise<T>,
  delaysMs: readonly number[],
  accepted: (code: string) => boolean = () => false,
): Promise<{ ok: true; value: T | null } | { ok: false; code: string }> {
  let code = "unknown";
  for (let attempt = 0; attempt <= delaysMs.length; attempt += 1) {
    try {
      return { ok: true, value: await operation() };
    } catch (error) {
      code = codeOf(error);
      if (accepted(code)) return { ok: true, value: null };
    }
    const delay = delaysMs[attempt];
    if (delay !== undefined) await pause(delay);
  }
  return { ok: false, code };
}

/** Per key, sends only the last value after a quiet delay; sends of one key never overlap. */
export class Debouncer<T> {
  readonly #timers = new Map<string, ReturnType<typeof setTimeout>>();
  readonly #values = new Map<string, T>();
  readonly #running = new Map<string, Promise<void>>();

  constructor(
    private readonly send: (key: string, value: T) => Promise<void>,
    private readonly delayMs = SETTINGS_QUIET_MS,
  ) {}

  push(key: string, value: T): void {
    this.#values.set(key, value);
    const timer = this.#timers.get(key);
    if (timer) clearTimeout(timer);
    this.#timers.set(
      key,
      setTimeout(() => void this.flush(key), this.delayMs),
    );
  }

  async flush(key: string): Promise<void> {
    const timer = this.#timers.get(key);
    if (timer) clearTimeout(timer);
    this.#timers.delete(key);
    await this.#running.get(key);
    if (!this.#values.has(key)) return;
    const value = this.#values.get(key) as T;
    this.#values.delete(key);
    const sending = this.send(key, value).finally(() => this.#running.delete(key));
    this.#running.set(key, sending);
    await sending;
  }

  cancel(key: string): void {
    const timer = this.#timers.get(key);
    if (timer) clearTimeout(timer);
    this.#timers.delete(key);
    this.#values.delete(key);
  }

  cancelAll(): void {
    for (const key of [...this.#timers.keys()]) this.cancel(key);
  }

  pending(key: string): boolean {
    return this.#values.has(key);
  }
}
