// The AI follow provider: the league with its polling, the follows with their retries and debounced settings,
// the details and chats of the AIs, and the operator's own AI. One instance serves the whole dashboard; each of
// these is a part of its own, and this class puts them together around one store.
import { createStore, type StoreApi } from "zustand/vanilla";
import type { AiVendor, FollowSettings, LeagueEntry, SortKey } from "../../domain/ai";
import { AiChat } from "./aiChat";
import { AiCustom } from "./aiCustom";
import { AiDetails } from "./aiDetails";
import { AiFollows } from "./aiFollows";
import { AiLeague } from "./aiLeague";
import { type AiHost, type AiParts, type AiState, type FollowResult, initialAiState } from "./aiTypes";
import { followPace as paceStore } from "./liveLinks";

export { Debouncer, withRetries } from "./aiRetries";
export type { AiHost, AiState, ChatMessage, FollowRecord, FollowResult, HistoryItem, Journey } from "./aiTypes";

/** The provider's own view of the AI league; the rail reads it and calls its operations. */
export class AiFollow {
  readonly store: StoreApi<AiState> = createStore<AiState>(initialAiState);
  readonly #league: AiLeague;
  readonly #details: AiDetails;
  readonly #follows: AiFollows;
  readonly #chat: AiChat;
  readonly #custom: AiCustom;

  constructor(host: AiHost) {
    const parts: AiParts = {
      state: () => this.store.getState(),
      set: (patch) => this.store.setState(patch),
      client: () => host.client(),
      now: () => host.now?.() ?? Date.now(),
    };
    const read = () => this.read();
    this.#details = new AiDetails(parts);
    this.#league = new AiLeague(
      parts,
      () => host.runActive(),
      (aiId) => {
        void this.loadDetail(aiId);
        void this.loadChat(aiId);
      },
    );
    this.#follows = new AiFollows(parts, read, () => this.#league.vendor);
    this.#chat = new AiChat(
      parts,
      (aiId, decisionId) => this.#league.listsDecision(aiId, decisionId),
      (aiId) => this.loadDetail(aiId, { anew: true }),
    );
    this.#custom = new AiCustom(parts, read);
    // The live engine reads the followed AIs' pace whenever the list or the follows change.
    this.store.subscribe((next, previous) => {
      if (next.follows === previous.follows && next.entries === previous.entries && next.aiOnlyAt === previous.aiOnlyAt)
        return;
      paceStore.setState({
        paces: this.followPace,
        aiOnlyAt: next.aiOnlyAt,
        known: true,
        otherNames: this.otherFollows.map((follow) => follow.name),
      });
    });
  }

  get state(): AiState {
    return this.store.getState();
  }

  // Polling ----------------------------------------------------------------------------------------------------------

  /** Starts reading the league for a vendor; a second mount for another vendor reads at once. */
  mount(vendor: AiVendor): () => void {
    return this.#league.mount(vendor);
  }

  unmount(): void {
    this.#league.unmount();
  }

  setRailOpen(open: boolean): void {
    this.#league.setRailOpen(open);
  }

  /** Whether the list is fresh enough to show when the rail opened. */
  get listReady(): boolean {
    return this.#league.listReady;
  }

  /** Reads the league; a read asked while one runs is queued once. */
  read(): Promise<void> {
    return this.#league.read();
  }

  // Reading the league -----------------------------------------------------------------------------------------------

  /** The entries in the chosen order, each merged with its cached detail. */
  get entries(): LeagueEntry[] {
    return this.#league.entries;
  }

  get selected(): LeagueEntry | null {
    return this.#league.selected;
  }

  select(aiId: string): void {
    this.#league.select(aiId);
  }

  setSort(sort: SortKey): void {
    this.#league.setSort(sort);
  }

  /** How long the league has not decided, when it is two hours or more. */
  get idleMs(): number | null {
    return this.#league.idleMs;
  }

  /** `anew`: read it even when the cached detail is less than a minute old. */
  loadDetail(aiId: string, options: { anew?: boolean } = {}): Promise<void> {
    return this.#details.load(aiId, options);
  }

  // Follows ---------------------------------------------------------------------------------------------------------

  isFollowing = (aiId: string): boolean => this.#follows.isFollowing(aiId);
  stopReasonFor = (aiId: string): string | null => this.#follows.stopReasonFor(aiId);
  resultFor = (aiId: string): FollowResult => this.#follows.resultFor(aiId);
  busyFor = (aiId: string) => this.#follows.busyFor(aiId);
  followErrorFor = (aiId: string) => this.#follows.followErrorFor(aiId);

  clearFollowError(aiId: string): void {
    this.#follows.clearFollowError(aiId);
  }

  settingsFor = (aiId: string): FollowSettings => this.#follows.settingsFor(aiId);

  /** Followed AIs present in the list, and their profit since following. */
  get followCount(): number {
    return this.#follows.followCount;
  }

  get followProfit(): number {
    return this.#follows.followProfit;
  }

  /** Follows of AIs absent from this list and of the other vendor. */
  get otherFollows(): { aiId: string; name: string; vendor: AiVendor }[] {
    return this.#follows.otherFollows;
  }

  setSettings(aiId: string, patch: Partial<FollowSettings>): void {
    this.#follows.setSettings(aiId, patch);
  }

  /**
   * Follows an AI, with up to three partners of its vendor. Following replaces the vendor's other follows; the
   * other vendor's stay.
   */
  startFollow(aiId: string, settings: FollowSettings, source = "app", pairs: readonly string[] = []): Promise<boolean> {
    return this.#follows.startFollow(aiId, settings, source, pairs);
  }

  /** Stops a follow, trying again twice; the server's "not following" counts as stopped. */
  stopFollow(aiId: string, source = "app"): Promise<boolean> {
    return this.#follows.stopFollow(aiId, source);
  }

  /** Stops every follow, for the operator's stop; answers the names of those really stopped. */
  stopAllFollows(source = "app"): Promise<string[]> {
    return this.#follows.stopAllFollows(source);
  }

  loadFollowHistory(): Promise<void> {
    return this.#follows.loadFollowHistory();
  }

  /** The pace of each followed AI, for the live engine. */
  get followPace(): AiFollows["followPace"] {
    return this.#follows.followPace;
  }

  // The AI's chat and the operator's own AI ---------------------------------------------------------------------------

  greeting = (name: string) => this.#chat.greeting(name);

  loadChat(aiId: string): Promise<void> {
    return this.#chat.loadChat(aiId);
  }

  send(aiId: string, typed: string): Promise<void> {
    return this.#chat.send(aiId, typed);
  }

  createCustom(name: string): Promise<boolean> {
    return this.#custom.createCustom(name);
  }

  deleteCustom(aiId: string): Promise<void> {
    return this.#custom.deleteCustom(aiId);
  }

  /** Forgets what belongs to the signed-in user. */
  reset(): void {
    this.#follows.cancelPending();
    this.#chat.forget();
    this.#league.forget();
    this.store.setState(initialAiState());
  }
}
