import { type AiVendor, type FollowSettings, followMaxBet, normaliseSettings, vendorOf } from "../../domain/ai";
import { usageTrail } from "../../domain/usageTrail";
import { codeOf, Debouncer, withRetries } from "./aiRetries";
import type { AiParts, FollowResult, HistoryItem } from "./aiTypes";

const STOP_RETRIES_MS = [1_500, 4_000];

const FOLLOW_ERRORS = {
  start: "시작하지 못했습니다. 다시 시도하세요.",
  stop: "중지하지 못했습니다. 복사가 계속될 수 있으니 다시 시도하세요.",
  settings: "설정을 저장하지 못했습니다. 이전 값으로 돌려놓았습니다.",
};
const CODE_ERRORS: Record<string, string> = {
  host_update_required: "연결 프로그램을 업데이트해야 합니다.",
  ai_not_found: "이 AI 는 더 이상 없습니다. 목록을 새로 고치세요.",
};

/**
 * The operator's follows of AIs: starting one (with its partners), stopping one with retries, the settings sent once
 * the operator stops changing them, the follow history, and what the live engine needs of each followed AI.
 */
export class AiFollows {
  readonly #parts: AiParts;
  /** Reads the league again, after a change of the follows or a failure to make one. */
  readonly #read: () => Promise<void>;
  readonly #vendor: () => AiVendor;
  readonly #settings = new Debouncer<FollowSettings>((aiId, settings) => this.#sendSettings(aiId, settings));

  constructor(parts: AiParts, read: () => Promise<void>, vendor: () => AiVendor) {
    this.#parts = parts;
    this.#read = read;
    this.#vendor = vendor;
  }

  isFollowing = (aiId: string): boolean => this.#parts.state().follows[aiId] !== undefined;

  stopReasonFor = (aiId: string): string | null => {
    const latest = this.#parts.state().latest[aiId];
    return latest && !latest.active && latest.stopReason === "stop_loss" ? "stop_loss" : null;
  };

  resultFor = (aiId: string): FollowResult =>
    this.#parts.state().results[aiId] ?? { copied: 0, skipped: 0, profit: 0, winRatePct: 0 };

  busyFor = (aiId: string) => this.#parts.state().busy[aiId] ?? null;
  followErrorFor = (aiId: string) => this.#parts.state().errors[aiId] ?? null;

  clearFollowError(aiId: string): void {
    const { [aiId]: _gone, ...errors } = this.#parts.state().errors;
    this.#parts.set({ errors });
  }

