import { formatAmount } from "../format";
import { type LiveStrategy, rungAt } from "../strategy";
import type { EngineSession, EngineTable } from "./tableState";
import type { Bet, EngineOutput, Ledger, LogTone, TableStop } from "./types";

export interface DistributionBet {
  amount: number;
  step: number;
  label: string;
  kind: "group" | "cohort";
}

export interface DistributionGate {
  allow: boolean;
  bet?: DistributionBet;
  /** Only the table in turn may bet, as in the single room. */
  inTurnOnly?: boolean;
}

export interface Cycle {
  kind: "win" | "lose";
  amount: number;
  tables: string[];
}

type CohortType = "subgroup_sync" | "subgroup_async";
type MemberState = "recovering" | "recovered" | "lost";

interface Cohort {
  groupId: number;
  colorIndex: number;
  type: CohortType;
  launched: boolean;
  triggerName: string;
  members: string[];
  states: Map<string, MemberState>;
  nextBets: Map<string, number>;
  /** Asynchronous members climb on their own. */
  steps: Map<string, number>;
  totalLost: number;
  round: number;
}

export interface Badge {
  groupId: number;
  colorIndex: number;
  type: CohortType;
  status: string;
  allocated: number;
  step: number;
}

export const GROUP_COLORS = ["#3498db", "#e84393", "#e67e22", "#00b894", "#9b59b6", "#1abc9c", "#d35400"] as const;
const COHORT_SIZE = 9;
const STAKE_UNIT = 100;
const MIN_ASYNC_BET = 1_000;
/** A losing cycle, and a synchronous cohort's losses, are spread at 206 % so that the next round also profits. */
const RECOVERY_PERCENT = 206;

export const shareOf = (amount: number, tables: number): number =>
  tables > 0 ? Math.floor(amount / tables / STAKE_UNIT) * STAKE_UNIT : 0;

export function badgeText(badge: Badge): string {
  const kind = badge.type === "subgroup_async" ? "비동기" : "동기";
  const step = badge.step > 0 ? `${badge.step}단계` : "-단계";
  return `[${badge.groupId}조 ${kind}] ${step} (${badge.status}) | 할당: ${formatAmount(badge.allocated)}원`;
}

/** What a distribution reads of the engine that runs it, and how it speaks through it. */
export interface DistributionEngine {
  readonly strategy: LiveStrategy;
  readonly ledger: Ledger;
  readonly tables: Map<string, EngineTable>;
  readonly stops: Map<string, TableStop>;
  readonly session: EngineSession;
  readonly maxStep: number;
  readonly carriesStep: boolean;
  inScope(tableId: string): boolean;
  mayDecide(tableId: string): boolean;
  log(tone: LogTone, text: string, sub?: string, tableId?: string): void;
  emit(output: EngineOutput): void;
}

/** The distribution room: a table's loss at the trigger step is spread in small shares over other tables. */
export class Distribution {
  active = false;
  round = 0;
  total = 0;
  share = 0;
  targets: string[] = [];
  completed = new Set<string>();
  lost = 0;
  cohorts: Cohort[] = [];
  nextGroupId = 1;
  cycle: Cycle | null = null;
  readonly badges = new Map<string, Badge>();
  readonly #engine: DistributionEngine;

  constructor(engine: DistributionEngine) {
    this.#engine = engine;
  }

