import { type Outcome, SIDE_LABELS, type Side } from "../baccarat";
import {
  buildPatternIndex,
  matchPattern,
  naturalWinner,
  type PatternIndex,
  profitOf,
  settlementOf,
  sidesText,
} from "../engine";
import { formatAmount } from "../format";
import { chineseSide } from "../roads";
import {
  LADDER_MISSING_TEXT,
  type LiveStrategy,
  ladderReady,
  maxStepOf,
  nextStep,
  roadLabel,
  rungAt,
  SYSTEM_LABELS,
} from "../strategy";
import { Distribution, type DistributionBet } from "./distribution";
import { clearShoe, type EngineSession, type EngineTable, newSession, newTable } from "./tableState";
import {
  type Bet,
  type BetOrigin,
  type DecisionScope,
  type EngineOutput,
  type Ledger,
  type LogTone,
  newLedger,
  type RoundOpen,
  type RoundResult,
  type TableStop,
} from "./types";

const MAX_BETS = 1_000;
const COLOR_INFO = "#3498db";
const COLOR_BLOCK = "#e74c3c";

const plus = (amount: number) => `+${formatAmount(amount)}`;

/** The decision a table takes when bets open, before the ladder gives it a stake. */
interface Signal {
  side: Side;
  matched: string;
  /** A distribution's share in place of the ladder's stake. */
  override?: DistributionBet;
}

/**
 * Decides and settles a run on this device when no server records it. One engine lives with one run: it takes the
 * run's frozen strategy, is fed the round events of every table and answers with what to log, play and show.
 */
/** What a virtual copy bet is, said where it is logged: the followed AI's call, not the operator's bet. */
export const VIRTUAL_COPY_TEXT = "가상 AI 복사 — 내가 놓은 베팅이 아니라 따라가는 AI 의 판단입니다.";

export class LocalEngine {
  readonly strategy: LiveStrategy;
  readonly ledger: Ledger;
  readonly tables = new Map<string, EngineTable>();
  readonly stops = new Map<string, TableStop>();
  session: EngineSession = newSession();
  bets: Bet[] = [];
  /** The profit at the start or at the last automatic restart: the stop rules and targets count from here. */
  profitBaseline = 0;
  /** The profit at which all tables next return to step 1, or null below the first target. */
  target: number | null = null;
  readonly distribution: Distribution;
  readonly #index: PatternIndex;
  readonly #scope: DecisionScope;
  #out: EngineOutput[] = [];

  constructor(strategy: LiveStrategy, startBalance: number, scope: DecisionScope) {
    this.strategy = strategy;
    this.ledger = newLedger(startBalance);
    this.#scope = scope;
    this.#index = buildPatternIndex(strategy.entries);
    this.distribution = new Distribution(this);
  }

  /** Profit since the start or the last automatic restart. */
  get profit(): number {
    return this.ledger.profit - this.profitBaseline;
  }

  get maxStep(): number {
    return maxStepOf(this.strategy.ladder);
  }

  /** Whether the tables share one step line now. */
  get carriesStep(): boolean {
    const { roomMode, distributionBetMode, carryStep } = this.strategy;
    if (roomMode === "single") return true;
    if (roomMode === "distribution") return distributionBetMode === "single" && !this.distribution.active;
    return roomMode === "multi" && carryStep;
  }

  /** One table at a time bets: the single room, or a single-bet distribution with no group active. */
  get oneTable(): boolean {
    const { roomMode, distributionBetMode } = this.strategy;
    if (roomMode === "single") return true;
    return roomMode === "distribution" && distributionBetMode === "single" && !this.distribution.active;
  }

  /** Hidden, filtered, off-target and real-play-excluded tables take no decisions. */
  inScope(tableId: string): boolean {
    return this.#scope.mayDecide(tableId);
  }

  mayDecide(tableId: string): boolean {
    return this.inScope(tableId) && !this.stops.has(tableId);
  }

  table(tableId: string, name = tableId): EngineTable {
    let table = this.tables.get(tableId);
    if (!table) {
      table = newTable(tableId, name, this.carriesStep ? this.session.carriedStep : 1);
      this.tables.set(tableId, table);
    } else if (name && name !== tableId) {
      table.name = name;
    }
    return table;
  }

  /** Makes the tables known, so that a distribution can count on them before their first round. */
  noteTables(tables: readonly { id: string; name: string }[]): EngineOutput[] {
    for (const { id, name } of tables) this.table(id, name);
    return this.#drain();
  }

  log(tone: LogTone, text: string, sub?: string, tableId?: string): void {
    this.#out.push({ type: "log", tone, text, ...(sub !== undefined && { sub }), ...(tableId && { tableId }) });
  }

