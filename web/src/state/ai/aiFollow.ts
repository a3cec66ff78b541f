// The AI follow provider: the league with its polling, the follows with their retries and debounced settings,
// the details and chats of the AIs, and the operator's own AI. One instance serves the whole dashboard.
import { createStore, type StoreApi } from "zustand/vanilla";
import { ApiError } from "../../client/errors";
import type { NativeClient } from "../../client/nativeClient";
import {
  type AiVendor,
  type FollowSettings,
  followMaxBet,
  type LeagueEntry,
  mergeDecisions,
  normaliseSettings,
  readEntry,
  readStepMode,
  type SortKey,
  type StepMode,
  sortEntries,
  vendorOf,
  type Yesterday,
} from "../../domain/ai";
import { usageTrail } from "../../domain/usageTrail";
import { followPace as paceStore } from "./liveLinks";

const FIRST_READ_MS = 4_000;
const CHECK_MS = 20_000;
const IDLE_READ_MS = 50_000;
const SLOW_READ_MS = 8_000;
const BACK_OFF_MS = 60_000;
const FRESH_MS = 180_000;
const DETAIL_FRESH_MS = 60_000;
const DETAILS_KEPT = 6;
const SETTINGS_QUIET_MS = 700;
const STOP_RETRIES_MS = [1_500, 4_000];
const IDLE_LEAGUE_MS = 7_200_000;

export interface FollowRecord {
  aiId: string;
  aiName: string;
  active: boolean;
  startedAt: string | null;
  stoppedAt: string | null;
  stopReason: string | null;
  settings: FollowSettings;
  statsSince: string | null;
  pairAiIds: string[];
}

export interface FollowResult {
  copied: number;
  skipped: number;
  profit: number;
  winRatePct: number;
}

export interface HistoryItem {
  at: string;
  aiId: string;
  aiName: string;
  action: string;
  source: string;
}

export interface ChatMessage {
  id: string;
  role: "user" | "ai";
  text: string;
  at: string;
  decisionId: string | null;
}

export interface Journey {
  step: string;
  virtualProfit: number;
  virtualDays: number;
  virtualPlusDays: number;
}

export interface AiState {
  available: boolean;
  /** When the last full read was made, and the server's time then. */
  readAt: number | null;
  serverTime: number | null;
  railOpenedAt: number | null;
  entries: LeagueEntry[];
  sort: SortKey;
  selectedId: string | null;
  window: { kind: string; hours?: number } | null;
  yesterday: Yesterday | null;
  yesterdayFollowed: { aiId: string; name: string; profit: number; days: number }[];
  journey: Journey | null;
  insuranceEnabled: boolean;
  stepLineAvailable: boolean;
  reverseAvailable: boolean;
  /** The active follows by AI id, and every AI's latest record. */
  follows: Record<string, FollowRecord>;
  latest: Record<string, FollowRecord>;
  results: Record<string, FollowResult>;
  /** Settings of AIs not followed, kept as proposals. */
  proposed: Record<string, FollowSettings>;
  preferredMode: StepMode;
  busy: Record<string, "starting" | "stopping">;
  errors: Record<string, string>;
  details: Record<string, { decisions: LeagueEntry["decisions"]; equity: LeagueEntry["equity"]; at: number }>;
  history: HistoryItem[];
  chats: Record<string, ChatMessage[]>;
  typing: boolean;
  customError: string | null;
  aiOnlyAt: string | null;
}

const initial = (): AiState => ({
  available: false,
  readAt: null,
  serverTime: null,
  railOpenedAt: null,
  entries: [],
  sort: "return",
  selectedId: null,
  window: null,
  yesterday: null,
  yesterdayFollowed: [],
  journey: null,
  insuranceEnabled: false,
  stepLineAvailable: false,
  reverseAvailable: false,
  follows: {},
  latest: {},
  results: {},
  proposed: {},
  preferredMode: "ai",
  busy: {},
  errors: {},
  details: {},
  history: [],
  chats: {},
  typing: false,
  customError: null,
  aiOnlyAt: null,
});