  get #strategy() {
    return this.#engine.strategy;
  }

  get #base(): number {
    return this.#strategy.ladder[0] ?? 0;
  }

  /** Steps are not reset for the profit target while any of this runs. */
  get holdsSteps(): boolean {
    return this.active || this.cohorts.some((cohort) => cohort.launched) || this.cycle !== null;
  }

  clear(): void {
    this.#endGroup();
    this.cohorts = [];
    this.badges.clear();
    this.cycle = null;
  }

  gate(table: EngineTable): DistributionGate {
    const strategy = this.#strategy;
    if (this.active) {
      if (!this.targets.includes(table.id) || this.completed.has(table.id)) return { allow: false };
      const step = Math.max(1, this.round);
      return { allow: true, bet: { amount: this.share, step, label: `분배 ${this.round}단계`, kind: "group" } };
    }
    const type = strategy.distributionType;
    if (type === "two_step") return { allow: this.cycle === null };
    if (type === "subgroup_sync" || type === "subgroup_async") return this.#cohortGate(table, type);
    const trigger = strategy.distributionTriggerStep;
    const step = this.#engine.carriesStep ? this.#engine.session.carriedStep : table.step;
    if (trigger > 0 && step >= trigger) {
      this.#engine.log("alert", `🚨 [대그룹 맞춤 가동] [${table.name}] 대상(${trigger}단계) 도달!`);
      this.startGroup(rungAt(strategy.ladder, trigger));
      return { allow: false };
    }
    return { allow: true, inTurnOnly: strategy.distributionBetMode === "single" };
  }

  /** The tables that may take decisions now, sorted: one hidden or stopped table must not hold up a group. */
  #eligible(): string[] {
    return [...this.#engine.tables.keys()].filter((id) => this.#engine.mayDecide(id)).sort();
  }

  startGroup(total: number, tables = this.#eligible()): void {
    const share = shareOf(total, tables.length);
    this.#resetSteps();
    if (tables.length === 0 || share <= this.#base) {
      this.#engine.log(
        "warn",
        `⚠️ [대그룹 편성 취소] 나누기 할당금(${formatAmount(share)}원)이 1단계 기본금 이하이므로 그룹을 묶지 않고 1단계로 복귀합니다.`,
      );
      this.#endGroup();
      return;
    }
    Object.assign(this, { active: true, round: 1, total, share, targets: tables, lost: 0 });
    this.completed.clear();
    const { session } = this.#engine;
    session.activeTableId = null;
    session.lockedTableId = null;
    session.holdWins = 0;
    session.holdLosses = 0;
    session.carriedStep = 1;
    this.#engine.log(
      "info",
      `🚀 [대그룹 분배 1단계] ${tables.length}개 방 뽑기. 나누기 분배액: ${formatAmount(share)}원.`,
    );
  }

  settle(table: EngineTable, bet: Bet): void {
    if (bet.distribution === "cohort") {
      this.#settleCohort(table, bet);
      return;
    }
    if (!this.active) return;
    this.completed.add(table.id);
    if (bet.outcome === "lost") this.lost += bet.amount;
    const part =
      bet.outcome === "won"
        ? `대그룹 적중 (+${formatAmount(bet.profit)})`
        : bet.outcome === "lost"
          ? `대그룹 미적중 (-${formatAmount(bet.amount)})`
          : "분배 무승부 (유지)";
    this.#engine.log("settle", `🧾 [${table.name}] [분배단계] ${part}`, undefined, table.id);
    this.#completeRound();
  }

  /** Ends the round once every target that may still bet has played it. */
  #completeRound(): void {
    const waiting = this.targets.filter((id) => !this.completed.has(id) && this.#engine.mayDecide(id));
    if (waiting.length > 0) return;
    if (this.lost === 0) {
      this.#engine.log("info", "🎉 [분배 해제 성공] 라운드 전원 적중 (미적중 금액 0원) 조건 만족! 과정 종료.");
      this.#finishGroup();
      return;
    }
    this.#engine.log("info", `📊 [분배 ${this.round}단계 종료] 미적중 베팅금 합계: ${formatAmount(this.lost)}원.`);
    const next = shareOf(this.lost, this.targets.length);
    if (next <= this.#base) {
      this.#engine.log(
        "info",
        `🎉 [분배 해제 성공] 다음 분배금액(${formatAmount(next)}원)이 1단계 기본금 이하 조건 만족! 과정 종료.`,
      );
      this.#finishGroup();
      return;
    }
    this.round += 1;
    this.total = this.lost;
    this.share = next;
    this.lost = 0;
    this.completed.clear();
    this.#engine.log("info", `🚀 [분배 ${this.round}단계 시작] 나누기 분배금액: ${formatAmount(next)}원.`);
  }

  #finishGroup(): void {
    this.#endGroup();
    this.#resetSteps();
  }

  #endGroup(): void {
    Object.assign(this, { active: false, round: 0, total: 0, share: 0, targets: [], lost: 0 });
    this.completed.clear();
  }

  #resetSteps(): void {
    for (const table of this.#engine.tables.values()) table.step = 1;
    this.#engine.session.carriedStep = 1;
  }

  // Cohorts --------------------------------------------------------------------------------------------------------

  #cohortOf(tableId: string): Cohort | undefined {
    return this.cohorts.find((cohort) => cohort.members.includes(tableId));
  }

  #cohortGate(table: EngineTable, type: CohortType): DistributionGate {
    const member = this.#cohortOf(table.id);
    if (member) {
      if (!member.launched || member.states.get(table.id) !== "recovering") return { allow: false };
      const step = type === "subgroup_async" ? (member.steps.get(table.id) ?? 1) : Math.max(1, member.round);
      this.#badge(member, table.id, type === "subgroup_async" ? "비동기 진행중" : "진행중", step);
      const amount = member.nextBets.get(table.id) ?? 0;
      return { allow: true, bet: { amount, step, label: `[${member.groupId}조] ${step}단계`, kind: "cohort" } };
    }
    const trigger = this.#strategy.distributionTriggerStep;
    if (trigger > 0 && table.step >= trigger) {
      this.#openCohort(table, type);
      return { allow: false };
    }
    const recruiting = this.cohorts.find((cohort) => !cohort.launched);
    if (recruiting && table.step === 1) {
      recruiting.members.push(table.id);
      recruiting.states.set(table.id, "recovering");
      const count = recruiting.members.length;
      this.#engine.log(
        "info",
        `👥 [${recruiting.groupId}조 합류] [${table.name}] 조건 부합으로 조원에 편입 대기 (${count}/${COHORT_SIZE})`,
      );
      for (const id of recruiting.members) this.#badge(recruiting, id, `모집중 (${count}/${COHORT_SIZE})`, 0);
      if (count >= COHORT_SIZE) this.#launch(recruiting);
      return { allow: false };
    }
    return { allow: true };
  }

  #openCohort(table: EngineTable, type: CohortType): void {
    const used = new Set(this.cohorts.map((cohort) => cohort.colorIndex));
    const colorIndex = GROUP_COLORS.findIndex((_, index) => !used.has(index));
    const cohort: Cohort = {
      groupId: this.nextGroupId,
      colorIndex: colorIndex === -1 ? 0 : colorIndex,
      type,
      launched: false,
      triggerName: table.name,
      members: [table.id],
      states: new Map([[table.id, "recovering"]]),
      nextBets: new Map(),
      steps: new Map(),
      totalLost: 0,
      round: 0,
    };
    this.nextGroupId += 1;
    this.cohorts.push(cohort);
    const trigger = this.#strategy.distributionTriggerStep;
    this.#engine.log(
      "alert",
      `📝 [${cohort.groupId}조 개설] [${table.name}] 대상(${trigger}단계) 도달! 9인 1조 모집 시작 (1/${COHORT_SIZE})`,
    );
    this.#badge(cohort, table.id, `모집중 (1/${COHORT_SIZE})`, 0);
  }

  #launch(cohort: Cohort): void {
    const strategy = this.#strategy;
    const pool = Math.min(rungAt(strategy.ladder, strategy.distributionTriggerStep), this.#engine.ledger.balance);
    const allocation = shareOf(pool, cohort.members.length);
    if (allocation <= this.#base) {
      this.#engine.log(
        "warn",
        `⚠️ [${cohort.groupId}조 편성 취소] 나누기 할당금(${formatAmount(allocation)}원)이 기본금 이하이므로 그룹을 해산하고 1단계로 복귀합니다.`,
      );
      this.#disband(cohort);
      return;
    }
    cohort.launched = true;
    cohort.round = 1;
    for (const id of cohort.members) {
      cohort.states.set(id, "recovering");
      cohort.nextBets.set(id, allocation);
      cohort.steps.set(id, 1);
      this.#badge(cohort, id, "탐색중", 1, allocation);
    }
    const kind = cohort.type === "subgroup_async" ? "소그룹 비동기" : "소그룹 맞춤";
    this.#engine.log(
      "alert",
      `🔥 [${cohort.groupId}조 시작] [${cohort.triggerName}] 주도 9개 방 성립! (${kind}) 각 ${formatAmount(allocation)}원 시작`,
    );
  }

  #disband(cohort: Cohort): void {
    for (const id of cohort.members) {
      this.badges.delete(id);
      const table = this.#engine.tables.get(id);
      if (table) table.step = 1;
    }
    this.cohorts = this.cohorts.filter((candidate) => candidate !== cohort);
  }

  #leave(cohort: Cohort, tableId: string): void {
    cohort.members = cohort.members.filter((id) => id !== tableId);
    cohort.states.delete(tableId);
    cohort.nextBets.delete(tableId);
    cohort.steps.delete(tableId);
    this.badges.delete(tableId);
    if (cohort.members.length === 0) this.cohorts = this.cohorts.filter((candidate) => candidate !== cohort);
  }

  #settleCohort(table: EngineTable, bet: Bet): void {
    const cohort = this.#cohortOf(table.id);
    if (!cohort || bet.outcome === "push") return;
    const tag = `🧾 [${table.name}] [${cohort.groupId}조]`;
    const won = bet.outcome === "won";
    if (cohort.type === "subgroup_async") {
      if (won) {
        this.#engine.log("settle", `${tag} 비동기 적중(+${formatAmount(bet.profit)}) → 그룹 탈퇴 및 1단계 복귀`);
        this.#leave(cohort, table.id);
        table.step = 1;
        return;
      }
      const next = Math.max(MIN_ASYNC_BET, (cohort.nextBets.get(table.id) ?? 0) * 2);
      const step = Math.min(this.#engine.maxStep, (cohort.steps.get(table.id) ?? 1) + 1);
      const trigger = this.#strategy.distributionTriggerStep;
      if (trigger > 0 && step >= trigger) {
        this.#engine.log("settle", `${tag} 비동기 대상 재도달! → 새로운 조의 모집 상태로 변환`);
        this.#leave(cohort, table.id);
        table.step = step;
        this.#openCohort(table, "subgroup_async");
        return;
      }
      cohort.nextBets.set(table.id, next);
      cohort.steps.set(table.id, step);
      this.#badge(cohort, table.id, "비동기 진행중", step, next);
      this.#engine.log("settle", `${tag} 비동기 미적중 (-${formatAmount(bet.amount)}) → ${step}단계 오르기`);
      return;
    }
    cohort.states.set(table.id, won ? "recovered" : "lost");
    if (!won) cohort.totalLost += bet.amount;
    this.#badge(cohort, table.id, won ? "적중(대기)" : "미적중(대기)", 0);
    this.#engine.log(
      "settle",
      won
        ? `${tag} 맞춤 적중(+${formatAmount(bet.profit)}) → 같은 방 대기`
        : `${tag} 맞춤 미적중 (-${formatAmount(bet.amount)}) → 같은 방 대기`,
    );
    if ([...cohort.states.values()].includes("recovering")) return;
    if (cohort.totalLost === 0) {
      this.#engine.log("info", `🎉 [${cohort.groupId}조 성공] 전원 생존/복구 완료! 소그룹이 해체됩니다.`);
      this.#disband(cohort);
      return;
    }
    const pool = Math.min(Math.floor((cohort.totalLost * RECOVERY_PERCENT) / 100), this.#engine.ledger.balance);
    const allocation = shareOf(pool, cohort.members.length);
    if (allocation <= this.#base) {
      this.#engine.log(
        "warn",
        `⚠️ [${cohort.groupId}조] 다음 할당금액(${formatAmount(allocation)}원)이 1단계 기본금 이하로 계산되어 조를 해제합니다.`,
      );
      this.#disband(cohort);
      return;
    }
    cohort.round += 1;
    cohort.totalLost = 0;
    for (const id of cohort.members) {
      cohort.states.set(id, "recovering");
      cohort.nextBets.set(id, allocation);
      this.#badge(cohort, id, "진행중", cohort.round, allocation);
    }
    this.#engine.log(
      "info",
      `🚀 [${cohort.groupId}조 ${cohort.round}단계 분배] 미적중 손실 재분배. 각 ${formatAmount(allocation)}원씩 준비 완료!`,
    );
  }

  #badge(cohort: Cohort, tableId: string, status: string, step: number, allocated?: number): void {
    this.badges.set(tableId, {
      groupId: cohort.groupId,
      colorIndex: cohort.colorIndex,
      type: cohort.type,
      status,
      allocated: allocated ?? cohort.nextBets.get(tableId) ?? 0,
      step,
    });
  }

  // The two-step cycle ---------------------------------------------------------------------------------------------

  /** Two-step rooms: once every target table stopped on its result, the operator decides what follows. */
  afterResult(): void {
    if (this.#strategy.roomMode !== "distribution" || this.#strategy.distributionType !== "two_step") return;
    if (this.active || this.cycle) return;
    const engine = this.#engine;
    const tables = [...engine.tables.keys()].filter(
      (id) => engine.inScope(id) && engine.stops.get(id)?.reason !== "excluded",
    );
    if (tables.length === 0 || !tables.every((id) => engine.stops.has(id))) return;
    const sum = tables.reduce((total, id) => total + (engine.stops.get(id)?.amount ?? 0), 0);
    this.cycle = { kind: sum >= 0 ? "win" : "lose", amount: Math.abs(sum), tables: tables.sort() };
    engine.log(
      "alert",
      sum >= 0
        ? `🎉 [1회차 묶음 완료] +${formatAmount(sum)}원 — 1단계 살펴보기 재시작 여부를 확인해 주세요.`
        : `🔥 [1회차 묶음 종료] 손실 ${formatAmount(-sum)}원 — 분배 시작 여부를 확인해 주세요.`,
    );
  }

  confirmCycle(): void {
    const cycle = this.cycle;
    if (!cycle) return;
    this.#releaseCycle(cycle);
    if (cycle.kind === "win") {
      this.#engine.log("info", "🎉 [한 회차 묶음 완료] 확인 승인 완료: 1단계 살펴보기를 재시작합니다.");
      return;
    }
    const total = Math.floor((cycle.amount * RECOVERY_PERCENT) / 100);
    this.#engine.log(
      "alert",
      `🔥 [한 회차 묶음 분배 발동] 확인 승인 완료: 총 손실 ${formatAmount(cycle.amount)}원 -> 같은 방 ${cycle.tables.length}개로 분배 시작!`,
    );
    this.startGroup(total, cycle.tables);
  }

  cancelCycle(): void {
    const cycle = this.cycle;
    if (!cycle) return;
    this.#releaseCycle(cycle);
    this.#engine.log("alert", "🛑 [진행 취소] 사용자가 다음 단계 진행을 취소하여 오토 베팅이 종료되었습니다.");
    this.#engine.emit({ type: "stop", cause: "cycle_cancelled" });
  }

  #releaseCycle(cycle: Cycle): void {
    this.cycle = null;
    for (const id of cycle.tables) this.#engine.stops.delete(id);
    this.#resetSteps();
  }
}
