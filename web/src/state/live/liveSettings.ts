import { restoreTargets } from "../../domain/run";
import { derive, type LiveStrategy, ladderDrift, normalise, patternsOff, seedPatterns } from "../../domain/strategy";
import { usageTrail } from "../../domain/usageTrail";
import { KEYS, removeKey, writeJson, writeText } from "../storage";
import type { RoadView, SortKey } from "./liveState";
import type { LiveStore } from "./liveStore";

/** The operator's settings of the live run: the strategy, the vendor address, the chip, filters, targets and views. */
export class LiveSettings {
  readonly #core: LiveStore;
  /** Tells the server the run's tables again once the filters or the choice of tables changed. */
  readonly #targetsChanged: () => void;
  #lastDrift = "";
  #targetsRestored = false;

  constructor(core: LiveStore, targetsChanged: () => void) {
    this.#core = core;
    this.#targetsChanged = targetsChanged;
  }

  setStrategy(patch: Partial<LiveStrategy>): void {
    const before = this.#core.state.strategy;
    const strategy = derive(normalise({ ...before, ...patch }));
    const count = (value: LiveStrategy) => value.entries.length + (value.chineseRoad ? 1 : 0);
    if (count(strategy) !== count(before) && count(strategy) > 0)
      usageTrail.record("pattern_set", `count=${count(strategy)}`);
    if (strategy.ladder.join() !== before.ladder.join() && strategy.ladder.length > 0) {
      const max = Math.max(...strategy.ladder);
      usageTrail.record("ladder_set", `steps=${strategy.ladder.length} first=${strategy.ladder[0]} max=${max}`);
    }
    writeJson(KEYS.liveStrategy, strategy);
    this.#core.set({ strategy });
    this.reconcileLadder();
  }

  /** The active preset is the operator's word on the ladder: an engine ladder that drifted from it is put back. */
  reconcileLadder(): void {
    const drift = ladderDrift(this.#core.state.strategy);
    if (!drift || drift.key === this.#lastDrift) return;
    this.#lastDrift = drift.key;
    const strategy = { ...this.#core.state.strategy, system: drift.system, ladder: drift.ladder };
    writeJson(KEYS.liveStrategy, strategy);
    this.#core.set({ strategy });
    this.#core.log("warn", drift.text);
  }

  /** Turns the operator's active patterns off, keeping them, so that only the followed AIs bet; answers their names. */
  patternsOffForAi(): string[] {
    // A condition table received without a pattern list counts as patterns too.
    const now = Date.now();
    const on = seedPatterns(this.#core.state.strategy, now)
      .filter((pattern) => pattern.active)
      .map((pattern) => pattern.name);
    if (on.length === 0) return on;
    this.setStrategy(patternsOff(this.#core.state.strategy, now));
    this.#core.log(
      "info",
      `[서식 관리] AI 만 걸기 — 켜 둔 서식을 껐습니다(${on.join(" · ")}). 다시 켜려면 설정 → 서식 관리.`,
    );
    return on;
  }

  setVendorUrl(url: string): void {
    writeText(KEYS.vendorUrl, url);
    this.#core.set({ vendorUrl: url });
  }

  setVendorAutoOpen(on: boolean): void {
    writeText(KEYS.vendorAutoOpen, on ? "1" : "0");
    this.#core.set({ vendorAutoOpen: on });
  }

  setChip(chip: number): void {
    this.#core.set({ chip });
  }

  setTableFilters(hidden: string[], typed: string[]): void {
    // Whoever sets them, the keywords are kept trimmed and without empty ones.
    const keywords = typed.map((keyword) => keyword.trim()).filter(Boolean);
    writeJson(KEYS.hidden, hidden);
    writeJson(KEYS.keywords, keywords);
    this.#core.set({ hidden, keywords });
    this.#targetsChanged();
  }

  setSortKey(sortKey: SortKey): void {
    writeText(KEYS.sort, sortKey);
    this.#core.set({ sortKey });
  }

  setRoadView(roadView: RoadView): void {
    writeText(KEYS.road, roadView);
    this.#core.set({ roadView });
  }

  /** Once per page, the saved choice of tables meets the first table list: tables gone since are dropped from it. */
  restoreTargetsOnce(): void {
    if (this.#targetsRestored) return;
    this.#targetsRestored = true;
    const { targets, line } = restoreTargets(this.#core.state.targets, [...this.#core.tables.keys()]);
    if (targets.length !== this.#core.state.targets.length) this.setTargets(targets);
    if (line) this.#core.log(line.tone, line.text);
  }

  /** The operator's choice of tables for the run; an empty choice leaves every shown table to it, and no key. */
  setTargets(tableIds: readonly string[]): void {
    const targets = [...new Set(tableIds)].sort();
    if (targets.length === 0) removeKey(KEYS.targets);
    else writeJson(KEYS.targets, targets);
    this.#core.set({ targets });
    this.#targetsChanged();
  }
}
