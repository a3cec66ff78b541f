// The start records of virtual runs on the server: what a start sent, kept until the server confirms that the start
// was made. A start whose reply never came is found again by its key with `sessions.byKey`.
import type { ApiError } from "../client/errors";

export type StartRecordStatus =
  "idle" | "checking" | "confirmed" | "unconfirmed" | "retry_later" | "unavailable" | "unsupported" | "error";

/** What is kept of a start: its key, when its data was read and when it was kept, and the start's own fields. */
export interface StartRecord {
  key: string;
  dataAsOf: string | null;
  savedAt: string;
  [field: string]: unknown;
}

export interface StartRecordItem extends StartRecord {
  status: StartRecordStatus;
  session: unknown;
  message: string | null;
  retryAt: number | null;
  autoChecks: number;
  cleanupFailed: boolean;
}

export interface RecoveryState {
  /** The server can find a start by its key; without it nothing is kept. */
  supported: boolean;
  loaded: boolean;
  /** Why the kept records could not be read. */
  error: string | null;
  items: StartRecordItem[];
}

export const MAX_START_RECORDS = 5;
export const MAX_AUTO_CHECKS = 3;
const RETRY_MS = 15_000;
const KEY = /^[A-Za-z0-9_-]{8,80}$/;
const STATUS_FIELDS = ["status", "session", "message", "retryAt", "autoChecks", "cleanupFailed"] as const;

export const NO_PROFILE_TEXT = "접속 정보가 없어 복구 기록을 저장할 수 없습니다.";
export const BY_KEY_UNAVAILABLE_TEXT =
  "이 서버는 시작 결과 조회를 제공하지 않습니다(서버 0.16.0 이상 필요). 현재 실행과 지난 실행 기록에서 확인하세요.";

export const emptyRecovery = (): RecoveryState => ({ supported: false, loaded: false, error: null, items: [] });

/** The drafts key under which a profile's start records are kept. */
export const recordsKey = (profileId: string) => `recovery.session-start.${profileId}`;

/** The kept records of a stored value: those with a valid key, the newest five, without any check's outcome. */
export function readRecords(value: unknown): StartRecord[] {
  const list = Array.isArray(value) ? value : [];
  const records = list.filter(
    (entry): entry is StartRecord =>
      typeof entry === "object" &&
      entry !== null &&
      typeof entry.key === "string" &&
      KEY.test(entry.key) &&
      typeof entry.savedAt === "string",
  );
  return records.slice(-MAX_START_RECORDS).map((record) => {
    const kept: StartRecord = { ...record, dataAsOf: typeof record.dataAsOf === "string" ? record.dataAsOf : null };
    for (const field of STATUS_FIELDS) delete kept[field];
    return kept;
  });
}

export function isValidKey(key: unknown): key is string {
  return typeof key === "string" && KEY.test(key);
}

export const newItem = (record: StartRecord): StartRecordItem => ({
  ...record,
  status: "idle",
  session: null,
  message: null,
  retryAt: null,
  autoChecks: 0,
  cleanupFailed: false,
});

export const recordOf = (item: StartRecord): StartRecord => {
  const record: StartRecord = { ...item };
  for (const field of STATUS_FIELDS) delete record[field];
  return record;
};

export type CheckOutcome = Pick<StartRecordItem, "status" | "session" | "message" | "retryAt">;

/** What one `sessions.byKey` answer says of a start: the session it made, or why it is not known yet. */
export function checkOutcome(answer: { session: unknown } | { error: ApiError }, now: number): CheckOutcome {
  if ("session" in answer) return { status: "confirmed", session: answer.session, message: null, retryAt: null };
  const error = answer.error;
  const outcome = (status: StartRecordStatus, message: string | null, retryAt: number | null = null) => ({
    status,
    session: null,
    message,
    retryAt,
  });
  if (error.code === "host_update_required") return outcome("unsupported", error.message);
  if (error.isAuth) return outcome("error", error.message);
  if (error.status === 404) {
    return error.code === "session_key_not_found"
      ? outcome("unconfirmed", error.message, now + RETRY_MS)
      : outcome("unavailable", BY_KEY_UNAVAILABLE_TEXT);
  }
  if (error.status === 0 || error.status === 503) {
    const after = Math.max(RETRY_MS, (error.retryAfterSec ?? 0) * 1_000);
    return outcome("retry_later", error.message, now + after);
  }
  return outcome("error", error.message);
}

/** An item due for an automatic check again: only a start not known yet, and at most three times. */
export const dueAgain = (item: StartRecordItem): boolean =>
  (item.status === "unconfirmed" || item.status === "retry_later") &&
  item.retryAt !== null &&
  item.autoChecks < MAX_AUTO_CHECKS;

/** What the keeper of the start records needs of the store. */
export interface StartRecordsHost {
  client: {
    supports(feature: "sessionByKey"): boolean;
    sessionByKey(key: string): Promise<unknown>;
    draftLoad(key: string): Promise<unknown>;
    draftSave(key: string, value: unknown): Promise<unknown>;
  };
  /** The signed-in profile's id; null when signed out. */
  profileId(): string | null;
  read(): RecoveryState;
  write(state: RecoveryState): void;
}