const FOLLOW_ERRORS = {
  start: "시작하지 못했습니다. 다시 시도하세요.",
  stop: "중지하지 못했습니다. 복사가 계속될 수 있으니 다시 시도하세요.",
  settings: "설정을 저장하지 못했습니다. 이전 값으로 돌려놓았습니다.",
};
const CODE_ERRORS: Record<string, string> = {
  host_update_required: "연결 프로그램을 업데이트해야 합니다.",
  ai_not_found: "이 AI 는 더 이상 없습니다. 목록을 새로 고치세요.",
};
const CUSTOM_ERRORS: Record<string, string> = {
  ai_custom_limit: "내 AI 는 하나만 만들 수 있습니다. 지우고 다시 만드세요.",
  ai_custom_no_strategy: "먼저 서식을 저장하세요. 커스텀 AI는 내 서식을 그대로 씁니다.",
  host_update_required: "PC 연결 프로그램을 업데이트해야 만들 수 있습니다.",
};

const codeOf = (error: unknown) => (error instanceof ApiError ? error.code : "unknown");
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

export interface AiHost {
  client: () => NativeClient | null;
  /** Whether a run is going on, on the server or on this page. */
  runActive: () => boolean;
  now?: () => number;
}

const timeOf = (value: unknown): number | null => {
  const ms = typeof value === "string" ? Date.parse(value) : Number.NaN;
  return Number.isFinite(ms) ? ms : null;
};

function readFollow(raw: Record<string, unknown>, preferred: StepMode): FollowRecord {
  const pairs = Array.isArray(raw.pairAiIds)
    ? raw.pairAiIds.filter((id): id is string => typeof id === "string")
    : typeof raw.pairAiId === "string"
      ? [raw.pairAiId]
      : [];
  return {
    aiId: String(raw.aiId ?? ""),
    aiName: String(raw.aiName ?? raw.aiId ?? ""),
    active: raw.active === true,
    startedAt: typeof raw.startedAt === "string" ? raw.startedAt : null,
    stoppedAt: typeof raw.stoppedAt === "string" ? raw.stoppedAt : null,
    stopReason: typeof raw.stopReason === "string" ? raw.stopReason : null,
    settings: normaliseSettings(raw.settings, preferred),
    statsSince: typeof raw.statsSince === "string" ? raw.statsSince : null,
    pairAiIds: pairs,
  };
}

/** The provider's own view of the AI league; the rail reads it and calls its operations. */
export class AiFollow {
  readonly store: StoreApi<AiState> = createStore<AiState>(initial);
  readonly #host: AiHost;
  #vendor: AiVendor = "evolution";
  /** The vendor of the last mount, kept over the unmount that comes before the next one. */
  #mountedVendor: AiVendor | null = null;
  #timer: ReturnType<typeof setInterval> | null = null;
  #firstTimer: ReturnType<typeof setTimeout> | null = null;
  #reading = false;
  #queued = false;
  #backOffUntil = 0;
  #lastRead = 0;
  #lastGood: { vendor: AiVendor; at: number } | null = null;
  #railOpen = false;
  #readBefore = false;
  readonly #detailsLoading = new Set<string>();
  readonly #chatsRead = new Set<string>();
  readonly #settings = new Debouncer<FollowSettings>((aiId, settings) => this.#sendSettings(aiId, settings));

  constructor(host: AiHost) {
    this.#host = host;
    // The live engine reads the followed AIs' pace whenever the list or the follows change.
    this.store.subscribe((next, previous) => {
      if (next.follows === previous.follows && next.entries === previous.entries && next.aiOnlyAt === previous.aiOnlyAt)
        return;
      paceStore.setState({ paces: this.followPace, aiOnlyAt: next.aiOnlyAt, known: true });
    });
  }

