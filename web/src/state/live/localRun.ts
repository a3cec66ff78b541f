import type { LiveEvent, TableState } from "../../domain/feed";
import { type EngineOutput, LocalEngine } from "../../domain/live";
import { localRestartDelayMs } from "../../domain/run";
import { type LiveStrategy, ROOM_LABELS } from "../../domain/strategy";
import type { RoundEvent } from "./feedIntake";
import type { LiveState, ResultFlash } from "./liveState";
import type { LiveStore } from "./liveStore";
import { appendLog, type LogLine } from "./logs";
import { dispatch, playEffect } from "./pageEvents";
import type { RouletteRun } from "./rouletteRun";
import { localDistribution, type TableRunState } from "./serverReply";

/** The server cannot record the run: this page decides it alone, and keeps no record of it. */
export function warnLocalOnly(core: LiveStore, strategy: LiveStrategy): void {
  core.log(
    "warn",
    `서버 기록을 쓸 수 없어 이 PC 에서만 계산합니다. (${ROOM_LABELS[strategy.roomMode]} 규칙은 그대로 적용되지만 기록은 남지 않습니다)`,
  );
}

export interface LocalRunHost {
  roulette: RouletteRun;
  /** The run ends here: its summary, its records and its stop lines. */
  finish(reason: string, serverTookStop: boolean, confirmed: boolean): void;
  /** A stopped virtual run's summary follows its ledger while its last bets settle. */
  followSummary(): void;
}