const isSession = (value: unknown): boolean =>
  typeof value === "object" && value !== null && typeof (value as { id?: unknown }).id === "string";

/** Keeps the start records of the signed-in profile and checks them with the server until each is confirmed. */
export class StartRecords {
  readonly #host: StartRecordsHost;
  readonly #timers = new Map<string, ReturnType<typeof setTimeout>>();
  /** Bumped when the profile's records are loaded again or the reads stop; older answers are dropped. */
  #generation = 0;

  constructor(host: StartRecordsHost) {
    this.#host = host;
  }

  /** On connecting: reads the kept records and checks each once. */
  async load(): Promise<void> {
    this.stop();
    const generation = this.#generation;
    const profileId = this.#host.profileId();
    if (!profileId || !this.#host.client.supports("sessionByKey")) {
      this.#host.write(emptyRecovery());
      return;
    }
    try {
      const stored = (await this.#host.client.draftLoad(recordsKey(profileId))) as { found?: boolean; value?: unknown };
      if (generation !== this.#generation) return;
      const items = readRecords(stored?.found ? stored.value : []).map(newItem);
      this.#host.write({ supported: true, loaded: true, error: null, items });
    } catch (failure) {
      if (generation !== this.#generation) return;
      this.#host.write({ supported: true, loaded: true, error: (failure as Error).message, items: [] });
      return;
    }
    await Promise.all(this.#host.read().items.map((item) => this.#check(item.key, false)));
  }

  /** Ends every scheduled check; answers still on their way are dropped. */
  stop(): void {
    this.#generation += 1;
    for (const timer of this.#timers.values()) clearTimeout(timer);
    this.#timers.clear();
  }

  /** Keeps a start before it is sent, so that its outcome can be found when the reply is lost. */
  async remember(record: {
    key: string;
    dataAsOf: string | null;
    [field: string]: unknown;
  }): Promise<{ ok: true } | { ok: false; reason: string }> {
    const profileId = this.#host.profileId();
    if (!profileId) return { ok: false, reason: NO_PROFILE_TEXT };
    if (!isValidKey(record.key)) return { ok: false, reason: "validation_error" };
    const kept = this.#items().filter((item) => item.key !== record.key);
    const keptRecord = recordOf({ ...record, savedAt: new Date().toISOString() });
    const items = [...kept, newItem(keptRecord)].slice(-MAX_START_RECORDS);
    try {
      await this.#save(profileId, items);
    } catch (failure) {
      return { ok: false, reason: (failure as Error).message };
    }
    this.#update({ items });
    return { ok: true };
  }

  /** The operator's check again of one record. */
  recheck = (key: string): Promise<void> => this.#check(key, false);

  /** Removes a record that the server confirmed. */
  async dismiss(key: string): Promise<void> {
    if (this.#items().find((item) => item.key === key)?.status !== "confirmed") return;
    await this.forget(key);
  }

  /** Removes a record; one that cannot be removed from the server's drafts stays, marked. */
  async forget(key: string): Promise<void> {
    const profileId = this.#host.profileId();
    if (!profileId) return;
    this.#clearTimer(key);
    const items = this.#items().filter((item) => item.key !== key);
    try {
      await this.#save(profileId, items);
      this.#update({ items });
    } catch {
      this.#patch(key, { cleanupFailed: true });
    }
  }

  async #check(key: string, automatic: boolean): Promise<void> {
    const generation = this.#generation;
    const item = this.#items().find((candidate) => candidate.key === key);
    if (!item || item.status === "checking") return;
    this.#clearTimer(key);
    this.#patch(key, { status: "checking", ...(automatic && { autoChecks: item.autoChecks + 1 }) });
    let outcome: CheckOutcome;
    try {
      const data = (await this.#host.client.sessionByKey(key)) as { session?: unknown } | null;
      const session = isSession(data?.session) ? data?.session : data;
      outcome = isSession(session)
        ? checkOutcome({ session }, Date.now())
        : { status: "unconfirmed", session: null, message: null, retryAt: Date.now() + RETRY_MS };
    } catch (failure) {
      outcome = checkOutcome({ error: failure as ApiError }, Date.now());
    }
    if (generation !== this.#generation) return;
    this.#patch(key, outcome);
    const next = this.#items().find((candidate) => candidate.key === key);
    if (next && dueAgain(next) && next.retryAt !== null) {
      const delay = Math.max(0, next.retryAt - Date.now());
      this.#timers.set(
        key,
        setTimeout(() => {
          this.#timers.delete(key);
          void this.#check(key, true);
        }, delay),
      );
    }
  }

  #save(profileId: string, items: StartRecordItem[]): Promise<unknown> {
    return this.#host.client.draftSave(recordsKey(profileId), items.map(recordOf));
  }

  #items(): StartRecordItem[] {
    return this.#host.read().items;
  }

  #update(patch: Partial<RecoveryState>): void {
    this.#host.write({ ...this.#host.read(), ...patch });
  }

  #patch(key: string, patch: Partial<StartRecordItem>): void {
    this.#update({ items: this.#items().map((item) => (item.key === key ? { ...item, ...patch } : item)) });
  }

  #clearTimer(key: string): void {
    const timer = this.#timers.get(key);
    if (timer) clearTimeout(timer);
    this.#timers.delete(key);
  }
}
