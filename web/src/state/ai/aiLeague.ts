import {
  type AiVendor,
  type LeagueEntry,
  mergeDecisions,
  normaliseSettings,
  readEntry,
  readStepMode,
  type SortKey,
  type StepMode,
  sortEntries,
} from "../../domain/ai";
import { type AiParts, type AiState, type FollowRecord, type FollowResult, timeOf } from "./aiTypes";

const FIRST_READ_MS = 4_000;
const CHECK_MS = 20_000;
const IDLE_READ_MS = 50_000;
const SLOW_READ_MS = 8_000;
const BACK_OFF_MS = 60_000;
const FRESH_MS = 180_000;
const IDLE_LEAGUE_MS = 7_200_000;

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

/**
 * The league's reads: the polling while the rail is mounted, slower while no run goes on and after a slow or failed
 * read; what a reply holds (the list, the follows and their results, the day's facts); and the list as the rail shows
 * it, sorted, with the chosen AI.
 */
export class AiLeague {
  readonly #parts: AiParts;
  readonly #runActive: () => boolean;
  /** Reads what the rail shows of an AI: its detail and its chat. */
  readonly #readAi: (aiId: string) => void;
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

  constructor(parts: AiParts, runActive: () => boolean, readAi: (aiId: string) => void) {
    this.#parts = parts;
    this.#runActive = runActive;
    this.#readAi = readAi;
  }

  /** The vendor whose league is read. */
  get vendor(): AiVendor {
    return this.#vendor;
  }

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
    const now = this.#parts.now();
    if (this.#reading || now < this.#backOffUntil) return false;
    return this.#runActive() || now - this.#lastRead >= IDLE_READ_MS;
  }

  setRailOpen(open: boolean): void {
    this.#railOpen = open;
    if (open) {
      this.#parts.set({ railOpenedAt: this.#parts.now() });
      if (this.#readBefore) void this.read();
      this.#readSelected();
    }
  }

  /** While the rail is open, the selected AI's detail and chat are read. */
  #readSelected(): void {
    const selected = this.selected;
    if (!this.#railOpen || !this.#parts.state().available || !selected) return;
    this.#readAi(selected.profile.id);
  }

  /** Whether the list is fresh enough to show when the rail opened. */
  get listReady(): boolean {
    const { readAt, railOpenedAt } = this.#parts.state();
    return readAt !== null && (railOpenedAt === null || railOpenedAt - readAt <= FRESH_MS);
  }

  /** Reads the league; a read asked while one runs is queued once. */
  async read(): Promise<void> {
    if (this.#reading) {
      this.#queued = true;
      return;
    }
    const client = this.#parts.client();
    if (!client) return;
    this.#reading = true;
    this.#readBefore = true;
    const vendor = this.#vendor;
    const started = this.#parts.now();
    try {
      const view = this.#railOpen ? "light" : "summary";
      const reply = (await client.call("ai.league", { provider: vendor, view })) as Record<string, unknown> | null;
      const took = this.#parts.now() - started;
      this.#lastRead = this.#parts.now();
      this.#lastGood = { vendor, at: this.#lastRead };
      this.#backOffUntil = took > SLOW_READ_MS ? this.#lastRead + BACK_OFF_MS : 0;
      this.#apply(reply ?? {});
      this.#readSelected();
    } catch {
      this.#lastRead = this.#parts.now();
      this.#backOffUntil = this.#lastRead + BACK_OFF_MS;
      const fresh = this.#lastGood?.vendor === vendor && this.#parts.now() - this.#lastGood.at < FRESH_MS;
      if (!fresh) this.#parts.set({ available: false });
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
    this.#parts.set({
      available: true,
      ...(full && {
        entries: entries.length > 0 || Array.isArray(reply.entries) ? entries : this.#parts.state().entries,
        readAt: this.#parts.now(),
        serverTime: timeOf(reply.serverTime) ?? this.#parts.now(),
      }),
      window: (reply.window as AiState["window"]) ?? this.#parts.state().window,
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
      results: { ...this.#parts.state().results, ...results },
      preferredMode,
    });
  }

  /** The entries in the chosen order, each merged with its cached detail. */
  get entries(): LeagueEntry[] {
    const { entries, details, sort } = this.#parts.state();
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

  /** Whether the AI's list, with its cached detail, holds the decision. */
  listsDecision(aiId: string, decisionId: string): boolean {
    const entry = this.entries.find((candidate) => candidate.profile.id === aiId);
    return entry?.decisions.some((decision) => String(decision.id) === decisionId) ?? false;
  }

  get selected(): LeagueEntry | null {
    const entries = this.entries;
    return entries.find((entry) => entry.profile.id === this.#parts.state().selectedId) ?? entries[0] ?? null;
  }

  select(aiId: string): void {
    this.#parts.set({ selectedId: aiId });
    this.#readSelected();
  }

  setSort(sort: SortKey): void {
    this.#parts.set({ sort });
  }

  /** How long the league has not decided, when it is two hours or more. */
  get idleMs(): number | null {
    const { entries, serverTime } = this.#parts.state();
    const times = entries.flatMap((entry) => [
      timeOf(entry.profile.lastDecisionAt) ?? Number.NaN,
      ...entry.decisions.map((d) => timeOf(d.at) ?? Number.NaN),
    ]);
    const newest = Math.max(...times.filter(Number.isFinite));
    if (!Number.isFinite(newest) || serverTime === null) return null;
    const idle = serverTime - newest;
    return idle >= IDLE_LEAGUE_MS ? idle : null;
  }

  /** Forgets the last good read, with the signed-in user. */
  forget(): void {
    this.#lastGood = null;
  }
}