  settingsFor = (aiId: string): FollowSettings =>
    this.#parts.state().follows[aiId]?.settings ??
    this.#parts.state().proposed[aiId] ??
    normaliseSettings({}, this.#parts.state().preferredMode);

  /** Followed AIs present in the list, and their profit since following. */
  get followCount(): number {
    const listed = new Set(this.#parts.state().entries.map((e) => e.profile.id));
    return Object.keys(this.#parts.state().follows).filter((id) => listed.has(id)).length;
  }

  get followProfit(): number {
    const listed = new Set(this.#parts.state().entries.map((e) => e.profile.id));
    return Object.keys(this.#parts.state().follows)
      .filter((id) => listed.has(id))
      .reduce((sum, id) => sum + this.resultFor(id).profit, 0);
  }

  /** Follows of AIs absent from this list and of the other vendor. */
  get otherFollows(): { aiId: string; name: string; vendor: AiVendor }[] {
    const listed = new Set(this.#parts.state().entries.map((e) => e.profile.id));
    return Object.values(this.#parts.state().follows)
      .filter((f) => !listed.has(f.aiId) && vendorOf(f.aiId) !== this.#vendor())
      .map((f) => ({ aiId: f.aiId, name: f.aiName, vendor: vendorOf(f.aiId) }));
  }

  setSettings(aiId: string, patch: Partial<FollowSettings>): void {
    const next = normaliseSettings({ ...this.settingsFor(aiId), ...patch }, this.#parts.state().preferredMode);
    const followed = this.#parts.state().follows[aiId];
    if (!followed) {
      this.#parts.set({ proposed: { ...this.#parts.state().proposed, [aiId]: next } });
      return;
    }
    this.#parts.set({ follows: { ...this.#parts.state().follows, [aiId]: { ...followed, settings: next } } });
    this.#settings.push(aiId, next);
  }

  async #sendSettings(aiId: string, settings: FollowSettings): Promise<void> {
    const client = this.#parts.client();
    if (!client) return;
    try {
      await client.call("ai.followUpdate", { aiId, body: { settings } });
    } catch (error) {
      this.#settings.cancel(aiId);
      this.#parts.set({
        errors: { ...this.#parts.state().errors, [aiId]: CODE_ERRORS[codeOf(error)] ?? FOLLOW_ERRORS.settings },
      });
      void this.#read();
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
    const client = this.#parts.client();
    if (!client || this.#parts.state().busy[aiId]) return false;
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
          // A follow that joins a group names the follow it pairs with; any other replaces the vendor's follows.
          ...(leader ? { pairWith: leader } : { replace: true }),
        },
      });
    try {
      let leader: string | null = null;
      if (group.length > 0) {
        leader = group.find((id) => this.isFollowing(id)) ?? group[0] ?? null;
        if (leader && !this.isFollowing(leader)) {
          if (!(await this.#once(() => follow(leader as string, null)))) return this.#startFailed(aiId);
        } else {
          for (const other of Object.keys(this.#parts.state().follows)) {
            if (vendorOf(other) !== vendor || other === leader || group.includes(other) || other === aiId) continue;
            if (!(await this.#once(() => client.call("ai.unfollow", { aiId: other, body: { source } })))) {
              return this.#startFailed(aiId);
            }
          }
        }
        for (const member of group) {
          if (member === leader || this.#parts.state().follows[member]?.pairAiIds.includes(aiId)) continue;
          if (!(await this.#once(() => follow(member, leader)))) return this.#startFailed(aiId);
        }
      }
      if (!(await this.#once(() => follow(aiId, leader)))) return this.#startFailed(aiId);
      const members = [aiId, ...group];
      for (const other of Object.keys(this.#parts.state().follows)) {
        if (vendorOf(other) === vendor && !members.includes(other)) this.#settings.cancel(other);
      }
      const follows = Object.fromEntries(
        Object.entries(this.#parts.state().follows).filter(([id]) => vendorOf(id) !== vendor),
      );
      const name = (id: string) => this.#parts.state().entries.find((e) => e.profile.id === id)?.profile.name ?? id;
      for (const member of members) {
        const others = members.filter((id) => id !== member);
        follows[member] = {
          aiId: member,
          aiName: name(member),
          active: true,
          startedAt: new Date(this.#parts.now()).toISOString(),
          stoppedAt: null,
          stopReason: null,
          settings: normaliseSettings(
            { ...(this.#parts.state().follows[member]?.settings ?? sent), ...stepFields(sent), pairAiIds: others },
            sent.stepMode,
          ),
          statsSince: new Date(this.#parts.now()).toISOString(),
          pairAiIds: others,
        };
      }
      this.#parts.set({
        follows,
        results: { ...this.#parts.state().results, [aiId]: { copied: 0, skipped: 0, profit: 0, winRatePct: 0 } },
      });
      usageTrail.record(
        "follow_start",
        `vendor=${vendor} mode=${sent.stepMode}${group.length > 0 ? ` pair=${members.length}` : ""}`,
      );
      void this.#read();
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
    this.#parts.set({ errors: { ...this.#parts.state().errors, [aiId]: FOLLOW_ERRORS.start } });
    void this.#read();
    return false;
  }

  #setBusy(aiId: string, busy: "starting" | "stopping" | null): void {
    const { [aiId]: _gone, ...rest } = this.#parts.state().busy;
    this.#parts.set({ busy: busy ? { ...rest, [aiId]: busy } : rest });
  }

  /** Stops a follow, trying again twice; the server's "not following" counts as stopped. */
  async stopFollow(aiId: string, source = "app"): Promise<boolean> {
    const client = this.#parts.client();
    if (!client || this.#parts.state().busy[aiId]) return false;
    this.#settings.cancel(aiId);
    this.#setBusy(aiId, "stopping");
    try {
      const done = await withRetries(
        () => client.call("ai.unfollow", { aiId, body: { source } }),
        STOP_RETRIES_MS,
        (code) => code === "not_following",
      );
      if (!done.ok) {
        this.#parts.set({
          errors: { ...this.#parts.state().errors, [aiId]: CODE_ERRORS[done.code] ?? FOLLOW_ERRORS.stop },
        });
        void this.#read();
        return false;
      }
      const { [aiId]: _gone, ...follows } = this.#parts.state().follows;
      this.#parts.set({ follows });
      usageTrail.record("follow_stop", `vendor=${vendorOf(aiId)}`);
      void this.#read();
      return true;
    } finally {
      this.#setBusy(aiId, null);
    }
  }

  /** Stops every follow, for the operator's stop; answers the names of those really stopped. */
  async stopAllFollows(source = "app"): Promise<string[]> {
    const stopped: string[] = [];
    for (const record of Object.values(this.#parts.state().follows)) {
      if (await this.stopFollow(record.aiId, source)) stopped.push(record.aiName);
    }
    return stopped;
  }

  async loadFollowHistory(): Promise<void> {
    const client = this.#parts.client();
    if (!client) return;
    try {
      const reply = (await client.call("ai.follows", {})) as { history?: unknown; aiOnlyAt?: unknown } | null;
      const history = Array.isArray(reply?.history) ? (reply.history as HistoryItem[]) : [];
      this.#parts.set({ history, aiOnlyAt: typeof reply?.aiOnlyAt === "string" ? reply.aiOnlyAt : null });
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
    return Object.values(this.#parts.state().follows).map((follow) => {
      const entry = this.#parts.state().entries.find((e) => e.profile.id === follow.aiId);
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

  /** Drops every settings change not sent yet. */
  cancelPending(): void {
    this.#settings.cancelAll();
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