  emit(output: EngineOutput): void {
    this.#out.push(output);
  }

  // Round events ---------------------------------------------------------------------------------------------------

  /** A new round of a stopped run decides nothing, but still gives back the stakes of a round that never ended. */
  roundOpened(tableId: string, roundId: string, at: number): EngineOutput[] {
    this.#refundEarlier(this.table(tableId), roundId, at);
    return this.#drain();
  }

  betsOpen(open: RoundOpen): EngineOutput[] {
    const table = this.table(open.tableId, open.name);
    this.#refundEarlier(table, open.roundId, open.at);
    if (!ladderReady(this.strategy)) {
      this.log("alert", LADDER_MISSING_TEXT);
      this.emit({ type: "stop", cause: "ladder_missing" });
      return this.#drain();
    }
    const signal = this.#decide(table, open);
    if (signal) this.#place(table, open, signal);
    return this.#drain();
  }

  result(result: RoundResult): EngineOutput[] {
    const table = this.table(result.tableId, result.name);
    const settled = this.#settle(table, result);
    const natural = naturalWinner(result.player, result.banker);
    if (result.outcome !== "T") table.lastNatural = natural;

    table.roundsInShoe += 1;
    if (table.waitRounds > 0) {
      table.waitRounds -= 1;
      if (table.waitRounds === 0)
        this.log("info", `[${table.name}] 대기 종료 — 탐색을 재개합니다.`, undefined, table.id);
    }
    const auto = settled.find((bet) => bet.origin === "auto");
    if (auto) this.#afterAutoBet(table, auto, result);
    this.#applyManualStep(table, Boolean(auto));
    this.#checkStopRules();
    if (auto && auto.outcome !== "push") this.#martingaleLock(table, auto, settled);
    this.#checkProfitTarget();
    this.distribution.afterResult();
    return this.#drain();
  }

  shuffle(tableId: string, name = tableId): EngineOutput[] {
    const table = this.table(tableId, name);
    const before = this.carriesStep ? this.session.carriedStep : table.step;
    clearShoe(table);
    if (this.strategy.resetOnShuffle) {
      if (this.carriesStep) this.session.carriedStep = 1;
      else table.step = 1;
    }
    if (this.strategy.resetOnShuffle && before > 1) {
      this.log("alert", `🔄 [슈 교체 처음으로] [${table.name}] - 처음(1단계)으로`, undefined, table.id);
    } else {
      this.log("info", `🔄 [슈 교체] [${table.name}] 결과 열을 비웠습니다.`, undefined, table.id);
    }
    return this.#drain();
  }

  /** The vendor's count of the shoe so far tells the round number of a table seen in mid-shoe. */
  shoe(tableId: string, total: number, ties: number): void {
    const table = this.table(tableId);
    table.shoeOffset = Math.max(0, total - ties);
    table.shoeConfirmed = true;
  }

  /** The round number of a table's next round: rounds before it was seen plus its results, ties left out. */
  roundNumber(table: EngineTable, history: readonly Outcome[]): number {
    return table.shoeOffset + sidesText(history).length + 1;
  }

  // Bets that the operator places and cancels ----------------------------------------------------------------------