/** The runs this page decides and settles itself: its engine, what the engine's outputs show, its own restart. */
export class LocalRun {
  readonly #core: LiveStore;
  readonly #host: LocalRunHost;
  #engine: LocalEngine | null = null;
  #restartTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(core: LiveStore, host: LocalRunHost) {
    this.#core = core;
    this.#host = host;
  }

  get engine(): LocalEngine | null {
    return this.#engine;
  }

  /** A new run: a local one gets an engine of its own on the frozen strategy, a server one none. */
  begin(local: boolean, strategy: LiveStrategy, startBalance: number): void {
    this.#host.roulette.clear();
    this.#engine = local ? new LocalEngine(strategy, startBalance, { mayDecide: this.#core.mayDecide }) : null;
    if (this.#engine) this.#engine.noteTables([...this.#core.tables.values()]);
  }

  /** The roulette engine takes the run: no baccarat engine runs beside it. */
  dropEngine(): void {
    this.#engine = null;
  }

  /** The server cannot record the run: this page decides the rest of it, from the balance it had. */
  takeOver(strategy: LiveStrategy, balance: number): void {
    this.#engine = new LocalEngine(strategy, balance, { mayDecide: this.#core.mayDecide });
    this.#engine.noteTables([...this.#core.tables.values()]);
  }

  tablesListed(tables: Extract<LiveEvent, { kind: "tables" }>["tables"]): void {
    if (this.#engine) this.apply(this.#engine.noteTables(tables));
  }

  /** A round event for the page's own engine, when no server decides the run. */
  decide(event: RoundEvent, before: TableState["history"], table: TableState, now: number): void {
    const roulette = this.#host.roulette.engine;
    if (roulette) {
      this.#host.roulette.intake(roulette, event, table.name, now);
      return;
    }
    const engine = this.#engine;
    if (!engine || this.#core.state.mode !== "local") return;
    const at = Date.parse(event.at) || now;
    const { tableId } = event;
    const name = table.name;
    switch (event.kind) {
      case "betsopen":
        if (this.#core.state.run === "running") {
          this.apply(engine.betsOpen({ tableId, name, roundId: event.roundId, history: before, at }));
        } else {
          this.apply(engine.roundOpened(tableId, event.roundId, at));
        }
        break;
      case "result":
        this.apply(
          engine.result({
            tableId,
            name,
            roundId: event.roundId,
            outcome: event.result,
            player: event.score.player,
            banker: event.score.banker,
            at,
          }),
        );
        if (this.#core.state.run === "stopped") {
          engine.releaseSettledStops();
          this.apply(engine.drainOutputs());
        }
        break;
      case "shuffle":
        this.apply(engine.shuffle(tableId, name));
        break;
      case "shoe":
        engine.shoe(tableId, event.total, event.ties);
        break;
    }
  }

  /** Shows what an engine of this page did: its log lines, alerts and effects, its ledger and bets; a stop it asked. */
  apply(outputs: readonly EngineOutput[]): void {
    const engine = this.#engine;
    const core = this.#core;
    const lines: Omit<LogLine, "id">[] = [];
    const flashes: Record<string, ResultFlash> = {};
    let stopCause: string | null = null;
    for (const output of outputs) {
      if (output.type === "log") {
        lines.push({
          at: Date.now(),
          tone: output.tone,
          text: output.text,
          sub: output.sub ?? null,
          tableId: output.tableId ?? null,
        });
      } else if (output.type === "page_alert") {
        dispatch("show_global_alert", { title: output.title, msg: output.msg, color: output.color });
      } else if (output.type === "effect") {
        flashes[output.tableId] = { tone: output.tone, delta: output.delta, at: Date.now() };
        if (output.tone !== "tie") playEffect(output.tableId, output.delta);
      } else if (output.type === "stop") {
        stopCause = output.cause;
      }
    }
    const patch: Partial<LiveState> = { logs: appendLog(core.state.logs, lines) };
    if (Object.keys(flashes).length > 0) patch.resultFlash = { ...core.state.resultFlash, ...flashes };
    const roulette = this.#host.roulette.engine;
    if (roulette) this.#host.roulette.scheduleSnapshot();
    if (roulette) {
      Object.assign(patch, this.#host.roulette.view(roulette));
    } else if (engine && core.state.mode === "local") {
      patch.ledger = { ...engine.ledger };
      patch.bets = [...engine.bets];
      patch.tableStates = this.#tableStates(engine);
      const { view, badges } = localDistribution(engine.distribution, engine.strategy.distributionType);
      patch.distribution = view;
      patch.roomBadges = badges;
    }
    core.set(patch);
    if ((engine || roulette) && core.state.mode === "local") this.#host.followSummary();
    if (stopCause && core.state.run === "running")
      this.stop(stopCause === "cycle_cancelled" ? "user_requested" : stopCause);
  }

  #tableStates(engine: LocalEngine): Record<string, TableRunState> {
    const states: Record<string, TableRunState> = {};
    for (const [id, table] of engine.tables) {
      const { shoeOffset, shoeConfirmed, startFinished, pictureSkipShoe, pictureNextRound } = table;
      states[id] = {
        step: engine.stepOf(id),
        waitRounds: table.waitRounds,
        stop: engine.stops.get(id) ?? null,
        room: { shoeOffset, shoeConfirmed, startFinished, pictureSkipShoe, pictureNextRound },
      };
    }
    return states;
  }

  /** Stops a run of this page: its engine halts and settles what it can; a profit cap or loss stop restarts later. */
  stop(reason: string): void {
    const engine = this.#engine;
    this.#host.finish(reason, false, true);
    const roulette = this.#host.roulette.engine;
    if (roulette) {
      roulette.halt();
      this.apply([]);
      return;
    }
    if (!engine) return;
    engine.halt();
    engine.releaseSettledStops();
    this.apply(engine.drainOutputs());
    const delay = localRestartDelayMs(reason, this.#core.state.runStrategy?.restartAfterMinutes ?? 0);
    if (delay === null) return;
    const minutes = Math.round(delay / 60_000);
    this.#core.log("info", `⏳ 설정된 재시작 타임(${minutes}분) 후 전체가 완전히 초기화되며 자동으로 재시작됩니다.`);
    this.#core.set({ restartAt: Date.now() + delay });
    this.#restartTimer = setTimeout(() => this.#restart(), delay);
  }

  cancelRestart(): void {
    if (this.#restartTimer) clearTimeout(this.#restartTimer);
    this.#restartTimer = null;
  }

  /** The automatic restart of a local run: only after its profit cap or loss stop, and only while still stopped. */
  #restart(): void {
    const engine = this.#engine;
    this.#restartTimer = null;
    if (!engine || this.#core.state.run !== "stopped" || this.#core.state.mode !== "local") return;
    engine.restart();
    engine.resumeStopRules();
    this.#core.set({ run: "running", runMode: "virtual", restartAt: null, runSummary: null });
    this.#core.log(
      "system",
      "🚀 [자동 재시작] 타이머 경과로 모든 단계를 처음(1단계)으로 돌리고 가상베팅을(를) 재개합니다.",
    );
    this.apply([]);
  }
}