  get state(): AiState {
    return this.store.getState();
  }

  #now(): number {
    return this.#host.now?.() ?? Date.now();
  }

  #set(patch: Partial<AiState>): void {
    this.store.setState(patch);
  }

  // Polling ----------------------------------------------------------------------------------------------------------

  /** Starts reading the league for a vendor; a second mount for another vendor reads at once. */
  mount(vendor: AiVendor): () => void {
    const again = this.#mountedVendor !== null && vendor !== this.#mountedVendor;
    this.#mountedVendor = vendor;
    this.#vendor = vendor;
    this.unmount();
    this.#firstTimer = setTimeout(() => void this.read(), again ? 0 : FIRST_READ_MS);
    this.#timer = setInterval(() => {
      if (this.#due()) void this.read();
    }, CHECK_MS);
    return () => this.unmount();
  }

  unmount(): void {
    if (this.#timer) clearInterval(this.#timer);
    if (this.#firstTimer) clearTimeout(this.#firstTimer);
    this.#timer = null;
    this.#firstTimer = null;
  }

  #due(): boolean {
    const now = this.#now();
    if (this.#reading || now < this.#backOffUntil) return false;
    return this.#host.runActive() || now - this.#lastRead >= IDLE_READ_MS;
  }

  setRailOpen(open: boolean): void {
    this.#railOpen = open;
    if (open) {
      this.#set({ railOpenedAt: this.#now() });
      if (this.#readBefore) void this.read();
      this.#readSelected();
    }
  }

  /** While the rail is open, the selected AI's detail and chat are read. */
  #readSelected(): void {
    const selected = this.selected;
    if (!this.#railOpen || !this.state.available || !selected) return;
    void this.loadDetail(selected.profile.id);
    void this.loadChat(selected.profile.id);
  }

  /** Whether the list is fresh enough to show when the rail opened. */
  get listReady(): boolean {
    const { readAt, railOpenedAt } = this.state;
    return readAt !== null && (railOpenedAt === null || railOpenedAt - readAt <= FRESH_MS);
  }

  /** Reads the league; a read asked while one runs is queued once. */
  async read(): Promise<void> {
    if (this.#reading) {
      this.#queued = true;
      return;
    }
    const client = this.#host.client();
    if (!client) return;
    this.#reading = true;
    this.#readBefore = true;
    const vendor = this.#vendor;
    const started = this.#now();
    try {
      const view = this.#railOpen ? "light" : "summary";
      const reply = (await client.call("ai.league", { vendor, view })) as Record<string, unknown> | null;
      const took = this.#now() - started;
      this.#lastRead = this.#now();
      this.#lastGood = { vendor, at: this.#lastRead };
      this.#backOffUntil = took > SLOW_READ_MS ? this.#lastRead + BACK_OFF_MS : 0;
      this.#apply(reply ?? {});
      this.#readSelected();
    } catch {
      this.#lastRead = this.#now();
      this.#backOffUntil = this.#lastRead + BACK_OFF_MS;
      const fresh = this.#lastGood?.vendor === vendor && this.#now() - this.#lastGood.at < FRESH_MS;
      if (!fresh) this.#set({ available: false });
    } finally {
      this.#reading = false;
      if (this.#queued) {
        this.#queued = false;
        void this.read();
      }
    }
  }

  #apply(reply: Record<string, unknown>): void {
    const full = reply.view !== "summary";
    const entries = Array.isArray(reply.entries) ? reply.entries.map(readEntry).filter((e) => e !== null) : [];
    const records = (Array.isArray(reply.follows) ? reply.follows : []).filter(
      (raw): raw is Record<string, unknown> => raw !== null && typeof raw === "object",
    );
    // The preferred step mode is that of the most recently started follow; "insure" needs insurance offered.
    const insuranceEnabled = reply.insuranceEnabled === true;
    const newest = [...records].sort((a, b) => String(b.startedAt ?? "").localeCompare(String(a.startedAt ?? "")))[0];
    let preferredMode = newest
      ? readStepMode((newest.settings as Record<string, unknown> | undefined)?.stepMode)
      : "ai";
    if (preferredMode === "insure" && !insuranceEnabled) preferredMode = "mine";
    const follows: Record<string, FollowRecord> = {};
    const latest: Record<string, FollowRecord> = {};
    const results: Record<string, FollowResult> = {};
    for (const raw of records) {
      const record = readFollow(raw, preferredMode);
      if (!record.aiId) continue;
      const known = latest[record.aiId];
      if (!known || record.active || (!known.active && (record.startedAt ?? "") > (known.startedAt ?? ""))) {
        latest[record.aiId] = record;
      }
      if (record.active) {
        follows[record.aiId] = record;
        const result = (raw.result ?? {}) as Record<string, unknown>;
        const num = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);
        results[record.aiId] = {
          copied: num(result.copied),
          skipped: num(result.skipped),
          profit: num(result.profit),
          winRatePct: num(result.winRatePct),
        };
      }
    }
    const yesterday = reply.yesterday as Record<string, unknown> | null | undefined;
    const journey = reply.journey as Record<string, unknown> | null | undefined;
    this.#set({
      available: true,
      ...(full && {
        entries: entries.length > 0 || Array.isArray(reply.entries) ? entries : this.state.entries,
        readAt: this.#now(),
        serverTime: timeOf(reply.serverTime) ?? this.#now(),
      }),
      window: (reply.window as AiState["window"]) ?? this.state.window,
      yesterday:
        yesterday && typeof yesterday.aiId === "string"
          ? {
              aiId: yesterday.aiId,
              name: String(yesterday.name ?? yesterday.aiId),
              profit: Number(yesterday.profit) || 0,
              day: String(yesterday.day ?? ""),
              newFollowersToday: Number(yesterday.newFollowersToday) || 0,
            }
          : null,
      yesterdayFollowed: Array.isArray(reply.yesterdayFollowed)
        ? (reply.yesterdayFollowed as AiState["yesterdayFollowed"])
        : [],
      journey: journey
        ? {
            step: String(journey.step ?? ""),
            virtualProfit: Number(journey.virtualProfit) || 0,
            virtualDays: Number(journey.virtualDays) || 0,
            virtualPlusDays: Number(journey.virtualPlusDays) || 0,
          }
        : null,
      insuranceEnabled,
      stepLineAvailable: reply.stepAcrossRoomsAvailable === true,
      reverseAvailable: reply.reverseAvailable === true,
      follows,
      latest,
      results: { ...this.state.results, ...results },
      preferredMode,
    });
  }

  // Reading the league -----------------------------------------------------------------------------------------------

  /** The entries in the chosen order, each merged with its cached detail. */
  get entries(): LeagueEntry[] {
    const { entries, details, sort } = this.state;
    return sortEntries(entries, sort).map((entry) => {
      const detail = details[entry.profile.id];
      if (!detail) return entry;
      return {
        ...entry,
        decisions: mergeDecisions(entry.decisions, detail.decisions),
        equity: detail.equity.length > entry.equity.length ? detail.equity : entry.equity,
      };
    });
  }

  #listsDecision(aiId: string, decisionId: string): boolean {
    const entry = this.entries.find((candidate) => candidate.profile.id === aiId);
    return entry?.decisions.some((decision) => String(decision.id) === decisionId) ?? false;
  }

  get selected(): LeagueEntry | null {
    const entries = this.entries;
    return entries.find((entry) => entry.profile.id === this.state.selectedId) ?? entries[0] ?? null;
  }

  select(aiId: string): void {
    this.#set({ selectedId: aiId });
    this.#readSelected();
  }

  setSort(sort: SortKey): void {
    this.#set({ sort });
  }

  /** How long the league has not decided, when it is two hours or more. */
  get idleMs(): number | null {
    const { entries, serverTime } = this.state;
    const times = entries.flatMap((entry) => [
      timeOf(entry.profile.lastDecisionAt) ?? Number.NaN,
      ...entry.decisions.map((d) => timeOf(d.at) ?? Number.NaN),
    ]);
    const newest = Math.max(...times.filter(Number.isFinite));
    if (!Number.isFinite(newest) || serverTime === null) return null;
    const idle = serverTime - newest;
    return idle >= IDLE_LEAGUE_MS ? idle : null;
  }

  /** `anew`: read it even when the cached detail is less than a minute old. */
  async loadDetail(aiId: string, { anew = false } = {}): Promise<void> {
    const client = this.#host.client();
    const cached = this.state.details[aiId];
    const fresh = !anew && cached !== undefined && this.#now() - cached.at < DETAIL_FRESH_MS;
    if (!client || this.#detailsLoading.has(aiId) || fresh) return;
    this.#detailsLoading.add(aiId);
    try {
      const reply = (await client.call("ai.get", { aiId })) as { entry?: Record<string, unknown> } | null;
      const entry = reply?.entry;
      const profile = entry?.profile as Record<string, unknown> | undefined;
      if (!entry || profile?.id !== aiId || !Array.isArray(entry.decisions) || !Array.isArray(entry.equity)) return;
      const details = {
        ...this.state.details,
        [aiId]: {
          decisions: entry.decisions as LeagueEntry["decisions"],
          equity: entry.equity as LeagueEntry["equity"],
          at: this.#now(),
        },
      };
      const kept = Object.entries(details)
        .sort((a, b) => b[1].at - a[1].at)
        .slice(0, DETAILS_KEPT);
      this.#set({ details: Object.fromEntries(kept) });
    } catch {
      // A later selection reads it again.
    } finally {
      this.#detailsLoading.delete(aiId);
    }
  }

  // Follows ---------------------------------------------------------------------------------------------------------

  isFollowing = (aiId: string): boolean => this.state.follows[aiId] !== undefined;

  stopReasonFor = (aiId: string): string | null => {
    const latest = this.state.latest[aiId];
    return latest && !latest.active && latest.stopReason === "stop_loss" ? "stop_loss" : null;
  };

  resultFor = (aiId: string): FollowResult =>
    this.state.results[aiId] ?? { copied: 0, skipped: 0, profit: 0, winRatePct: 0 };

  busyFor = (aiId: string) => this.state.busy[aiId] ?? null;
  followErrorFor = (aiId: string) => this.state.errors[aiId] ?? null;

  clearFollowError(aiId: string): void {
    const { [aiId]: _gone, ...errors } = this.state.errors;
    this.#set({ errors });
  }

  settingsFor = (aiId: string): FollowSettings =>
    this.state.follows[aiId]?.settings ?? this.state.proposed[aiId] ?? normaliseSettings({}, this.state.preferredMode);

  /** Followed AIs present in the list, and their profit since following. */
  get followCount(): number {
    const listed = new Set(this.state.entries.map((e) => e.profile.id));
    return Object.keys(this.state.follows).filter((id) => listed.has(id)).length;
  }

  get followProfit(): number {
    const listed = new Set(this.state.entries.map((e) => e.profile.id));
    return Object.keys(this.state.follows)
      .filter((id) => listed.has(id))
      .reduce((sum, id) => sum + this.resultFor(id).profit, 0);
  }

  /** Follows of AIs absent from this list and of the other vendor. */
  get otherFollows(): { aiId: string; name: string; vendor: AiVendor }[] {
    const listed = new Set(this.state.entries.map((e) => e.profile.id));
    return Object.values(this.state.follows)
      .filter((f) => !listed.has(f.aiId) && vendorOf(f.aiId) !== this.#vendor)
      .map((f) => ({ aiId: f.aiId, name: f.aiName, vendor: vendorOf(f.aiId) }));
  }

  setSettings(aiId: string, patch: Partial<FollowSettings>): void {
    const next = normaliseSettings({ ...this.settingsFor(aiId), ...patch }, this.state.preferredMode);
    const followed = this.state.follows[aiId];
    if (!followed) {
      this.#set({ proposed: { ...this.state.proposed, [aiId]: next } });
      return;
    }
    this.#set({ follows: { ...this.state.follows, [aiId]: { ...followed, settings: next } } });
    this.#settings.push(aiId, next);
  }

  async #sendSettings(aiId: string, settings: FollowSettings): Promise<void> {
    const client = this.#host.client();
    if (!client) return;
    try {
      await client.call("ai.followUpdate", { aiId, body: { settings } });
    } catch (error) {
      this.#settings.cancel(aiId);
      this.#set({ errors: { ...this.state.errors, [aiId]: CODE_ERRORS[codeOf(error)] ?? FOLLOW_ERRORS.settings } });
      void this.read();
    }
  }

  /** The settings a follow is sent with: the normalised step fields, holding the step by default for "ai". */
  #sent(settings: FollowSettings): FollowSettings {
    return normaliseSettings(settings, settings.stepMode);
  }

  /**
   * Follows an AI, with up to three partners of its vendor. Following replaces the vendor's other follows; the
   * other vendor's stay.
   */
  async startFollow(
    aiId: string,
    settings: FollowSettings,
    source = "app",
    pairs: readonly string[] = [],
  ): Promise<boolean> {
    const client = this.#host.client();
    if (!client || this.state.busy[aiId]) return false;
    this.clearFollowError(aiId);
    this.#setBusy(aiId, "starting");
    const vendor = vendorOf(aiId);
    const group = pairs.filter((id) => id !== aiId && vendorOf(id) === vendor).slice(0, 3);
    const sent = this.#sent(settings);
    const follow = (id: string, leader: string | null) =>
      client.call("ai.follow", {
        aiId: id,
        body: {
          settings: { ...sent, ...(group.length > 0 && { pairAiIds: [aiId, ...group].filter((x) => x !== id) }) },
          source,
          ...(leader && { pairLeader: leader }),
        },
      });
    try {
      let leader: string | null = null;
      if (group.length > 0) {
        leader = group.find((id) => this.isFollowing(id)) ?? group[0] ?? null;
        if (leader && !this.isFollowing(leader)) {
          if (!(await this.#once(() => follow(leader as string, null)))) return this.#startFailed(aiId);
        } else {
          for (const other of Object.keys(this.state.follows)) {
            if (vendorOf(other) !== vendor || other === leader || group.includes(other) || other === aiId) continue;
            if (!(await this.#once(() => client.call("ai.unfollow", { aiId: other, body: { source } })))) {
              return this.#startFailed(aiId);
            }
          }
        }
        for (const member of group) {
          if (member === leader || this.state.follows[member]?.pairAiIds.includes(aiId)) continue;
          if (!(await this.#once(() => follow(member, leader)))) return this.#startFailed(aiId);
        }
      }
      if (!(await this.#once(() => follow(aiId, leader)))) return this.#startFailed(aiId);
      const members = [aiId, ...group];
      for (const other of Object.keys(this.state.follows)) {
        if (vendorOf(other) === vendor && !members.includes(other)) this.#settings.cancel(other);
      }
      const follows = Object.fromEntries(Object.entries(this.state.follows).filter(([id]) => vendorOf(id) !== vendor));
      const name = (id: string) => this.state.entries.find((e) => e.profile.id === id)?.profile.name ?? id;
      for (const member of members) {
        const others = members.filter((id) => id !== member);
        follows[member] = {
          aiId: member,
          aiName: name(member),
          active: true,
          startedAt: new Date(this.#now()).toISOString(),
          stoppedAt: null,
          stopReason: null,
          settings: normaliseSettings(
            { ...(this.state.follows[member]?.settings ?? sent), ...stepFields(sent), pairAiIds: others },
            sent.stepMode,
          ),
          statsSince: new Date(this.#now()).toISOString(),
          pairAiIds: others,
        };
      }
      this.#set({
        follows,
        results: { ...this.state.results, [aiId]: { copied: 0, skipped: 0, profit: 0, winRatePct: 0 } },
      });
      usageTrail.record(
        "follow_start",
        `vendor=${vendor} mode=${sent.stepMode}${group.length > 0 ? ` pair=${members.length}` : ""}`,
      );
      void this.read();
      void this.loadFollowHistory();
      return true;
    } finally {
      this.#setBusy(aiId, null);
    }
  }

  async #once(call: () => Promise<unknown>): Promise<boolean> {
    return (await withRetries(call, [])).ok;
  }

  #startFailed(aiId: string): false {
    this.#set({ errors: { ...this.state.errors, [aiId]: FOLLOW_ERRORS.start } });
    void this.read();
    return false;
  }

  #setBusy(aiId: string, busy: "starting" | "stopping" | null): void {
    const { [aiId]: _gone, ...rest } = this.state.busy;
    this.#set({ busy: busy ? { ...rest, [aiId]: busy } : rest });
  }

  /** Stops a follow, trying again twice; the server's "not following" counts as stopped. */
  async stopFollow(aiId: string, source = "app"): Promise<boolean> {
    const client = this.#host.client();
    if (!client || this.state.busy[aiId]) return false;
    this.#settings.cancel(aiId);
    this.#setBusy(aiId, "stopping");
    try {
      const done = await withRetries(
        () => client.call("ai.unfollow", { aiId, body: { source } }),
        STOP_RETRIES_MS,
        (code) => code === "not_following",
      );
      if (!done.ok) {
        this.#set({ errors: { ...this.state.errors, [aiId]: CODE_ERRORS[done.code] ?? FOLLOW_ERRORS.stop } });
        void this.read();
        return false;
      }
      const { [aiId]: _gone, ...follows } = this.state.follows;
      this.#set({ follows });
      usageTrail.record("follow_stop", `vendor=${vendorOf(aiId)}`);
      void this.read();
      return true;
    } finally {
      this.#setBusy(aiId, null);
    }
  }

  /** Stops every follow, for the operator's stop; answers the names of those really stopped. */
  async stopAllFollows(source = "app"): Promise<string[]> {
    const stopped: string[] = [];
    for (const record of Object.values(this.state.follows)) {
      if (await this.stopFollow(record.aiId, source)) stopped.push(record.aiName);
    }
    return stopped;
  }

  async loadFollowHistory(): Promise<void> {
    const client = this.#host.client();
    if (!client) return;
    try {
      const reply = (await client.call("ai.follows", {})) as { history?: unknown; aiOnlyAt?: unknown } | null;
      const history = Array.isArray(reply?.history) ? (reply.history as HistoryItem[]) : [];
      this.#set({ history, aiOnlyAt: typeof reply?.aiOnlyAt === "string" ? reply.aiOnlyAt : null });
    } catch {
      // The block stays as it was.
    }
  }

  /** The pace of each followed AI, for the live engine. */
  get followPace(): {
    aiId: string;
    name: string;
    everyMinutes: number | null;
    lastPickAt: string | null;
    startedAt: string | null;
    maxBet: number | null;
  }[] {
    return Object.values(this.state.follows).map((follow) => {
      const entry = this.state.entries.find((e) => e.profile.id === follow.aiId);
      const ladder = entry?.profile.logic?.ladder ?? [];
      return {
        aiId: follow.aiId,
        name: follow.aiName,
        everyMinutes: entry?.profile.everyMinutes ?? null,
        lastPickAt: entry?.profile.lastDecisionAt ?? null,
        startedAt: follow.startedAt,
        // What one copy of it can stake: none in the modes that bet the operator's own ladder.
        maxBet: followMaxBet(ladder, follow.settings),
      };
    });
  }

  // The AI's chat and the operator's own AI ---------------------------------------------------------------------------

  greeting = (name: string) => `${name}입니다. 아래 질문을 누르면 제 가상 판단 기록으로 만든 정해진 답을 드립니다.`;

  async loadChat(aiId: string): Promise<void> {
    const client = this.#host.client();
    if (!client || this.#chatsRead.has(aiId)) return;
    this.#chatsRead.add(aiId);
    try {
      const reply = (await client.call("ai.chatList", { aiId })) as { messages?: unknown } | null;
      if (Array.isArray(reply?.messages))
        this.#set({ chats: { ...this.state.chats, [aiId]: reply.messages as ChatMessage[] } });
    } catch {
      this.#chatsRead.delete(aiId);
    }
  }

  async send(aiId: string, typed: string): Promise<void> {
    const client = this.#host.client();
    const text = typed.trim();
    if (!client || text === "") return;
    const at = this.#now();
    const own: ChatMessage = {
      id: `${aiId}-u-${at}`,
      role: "user",
      text,
      at: new Date(at).toISOString(),
      decisionId: null,
    };
    const chat = () => this.state.chats[aiId] ?? [];
    // The AI asked is the one shown from now on: shown as the first of the league, it would give way to another
    // whenever a new read of the league sorted that one first, and its answer would point into another AI's list.
    const chosen = this.state.selectedId === null ? { selectedId: aiId } : {};
    this.#set({ ...chosen, chats: { ...this.state.chats, [aiId]: [...chat(), own] }, typing: true });
    try {
      const reply = (await client.call("ai.chatSend", { aiId, body: { text } })) as {
        question?: ChatMessage;
        reply?: ChatMessage;
      } | null;
      const answered = [reply?.question ?? own, ...(reply?.reply ? [reply.reply] : [])];
      this.#set({ chats: { ...this.state.chats, [aiId]: chat().flatMap((m) => (m.id === own.id ? answered : [m])) } });
      // The answer rests on the AI's newest decision, which can be newer than the list read last: the list is read
      // again, so that the decision the answer names is there to show.
      const cited = reply?.reply?.decisionId;
      if (cited != null && !this.#listsDecision(aiId, String(cited))) void this.loadDetail(aiId, { anew: true });
    } catch {
      this.#set({ chats: { ...this.state.chats, [aiId]: chat().filter((m) => m.id !== own.id) } });
    } finally {
      this.#set({ typing: false });
    }
  }

  async createCustom(name: string): Promise<boolean> {
    const client = this.#host.client();
    if (!client) return false;
    this.#set({ customError: null });
    try {
      await client.call("ai.customCreate", { body: { name } });
      void this.read();
      return true;
    } catch (error) {
      this.#set({ customError: CUSTOM_ERRORS[codeOf(error)] ?? "만들지 못했습니다. 잠시 후 다시 시도하세요." });
      return false;
    }
  }

  async deleteCustom(aiId: string): Promise<void> {
    const client = this.#host.client();
    if (!client) return;
    if (this.state.selectedId === aiId) this.#set({ selectedId: null });
    try {
      await client.call("ai.customDelete", { aiId });
    } catch (error) {
      this.#set({ customError: CUSTOM_ERRORS[codeOf(error)] ?? "만들지 못했습니다. 잠시 후 다시 시도하세요." });
    }
    void this.read();
  }

  /** Forgets what belongs to the signed-in user. */
  reset(): void {
    this.#settings.cancelAll();
    this.#chatsRead.clear();
    this.#lastGood = null;
    this.store.setState(initial());
  }
}

const stepFields = (settings: FollowSettings) => ({
  stepMode: settings.stepMode,
  multiplier: settings.multiplier,
  stepLimit: settings.stepLimit,
  holdStep: settings.holdStep,
  stepAcrossRooms: settings.stepAcrossRooms,
  reverse: settings.reverse,
});