  placeManual(open: Omit<RoundOpen, "history">, side: Side, amount: number, origin: BetOrigin = "manual"): Bet | null {
    const table = this.table(open.tableId, open.name);
    if (amount > this.ledger.balance) return null;
    const bet = this.#record(table, open, {
      side,
      amount,
      origin,
      step: this.carriesStep ? this.session.carriedStep : table.step,
      matched: origin === "manual" ? "직접 선택" : "가상 AI 복사",
      id: `${open.roundId}-${table.id}-m${open.at.toString(36)}`,
    });
    return bet;
  }

  /** Returns the stake of a pending bet to the balance. */
  cancelBet(betId: string, at: number): Bet | null {
    const bet = this.bets.find((candidate) => candidate.id === betId && candidate.outcome === "pending");
    if (!bet) return null;
    bet.outcome = "cancelled";
    bet.settledAt = at;
    this.ledger.balance += bet.amount;
    this.ledger.pending -= bet.amount;
    this.ledger.totalStaked -= bet.amount;
    return bet;
  }

  pendingBets(tableId?: string): Bet[] {
    return this.bets.filter((bet) => bet.outcome === "pending" && (!tableId || bet.tableId === tableId));
  }

  drainOutputs(): EngineOutput[] {
    return this.#drain();
  }

  // Per-table controls ---------------------------------------------------------------------------------------------

  /** Moves a table's step by one, held to the ladder; a pending automatic bet takes it after its result. */
  setTableStep(tableId: string, delta: 1 | -1): number {
    const table = this.table(tableId);
    const current = table.manualStep ?? (this.carriesStep ? this.session.carriedStep : table.step);
    return this.setStepTo(tableId, current + delta);
  }

  setStepTo(tableId: string, wanted: number): number {
    const table = this.table(tableId);
    const step = Math.min(this.maxStep, Math.max(1, Math.trunc(wanted) || 1));
    if (this.pendingBets(tableId).some((bet) => bet.origin === "auto")) table.manualStep = step;
    else this.#setStep(table, step);
    this.log("info", `🛠️ [수동 단계 조작] [${table.name}] 뱃지가 ${step}단계로 변경되었습니다.`, undefined, table.id);
    return step;
  }

  /** The step a table bets next, the carried one where the tables share it. */
  stepOf(tableId: string): number {
    const table = this.table(tableId);
    return table.manualStep ?? (this.carriesStep ? this.session.carriedStep : table.step);
  }

  resetTableStep(tableId: string): void {
    const table = this.table(tableId);
    this.#setStep(table, 1);
    this.stops.delete(tableId);
    this.log("info", `🔄 [수동 처음으로] [${table.name}] 강제 1단계 초기화 완료`, undefined, table.id);
  }

  stopTable(tableId: string, reason: TableStop["reason"], at: number, amount = 0): void {
    const table = this.table(tableId);
    this.stops.set(tableId, { reason, amount, at });
    this.#leaveSlots(tableId);
    if (reason === "excluded") this.log("warn", `🚫 [${table.name}] 제외되었습니다.`, undefined, table.id);
  }

  restartTable(tableId: string): void {
    const table = this.table(tableId);
    this.stops.delete(tableId);
    this.#setStep(table, 1);
    table.waitRounds = 0;
    this.log(
      "info",
      `▶️ [재시작] [${table.name}] 개별 중지가 해제되어 1단계부터 베팅을 재개합니다.`,
      undefined,
      table.id,
    );
  }

  /** Every table back to step 1; a table whose automatic bet is pending goes back after its result. */
  resetSteps(): void {
    this.session.carriedStep = 1;
    this.stops.clear();
    this.profitBaseline = this.ledger.profit;
    this.target = null;
    this.log(
      "info",
      "🔄 [수동 전체 초기화] 진행 중인 회차가 끝나면 파롤리를 제외한 모든 테이블이 처음(1단계)으로 돌아갑니다.",
    );
    if (this.strategy.system === "paroli") return;
    for (const table of this.tables.values()) {
      if (this.pendingBets(table.id).some((bet) => bet.origin === "auto")) {
        table.manualStep = 1;
      } else {
        table.step = 1;
        table.waitRounds = 0;
      }
    }
  }

  /** After a stop: a stopped table whose bets are all settled loses its stop. */
  releaseSettledStops(): void {
    for (const [tableId] of this.stops) {
      if (this.pendingBets(tableId).length > 0) continue;
      this.stops.delete(tableId);
      const name = this.tables.get(tableId)?.name ?? tableId;
      this.log(
        "info",
        `[개별 중지 해제] [${name}] 걸려 있던 베팅이 정산되어 중지 배지를 내립니다.`,
        undefined,
        tableId,
      );
    }
  }

  /** A stop: the one-table holds and the distribution end with the run; bets placed still settle. */
  halt(): void {
    this.session = newSession();
    this.distribution.clear();
  }

  /** The automatic restart: the profit counts afresh and every table begins at step 1. */
  restart(): void {
    this.profitBaseline = this.ledger.profit;
    this.target = null;
    this.session = newSession();
    this.stops.clear();
    this.distribution.clear();
    for (const table of this.tables.values()) {
      table.step = 1;
      table.waitRounds = 0;
      table.manualStep = null;
    }
  }

  confirmCycle(): EngineOutput[] {
    this.distribution.confirmCycle();
    return this.#drain();
  }

  cancelCycle(): EngineOutput[] {
    this.distribution.cancelCycle();
    return this.#drain();
  }

  // Deciding -------------------------------------------------------------------------------------------------------

  #decide(table: EngineTable, open: RoundOpen): Signal | null {
    const { strategy } = this;
    if (!this.mayDecide(table.id)) return null;
    if (strategy.stopWin > 0 && this.profit >= strategy.stopWin) return null;
    if (strategy.stopLoss > 0 && -this.profit >= strategy.stopLoss) return null;
    const round = this.roundNumber(table, open.history);
    const picture = strategy.roomMode === "picture";
    if (!picture && (round < strategy.betRange.from || round > strategy.betRange.to)) return null;
    if (table.waitRounds > 0) {
      if (!picture) return null;
      table.waitRounds = 0;
    }

    switch (strategy.roomMode) {
      case "multi":
        if (strategy.naturalOnly) return table.lastNatural ? { side: table.lastNatural, matched: "네츄럴 대상" } : null;
        return this.#candidate(open.history);
      case "single":
        if (!this.#holdsTurn(table.id)) return null;
        return this.#candidate(open.history);
      case "start":
        if (!this.#startGate(table, open.history, round)) return null;
        return this.#candidate(open.history);
      case "picture":
        return this.#pictureSignal(table, round);
      case "distribution": {
        const gate = this.distribution.gate(table);
        if (!gate.allow) return null;
        if (gate.inTurnOnly && !this.#holdsTurn(table.id)) return null;
        const candidate = this.#candidate(open.history);
        return candidate && (gate.bet ? { ...candidate, override: gate.bet } : candidate);
      }
    }
  }

  /** In a one-table mode only the table in turn, or the one held, may bet. */
  #holdsTurn(tableId: string): boolean {
    const { lockedTableId, activeTableId } = this.session;
    const holder = lockedTableId ?? activeTableId;
    return holder === null || holder === tableId;
  }

  #candidate(history: readonly Outcome[]): Signal | null {
    const road = this.strategy.chineseRoad;
    if (road) {
      const side = chineseSide(history, road);
      if (side) return { side, matched: roadLabel(road) };
    }
    const match = matchPattern(this.#index, sidesText(history));
    return match && { side: match.entry.bet, matched: match.matched };
  }

  #startGate(table: EngineTable, history: readonly Outcome[], round: number): boolean {
    const { startFromRound, startRememberPattern } = this.strategy;
    if (!table.shoeConfirmed) {
      if (!table.startWaitLogged) {
        table.startWaitLogged = true;
        this.log(
          "info",
          `⏳ [${table.name}] 새 슈를 기다립니다. (시작방은 슈 교체를 확인한 방부터 베팅합니다)`,
          undefined,
          table.id,
        );
      }
      return false;
    }
    if (table.startFinished) return false;
    if (table.startPattern !== null) return true;
    if (round < startFromRound) return false;
    if (round > startFromRound) {
      this.log("warn", `⚠️ [${table.name}] ${startFromRound}회차 시작 타이밍을 놓쳤습니다. 다음 슈를 기다립니다.`);
      table.startFinished = true;
      return false;
    }
    const sides = sidesText(history);
    table.startPattern = sides.slice(Math.max(0, sides.length - (startFromRound - 1)));
    const memory = this.session.startMemory;
    if (startRememberPattern) {
      const remembered = memory.get(table.startPattern) ?? 0;
      if (remembered > 1) {
        memory.delete(table.startPattern);
        this.#setStep(table, remembered);
        const shown = table.startPattern || "-";
        this.log("info", `🚀 [${table.name}] 저장된 패턴 ${shown} 출현으로 ${remembered}단계 베팅을 시작합니다.`);
      }
    } else if (this.session.startMemoryStep > 1) {
      const remembered = this.session.startMemoryStep;
      this.session.startMemoryStep = 0;
      this.#setStep(table, remembered);
      this.log("info", `🚀 [${table.name}] [패턴 무시] 기억된 ${remembered}단계로 베팅을 시작합니다.`);
    }
    return true;
  }

  #pictureSignal(table: EngineTable, round: number): Signal | null {
    const block = pictureBlock(this.strategy);
    if (!block) return null;
    const { pictureRepeat, pictureStartRound } = this.strategy;
    if (table.pictureSkipShoe) return null;
    if (pictureStartRound > 0 && !table.shoeConfirmed) {
      if (!table.pictureWaitLogged) {
        table.pictureWaitLogged = true;
        this.log("info", `⏳ [${table.name}] [첫 슈에 시작] 이미 진행 중인 슈입니다. 다음 슈의 1회차까지 대기합니다.`);
      }
      return null;
    }
    if (!table.pictureReady) {
      table.pictureReady = true;
      if (round === block.start) {
        this.log("info", `🚀 [${table.name}] [즉시 시작] 회차 묶음 시작점에 정확히 진입했습니다.`);
        table.pictureNextRound = block.start;
      } else if (round < block.start) {
        this.log(
          "info",
          `🚀 [${table.name}] [즉시 시작] 지정된 첫 번째 마킹 열(${block.start}회차)부터 베팅을 시작합니다.`,
        );
        table.pictureNextRound = block.start;
      } else if (pictureRepeat) {
        const next = block.start + Math.ceil((round - block.start) / block.span) * block.span;
        table.pictureNextRound = next;
        this.log(
          "info",
          `🔁 [${table.name}] [즉시 시작] 현재 진행 중인 회차 묶음을 건너뛰고, 다음 묶음(${next}회차)부터 베팅을 시작합니다.`,
        );
      } else {
        table.pictureSkipShoe = true;
        this.log(
          "info",
          `⏳ [${table.name}] [단일 회차 묶음] 패턴 진입점을 이미 지나쳤습니다. 다음 슈까지 대기합니다.`,
        );
        return null;
      }
    }
    if (round < table.pictureNextRound) return null;
    const offset = round - block.start;
    if (!pictureRepeat && offset >= block.span) {
      table.pictureSkipShoe = true;
      this.log("info", `⏹️ [${table.name}] [단일 회차 묶음] 패턴 묶음이 끝나 새 슈를 기다립니다.`);
      return null;
    }
    const cell = this.strategy.pictureCells[block.firstCell + (offset % block.span)];
    if (!cell) return null;
    return { side: cell, matched: `${pictureRepeat ? "그림방 반복" : "그림방"} (${round}회차)` };
  }

  // Placing --------------------------------------------------------------------------------------------------------

  #place(table: EngineTable, open: RoundOpen, signal: Signal): void {
    const { strategy, ledger } = this;
    let side = signal.side;
    let matched = signal.matched;
    const reversed = strategy.reverse;
    if (reversed) {
      side = side === "P" ? "B" : "P";
      matched += " (역베팅)";
    }
    let step = this.carriesStep ? this.session.carriedStep : table.step;
    if (step > this.maxStep) {
      this.log("warn", `⚠️ [${table.name}] 단계 초과(${step}단계)로 1단계로 되돌립니다.`, undefined, table.id);
      step = 1;
      this.#setStep(table, 1);
    }
    let amount = rungAt(strategy.ladder, step);
    if (signal.override) {
      amount = signal.override.amount;
      step = signal.override.step;
      matched += ` · ${signal.override.label}`;
    }
    if (amount > ledger.balance) {
      if (strategy.allInOnShortage && ledger.balance > 0) {
        amount = ledger.balance;
        this.log("warn", `⚠️ [${table.name}] 잔액 부족! 남은 ${formatAmount(amount)}원 올인`, undefined, table.id);
      } else {
        this.log("warn", `⚠️ [${table.name}] 잔액 부족으로 이번 회차를 건너뜁니다.`, undefined, table.id);
        return;
      }
    }
    if (this.oneTable) this.session.activeTableId = table.id;
    const round = this.roundNumber(table, open.history);
    table.lastDecision = { side, matched, roundId: open.roundId, round };
    this.#record(table, open, {
      side,
      amount,
      origin: "auto",
      step,
      matched,
      id: `${open.roundId}-${table.id}-auto`,
      ...(signal.override && { distribution: signal.override.kind }),
      reversed,
    });
    if (strategy.alertStep >= 1 && strategy.system !== "paroli" && step >= strategy.alertStep) {
      this.log("alert", `⚠️ [${table.name}] 위험 알림 단계(${step}단계) 진입!`, undefined, table.id);
      this.emit({ type: "sound", sound: "warning" });
    }
  }

  #record(
    table: EngineTable,
    open: Omit<RoundOpen, "history">,
    fields: Pick<Bet, "side" | "amount" | "origin" | "step" | "matched" | "id"> & {
      distribution?: Bet["distribution"];
      reversed?: boolean;
    },
  ): Bet {
    const { reversed, ...betFields } = fields;
    const bet: Bet = {
      ...betFields,
      tableId: table.id,
      roundId: open.roundId,
      placedAt: open.at,
      system: this.strategy.system,
      outcome: "pending",
      profit: 0,
      settledAt: null,
    };
    this.bets.push(bet);
    if (this.bets.length > MAX_BETS) this.bets.splice(0, this.bets.length - MAX_BETS);
    this.ledger.balance -= bet.amount;
    this.ledger.pending += bet.amount;
    this.ledger.totalStaked += bet.amount;
    const amountText = `${formatAmount(bet.amount)}${bet.amount === 0 ? " (공베팅)" : ""}`;
    const sideText = `${reversed ? "(역)" : ""}${SIDE_LABELS[bet.side]}`;
    const head =
      bet.origin === "auto"
        ? `🔥 [${table.name}] ${bet.step}단계(${SYSTEM_LABELS[bet.system]})`
        : bet.origin === "copy"
          ? `🔥 [${table.name}] 가상 AI 복사`
          : `🔥 [${table.name}] 수동 베팅`;
    const reason = bet.origin === "copy" ? VIRTUAL_COPY_TEXT : bet.matched;
    this.log("bet", head, `↳ ${sideText} | ${amountText} | ${reason}`, table.id);
    this.emit({ type: "sound", sound: "bet" });
    this.emit({ type: "placed", bet });
    return bet;
  }

  /** A new round of a table whose earlier bets never saw their result: their stakes go back, as for a tie. */
  #refundEarlier(table: EngineTable, roundId: string, at: number): void {
    const stale = this.pendingBets(table.id).filter((bet) => bet.roundId !== roundId);
    if (stale.length === 0) return;
    for (const bet of stale) this.#settleBet(bet, "T", at);
    if (this.session.activeTableId === table.id) this.session.activeTableId = null;
    this.log("warn", `⚠️ [${table.name}] 지난 판 결과를 받지 못해 건 돈을 돌려놓았습니다.`, undefined, table.id);
    this.emit({ type: "settled", bets: stale });
  }

  // Settling -------------------------------------------------------------------------------------------------------

  #settleBet(bet: Bet, outcome: Outcome, at: number): void {
    const settlement = settlementOf(bet.side, outcome);
    bet.profit = profitOf(bet.side, bet.amount, settlement);
    bet.outcome = settlement;
    bet.settledAt = at;
    const { ledger } = this;
    ledger.pending -= bet.amount;
    ledger.balance += bet.amount + bet.profit;
    ledger.profit += bet.profit;
    if (settlement === "won") ledger.wins += 1;
    else if (settlement === "lost") ledger.losses += 1;
    else ledger.pushes += 1;
  }

  #settle(table: EngineTable, result: RoundResult): Bet[] {
    const bets = this.pendingBets(table.id).filter((bet) => bet.roundId === result.roundId);
    if (bets.length === 0) return bets;
    for (const bet of bets) this.#settleBet(bet, result.outcome, result.at);
    const auto = bets.find((bet) => bet.origin === "auto");
    if (!auto?.distribution) {
      const head = auto
        ? `🧾 [${table.name}] ${auto.step}단계(${SYSTEM_LABELS[auto.system]})`
        : `🧾 [${table.name}] 수동 베팅`;
      this.log("settle", head, `↳ 정산 → ${bets.map(settlementPart).join(" / ")}`, table.id);
    }
    const delta = bets.reduce((sum, bet) => sum + bet.profit, 0);
    if (delta > 0) this.emit({ type: "sound", sound: "cash" });
    const tone = delta > 0 ? "win" : delta < 0 ? "lose" : "tie";
    this.emit({ type: "effect", tableId: table.id, tone, delta });
    this.emit({ type: "settled", bets });
    return bets;
  }

  #afterAutoBet(table: EngineTable, bet: Bet, result: RoundResult): void {
    const { strategy, session } = this;
    if (bet.distribution) this.distribution.settle(table, bet);
    if (bet.outcome === "push") {
      if (this.oneTable) {
        session.activeTableId = null;
        session.lockedTableId = table.id;
        this.log(
          "info",
          `🔒 [무승부 잠금 유지] [${table.name}] 동일 조건(방향/금액)으로 재베팅 대기`,
          undefined,
          table.id,
        );
      }
      return;
    }
    const verdict = bet.outcome === "won" ? "won" : "lost";
    if (!bet.distribution) {
      const from = this.carriesStep ? session.carriedStep : table.step;
      let step = nextStep(strategy.system, from, verdict, this.maxStep);
      const cap = strategy.dalembertMaxStep;
      if (strategy.system === "dalembert" && cap > 0 && verdict === "lost" && from >= cap) {
        step = 1;
        this.log("warn", `⚠️ [${table.name}] 다람베르 최고 단계(${cap}단계) 미적중으로 1단계로 되돌립니다.`);
      }
      this.#setStep(table, step);
    }
    if (strategy.roomMode !== "picture") {
      table.waitRounds = verdict === "won" ? strategy.waitAfterWin : strategy.waitAfterLoss;
    }
    if (this.oneTable || strategy.roomMode === "single") this.#hold(table, verdict);
    if (strategy.roomMode === "start") this.#startAfter(table, bet, verdict);
    if (strategy.roomMode === "picture" && verdict === "won") this.#pictureWon(table, result);
  }

  #hold(table: EngineTable, verdict: "won" | "lost"): void {
    const { session, strategy } = this;
    session.activeTableId = null;
    const won = verdict === "won";
    if (session.lockedTableId !== table.id) {
      session.holdWins = 0;
      session.holdLosses = 0;
    } else if (won ? session.holdLosses > 0 : session.holdWins > 0) {
      this.#unlock();
      this.log(
        "info",
        won
          ? `🔓 [반전 풀림] [${table.name}] 미적중 잠금 도중 적중! 다른 방으로 이동합니다.`
          : `🔓 [반전 풀림] [${table.name}] 적중 잠금 도중 미적중! 다른 방으로 이동합니다.`,
      );
      return;
    }
    const count = won ? ++session.holdWins : ++session.holdLosses;
    const hold = Math.max(1, won ? strategy.singleHoldOnWin : strategy.singleHoldOnLoss);
    if (count < hold) {
      session.lockedTableId = table.id;
      const kind = won ? "적중" : "미적중";
      this.log("info", `🔒 [${kind} 잠금 유지] [${table.name}] 연속 타격 대기 (${count}/${hold})`);
      return;
    }
    const wasLocked = session.lockedTableId === table.id;
    this.#unlock();
    if (!wasLocked) return;
    this.log(
      "info",
      won
        ? `🔓 [적중 잠금 풀림] [${table.name}] 목표 횟수 도달, 다른 방으로 이동합니다.`
        : `🔓 [미적중 잠금 풀림] [${table.name}] 횟수 초과, 다른 방으로 이동합니다.`,
    );
  }

  #unlock(): void {
    this.session.lockedTableId = null;
    this.session.holdWins = 0;
    this.session.holdLosses = 0;
  }

  #startAfter(table: EngineTable, bet: Bet, verdict: "won" | "lost"): void {
    const { startJumpStep, startRememberPattern } = this.strategy;
    if (verdict === "won") {
      table.startFinished = true;
      return;
    }
    const jump = Math.max(1, startJumpStep);
    if (bet.step % jump !== 0) return;
    const next = bet.step + 1;
    const pattern = table.startPattern ?? "";
    if (startRememberPattern) {
      this.session.startMemory.set(pattern, Math.max(next, this.session.startMemory.get(pattern) ?? 0));
      this.log(
        "info",
        `💾 [${table.name}] ${bet.step}단계 미적중으로 패턴 ${pattern || "-"}을(를) 저장했습니다. 다음 베팅 때 ${next}단계로 베팅을 시작합니다.`,
      );
    } else {
      this.session.startMemoryStep = Math.max(next, this.session.startMemoryStep);
      this.log("info", `💾 [${table.name}] [패턴무시 기억] 다음 슈를 위해 ${next}단계 직진 기억 완료`);
    }
    table.startFinished = true;
    this.#setStep(table, 1);
  }

  #pictureWon(table: EngineTable, result: RoundResult): void {
    const block = pictureBlock(this.strategy);
    this.#setStep(table, 1);
    if (!block || !this.strategy.pictureRepeat) {
      table.pictureSkipShoe = true;
      this.log("info", `🎉 [${table.name}] 그림방 대상 적중! 남은 회차를 버리고 새 슈를 기다립니다.`);
      return;
    }
    const round = table.lastDecision?.roundId === result.roundId ? table.lastDecision.round : block.start;
    const next = block.start + (Math.floor((round - block.start) / block.span) + 1) * block.span;
    table.pictureNextRound = next;
    this.log(
      "info",
      `🎉 [${table.name}] 그림방 회차 묶음 적중! 남은 패턴을 건너뛰고 다음 묶음(${next}회차)부터 1단계를 다시 시작합니다.`,
    );
  }

  #applyManualStep(table: EngineTable, hadAuto: boolean): void {
    if (!hadAuto) return;
    if (table.manualStep !== null) {
      this.#setStep(table, table.manualStep);
      table.manualStep = null;
      this.log(
        "info",
        `🛠️ [수동 단계 조작 반영] [${table.name}] 이전 회차의 적중/미적중 규칙을 무시하고, 강제로 조작된 단계로 다음 베팅이 시작됩니다.`,
      );
    }
    if (table.resetAfterTarget) {
      table.resetAfterTarget = false;
      this.#setStep(table, 1);
      this.log(
        "info",
        `🔄 [${table.name}] 이전 목표 수익 달성 규칙에 따라 정산 완료 후 처음(1단계)으로 강제로 돌아갔습니다.`,
      );
    }
  }

  #stopped = false;

  #checkStopRules(): void {
    const { stopWin, stopLoss } = this.strategy;
    if (this.#stopped) return;
    const profit = this.profit;
    if (stopWin > 0 && profit >= stopWin) {
      this.#stopped = true;
      const amount = formatAmount(profit);
      this.log("system", "🔄 [초기화] 수익 상한 도달(강제 종료)");
      this.log("alert", `🛑 [수익 상한 도달] 누적 수익이 +${amount}원에 도달하여 오토 베팅을 종료합니다.`);
      this.emit({
        type: "page_alert",
        title: "🛑 수익 상한 도달",
        msg: `누적 수익이 +${amount}원에 도달하여\n오토 베팅을 종료합니다.`,
        color: COLOR_INFO,
      });
      this.emit({ type: "stop", cause: "stop_win" });
    } else if (stopLoss > 0 && -profit >= stopLoss) {
      this.#stopped = true;
      const amount = formatAmount(-profit);
      this.log("system", "🔄 [초기화] 손실 상한 도달(강제 종료)");
      this.log("alert", `🛑 [손실 상한 도달] 누적 손실이 ${amount}원에 도달하여 오토 베팅을 종료합니다.`);
      this.emit({
        type: "page_alert",
        title: "🛑 손실 상한 도달",
        msg: `누적 손실이 ${amount}원에 도달하여\n오토 베팅을 종료합니다.`,
        color: COLOR_BLOCK,
      });
      this.emit({ type: "stop", cause: "stop_loss" });
    }
  }

  /** After an automatic restart the stop rules count again. */
  resumeStopRules(): void {
    this.#stopped = false;
  }

  #martingaleLock(table: EngineTable, auto: Bet, settled: readonly Bet[]): void {
    const { strategy } = this;
    if (strategy.system !== "martingale") return;
    const won = auto.outcome === "won";
    const reason =
      won && strategy.stopOnWin
        ? "win"
        : !won && strategy.stopOnMaxStepLose && auto.step >= this.maxStep
          ? "lose"
          : null;
    if (!reason) return;
    const amount = settled.reduce((sum, bet) => sum + bet.profit, 0);
    this.stops.set(table.id, { reason, amount, at: auto.settledAt ?? 0 });
    this.#leaveSlots(table.id);
    const why = reason === "win" ? "적중 수익 중지" : "미적중 손절 중지";
    this.log("alert", `🔒 [${table.name}] 마틴게일 옵션에 의해 이 테이블의 베팅이 중지(잠금) 되었습니다. 사유: ${why}`);
  }

  #checkProfitTarget(): void {
    const { resetTargetProfit, system } = this.strategy;
    if (resetTargetProfit <= 0) return;
    const profit = this.profit;
    if (profit < resetTargetProfit) {
      this.target = null;
      return;
    }
    this.target ??= resetTargetProfit;
    if (profit < this.target) return;
    this.log("alert", `🎯 [목표 달성] 누적 수익 +${formatAmount(profit)}원 돌파 — 모든 테이블을 1단계로 초기화합니다.`);
    if (this.distribution.holdsSteps) {
      this.log("info", "🎯 [목표 달성] 분배 진행 중이라 단계 초기화는 분배 종료 후로 미룹니다.");
    } else if (system !== "paroli") {
      for (const table of this.tables.values()) {
        if (this.pendingBets(table.id).some((bet) => bet.origin === "auto")) table.resetAfterTarget = true;
        else table.step = 1;
      }
      this.session.carriedStep = 1;
    }
    this.session.startMemory.clear();
    this.session.startMemoryStep = 0;
    while (this.target <= profit) this.target += resetTargetProfit;
  }

  // Helpers --------------------------------------------------------------------------------------------------------

  #setStep(table: EngineTable, step: number): void {
    if (this.carriesStep) this.session.carriedStep = step;
    else table.step = step;
  }

  #leaveSlots(tableId: string): void {
    if (this.session.activeTableId === tableId) this.session.activeTableId = null;
    if (this.session.lockedTableId === tableId) this.#unlock();
  }

  #drain(): EngineOutput[] {
    const out = this.#out;
    this.#out = [];
    return out;
  }
}

