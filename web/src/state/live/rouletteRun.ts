import type { LiveEvent } from "../../domain/feed";
import { formatAmount } from "../../domain/format";
import type { EngineOutput } from "../../domain/live";
import {
  applySnapshot,
  PROGRESSION_LABELS,
  RouletteEngine,
  type RouletteSnapshot,
  readSnapshot,
  settleAtLoad,
  takeSnapshot,
} from "../../domain/roulette";
import { startLines } from "../../domain/run";
import { type LiveStrategy, ruleSummary } from "../../domain/strategy";
import { isSiblingEdition } from "../edition";
import { rouletteSettings } from "../rouletteSettings";
import { readJson, writeJson } from "../storage";
import type { LiveState } from "./liveState";
import type { LiveStore } from "./liveStore";

const ROULETTE_SNAPSHOT_KEY = "tolvek-user.roulette.snapshot.v1";
const ROULETTE_SNAPSHOT_DELAY_MS = 1_000;

/** A roulette run on this page: its engine, what it shows, and the roulette edition's run kept between starts. */
export class RouletteRun {
  readonly #core: LiveStore;
  /** Shows what the engine did. */
  readonly #apply: (outputs: readonly EngineOutput[]) => void;
  #engine: RouletteEngine | null = null;
  /** The roulette edition's last run, which the next start takes over. */
  #carry: RouletteSnapshot | null = null;
  #saveTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(core: LiveStore, apply: (outputs: readonly EngineOutput[]) => void) {
    this.#core = core;
    this.#apply = apply;
  }

  get engine(): RouletteEngine | null {
    return this.#engine;
  }

  clear(): void {
    this.#engine = null;
  }

  /**
   * The new run's engine, on roulette tables only, seeded with each one's numbers; the roulette edition's last run
   * goes on in it when it left a balance.
   */
  begin(strategy: LiveStrategy, startBalance: number): void {
    const settings = rouletteSettings.getState();
    const engine = new RouletteEngine(settings, strategy, startBalance, {
      mayDecide: (tableId) => this.#core.mayDecide(tableId) && this.#core.isRoulette(tableId),
    });
    for (const table of this.#core.tables.values()) {
      if (this.#core.isRoulette(table.id)) engine.seed(table.id, table.name, table.rouletteNumbers);
    }
    this.#engine = engine;
    const carry = this.#carry;
    this.#carry = null;
    if (carry && carry.ledger.balance > 0) {
      applySnapshot(engine, carry);
      this.#core.log(
        "system",
        `🔄 [이어받기] 지난 잔액 · 단계에서 이어 갑니다 · 잔액 ${formatAmount(engine.ledger.balance)} · ${PROGRESSION_LABELS[settings.progression]} · ${ruleSummary(strategy)}`,
      );
    } else {
      for (const line of startLines("virtual", "local", strategy, startBalance)) this.#core.log("system", line);
    }
    this.#core.record("start", { mode: "virtual", engine: "roulette", policy: settings.policy });
    this.#apply([]);
  }

  /** A round event of a roulette table, for the run's engine. */
  intake(engine: RouletteEngine, event: LiveEvent, name: string, now: number): void {
    if (!("tableId" in event) || !("roundId" in event)) return;
    const at = Date.parse(event.at) || now;
    if (event.kind === "betsopen" && this.#core.state.run === "running") {
      this.#apply(engine.betsOpen({ tableId: event.tableId, name, roundId: event.roundId, at }));
    } else if (event.kind === "result") {
      const number = event.rouletteNumber ?? null;
      const out = engine.result({ tableId: event.tableId, name, roundId: event.roundId, number, at });
      const refunded = number === null ? out.find((item) => item.type === "settled") : undefined;
      if (refunded?.type === "settled")
        this.#core.record("roulette_no_number", { roundId: event.roundId, bets: refunded.bets.length }, event.tableId);
      this.#apply(out);
    }
  }

  reseed(tableId: string, name: string, numbers: readonly number[]): void {
    this.#engine?.reseed(tableId, name, numbers);
  }

  /** Back to step 1 on a roulette table of the run. */
  resetStep(tableId: string): void {
    if (!this.#engine) return;
    this.#engine.resetStep(tableId);
    this.#apply([]);
  }

  /** What the screens show of the engine: its ledger, its bets and each table's decision and progression. */
  view(engine: RouletteEngine): Partial<LiveState> {
    return {
      ledger: { ...engine.ledger },
      bets: [...engine.bets],
      roulette: Object.fromEntries(
        [...engine.tables.values()].map((table) => [
          table.id,
          {
            decision: table.decision,
            step: table.progression.currentStep,
            onWinLine: table.progression.isOnWinLine,
            straightClimbed: Object.values(table.straightSteps).some((step) => step > 1),
          },
        ]),
      ),
    };
  }

  loadSnapshot(): void {
    const stored = readSnapshot(readJson(ROULETTE_SNAPSHOT_KEY));
    if (!stored) return;
    const { snapshot, returned } = settleAtLoad(stored);
    this.#carry = snapshot;
    this.#core.log(
      "system",
      `🔄 [이어받기] 지난 가상 잔액 ${formatAmount(snapshot.ledger.balance)}원과 단계를 이어받았습니다. 시작을 누르면 이어서 겁니다.`,
    );
    if (returned > 0) {
      this.#core.log(
        "system",
        `↩️ [이어받기] 앱이 꺼질 때 결과가 안 난 베팅 ${formatAmount(returned)}원을 돌려놓았습니다.`,
      );
    }
  }

  /** The roulette edition keeps its run while none runs: 1 s after a change, and when the page is left. */
  scheduleSnapshot(): void {
    if (!isSiblingEdition() || !this.#engine || this.#core.state.run === "running") return;
    if (this.#saveTimer) clearTimeout(this.#saveTimer);
    this.#saveTimer = setTimeout(() => this.saveSnapshot(), ROULETTE_SNAPSHOT_DELAY_MS);
  }

  saveSnapshot(): void {
    if (this.#saveTimer) clearTimeout(this.#saveTimer);
    this.#saveTimer = null;
    const engine = this.#engine;
    if (!isSiblingEdition() || !engine || this.#core.state.run === "running") return;
    writeJson(ROULETTE_SNAPSHOT_KEY, takeSnapshot(engine, Date.now()));
  }
}