function settlementPart(bet: Bet): string {
  const amount = formatAmount(Math.abs(bet.profit));
  if (bet.origin === "auto") {
    if (bet.outcome === "won") return `자동 적중(${plus(bet.profit)})`;
    if (bet.outcome === "lost") return `미적중(-${amount})`;
    return "무승부 (유지)";
  }
  const who = bet.origin === "manual" ? "수동" : "가상 AI 복사";
  if (bet.outcome === "won") return `${who} 적중(${plus(bet.profit)})`;
  if (bet.outcome === "lost") return `${who} 미적중`;
  return "무승부(원금반환)";
}

/** The marked block of the picture room: where it starts, how many rounds it spans and its first cell. */
export function pictureBlock(strategy: LiveStrategy): { start: number; span: number; firstCell: number } | null {
  const cells = strategy.pictureCells;
  const first = cells.findIndex(Boolean);
  if (first === -1) return null;
  const last = cells.findLastIndex(Boolean);
  const firstColumn = Math.floor(first / 6);
  const columns = Math.floor(last / 6) - firstColumn + 1;
  const firstCell = firstColumn * 6;
  const start = strategy.pictureStartRound > 0 ? strategy.pictureStartRound : firstCell + 1;
  return { start, span: columns * 6, firstCell };
}
