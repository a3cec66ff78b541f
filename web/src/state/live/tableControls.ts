import type { ApiError } from "../../client/errors";
import type { NativeClient } from "../../client/nativeClient";
import { SIDE_LABELS, type Side } from "../../domain/baccarat";
import type { TableState } from "../../domain/feed";
import { formatAmount } from "../../domain/format";
import type { Bet, LocalEngine, TableStop } from "../../domain/live";
import { FEED_RUN_LOCKED_TEXT } from "../../domain/real/review";
import { isRouletteTable } from "../../domain/roulette";
import { usageTrail } from "../../domain/usageTrail";
import { followPace } from "../ai/liveLinks";
import type { LiveState, StartResult } from "./liveState";
import type { LogLine } from "./logs";
import { betFrom, tableStateFrom } from "./serverReply";

const CLOSE_LOCK_S = 3;
/** How long an exclusion waits for the server to know its table. */
const EXCLUDE_WAIT_MS = 20_000;
const EXCLUDE_CHECK_MS = 500;

const randomHex = (bytes: number) =>
  Array.from(crypto.getRandomValues(new Uint8Array(bytes)), (byte) => byte.toString(16).padStart(2, "0")).join("");

/** What the controls need of the live controller. */
export interface ControlsHost {
  state(): LiveState;
  set(patch: Partial<LiveState>): void;
  log(tone: LogLine["tone"], text: string, sub?: string | null, tableId?: string | null): void;
  table(tableId: string): TableState | undefined;
  engine(): LocalEngine | null;
  /** The run is recorded on the server, which takes every control. */
  serverRun(): boolean;
  /** Shows what the local engine did. */
  applyEngine(): void;
  /** Sends a table's queued bets-open first, so that the server knows the round a bet is for. */
  flushBetsOpen(tableId: string): Promise<void>;
  client(): NativeClient | null;
  /** The server took events of this table, so it knows it. */
  serverKnows(tableId: string): boolean;
  /** A cancelled bet whose real order went out is cancelled on the vendor's table too. */
  cancelReal?(bet: Bet): void;
  /** The bet's real order went out ("sent") and is no cancel. */
  realOrderSent?(betId: string): boolean;
  /** Real play is armed: an accepted manual bet also goes out as a real order. */
  realArmed?(): boolean;
  /** A real order of the table and round on the other side holds (not a cancel, not failed or cancelled). */
  realOppositeSide?(tableId: string, roundId: string, side: Side): boolean;
  /** The manual bet goes the real-order way, under the arming. */
  placeReal?(bet: Bet): void;
  /** The server no longer takes new orders of this run until its feed is read again. */
  feedHeld?(): void;
}

/** The operator's own bets and the controls of single tables, on a local run or through the server. */
export class TableControls {
  readonly #host: ControlsHost;
  /** Exclusions waiting for the server to know their table, with when they give up. */
  readonly #waitingExclusions = new Map<string, number>();
  #exclusionTimer: ReturnType<typeof setInterval> | null = null;

  constructor(host: ControlsHost) {
    this.#host = host;
  }

  /** A manual bet on the table's open round; with `roundId`, only on that round (the one the press was meant for). */
  async placeManualBet(tableId: string, side: Side, roundId?: string): Promise<StartResult> {
    const table = this.#host.table(tableId);
    const amount = this.#host.state().chip;
    const refuse = (reason: string) => {
      this.#host.log("warn", reason);
      return { ok: false as const, reason };
    };
    if (this.#host.state().run !== "running")
      return refuse("⚠️ 먼저 베팅 모드(가상베팅)를 시작하셔야 수동 베팅이 가능합니다.");
    if (!table?.roundId) return refuse("⚠️ 열린 회차가 없습니다.");
    if (roundId !== undefined && table.roundId !== roundId)
      return refuse(`⚠️ [${table.name}] 누른 회차의 베팅이 마감되어 다음 회차에는 걸지 않았습니다.`);
    const left = table.phase === "betting" && table.betsCloseAt !== null ? (table.betsCloseAt - Date.now()) / 1_000 : 0;
    if (left < CLOSE_LOCK_S) return refuse(`⚠️ [${table.name}] 베팅 시간이 마감되었습니다. (마감 3초 전부터 잠김)`);
    if (this.#host.state().tableStates[tableId]?.stop) {
      return refuse(
        `⚠️ [${table.name}] 해당 테이블은 목표 달성/손절 옵션에 의해 중지된 상태입니다. 재시작 후 베팅해주세요.`,
      );
    }
    const sameRound = this.#host
      .state()
      .bets.filter((bet) => bet.tableId === tableId && bet.roundId === table.roundId && bet.outcome === "pending");
    const realRun = this.#host.state().runMode === "real";
    const opposite = realRun
      ? this.#host.realOppositeSide?.(tableId, table.roundId, side) === true
      : sameRound.some((bet) => bet.side !== side);
    if (opposite) return refuse(`⚠️ [${table.name}] 양쪽(플레이어/뱅커)에 모두 베팅할 수 없습니다.`);
    if (!realRun && amount > this.#host.state().ledger.balance)
      return refuse(`⚠️ 잔액이 부족합니다. (현재: ${formatAmount(this.#host.state().ledger.balance)}원)`);
    // A roulette table is played on this page only: the server takes no bet of it, and a run that the server keeps
    // has no engine here to book and settle one.
    if (this.#host.serverRun() && isRouletteTable(table))
      return refuse(`⚠️ [${table.name}] 룰렛 테이블은 서버 기록 실행에서 수동 베팅을 받지 않습니다.`);
    const armed = this.#host.realArmed?.() === true ? "yes" : "no";
    usageTrail.record("manual_bet", `side=${side} amount=${amount} roundId=${table.roundId} armed=${armed}`);
    const open = { tableId, name: table.name, roundId: table.roundId, at: Date.now() };
    if (!this.#host.serverRun()) {
      this.#host.engine()?.placeManual(open, side, amount);
      this.#host.applyEngine();
      return { ok: true };
    }
    return this.#placeServerBet(open, side, amount);
  }

  async #placeServerBet(
    open: { tableId: string; name: string; roundId: string; at: number },
    side: Side,
    amount: number,
  ) {
    const client = this.#host.client();
    const sessionId = this.#host.state().sessionId;
    if (!client || !sessionId) return { ok: false as const, reason: "베팅하지 못했습니다." };
    await this.#host.flushBetsOpen(open.tableId);
    const digits = randomHex(8);
    const provisional: Bet = {
      id: `local-${digits}`,
      tableId: open.tableId,
      roundId: open.roundId,
      side,
      amount,
      origin: "manual",
      placedAt: open.at,
      step: 1,
      system: this.#host.state().strategy.system,
      matched: "직접 선택",
      outcome: "pending",
      profit: 0,
      settledAt: null,
    };
    const before = this.#host.state().ledger;
    this.#host.set({
      bets: [...this.#host.state().bets, provisional],
      ledger: {
        ...before,
        balance: before.balance - amount,
        pending: before.pending + amount,
        totalStaked: before.totalStaked + amount,
      },
    });
    this.#host.log(
      "bet",
      `🔥 [${open.name}] 수동 베팅`,
      `↳ ${SIDE_LABELS[side]} | ${formatAmount(amount)} | 직접 선택`,
      open.tableId,
    );
    try {
      const placed = (await client.liveBet(sessionId, {
        tableId: open.tableId,
        roundId: open.roundId,
        side,
        amount,
        clientBetId: digits,
      })) as Record<string, unknown>;
      const bet = betFrom({ ...placed, origin: "manual" }, this.#host.state().strategy);
      const others = this.#host.state().bets.filter((known) => known.id !== provisional.id);
      this.#host.set({ bets: bet && !others.some((known) => known.id === bet.id) ? [...others, bet] : others });
      if (bet && this.#host.realArmed?.()) this.#host.placeReal?.(bet);
      return { ok: true as const };
    } catch (failure) {
      const error = failure as ApiError;
      this.#host.set({ bets: this.#host.state().bets.filter((known) => known.id !== provisional.id), ledger: before });
      const texts: Record<string, string> = {
        bets_locked: "마감 3초 전에는 베팅할 수 없습니다.",
        opposite_side: "같은 회차에 플레이어와 뱅커 양쪽에 베팅할 수 없습니다.",
        insufficient_balance: "가상 잔액이 부족합니다.",
        round_not_found: "열린 회차가 없습니다.",
      };
      if (error.code === "feed_resync_required") {
        this.#host.feedHeld?.();
        this.#host.log("warn", FEED_RUN_LOCKED_TEXT);
        return { ok: false as const, reason: FEED_RUN_LOCKED_TEXT };
      }
      const armed = this.#host.realArmed?.() === true ? "yes" : "no";
      usageTrail.record(
        "manual_bet_refused",
        `code=${error.code} side=${side} amount=${amount} roundId=${open.roundId} armed=${armed}`,
      );
      const reason = texts[error.code] ?? (error.message || "베팅하지 못했습니다.");
      this.#host.log("warn", reason);
      return { ok: false as const, reason };
    }
  }

  async cancelLastManual(): Promise<void> {
    if (this.#host.state().run !== "running") {
      this.#host.log("warn", "⚠️ 먼저 베팅 모드를 시작하셔야 취소가 가능합니다.");
      return;
    }
    const real = this.#host.state().runMode === "real";
    // In a real run only a bet whose order went out to the vendor can be taken back there.
    const bet = this.#host
      .state()
      .bets.findLast(
        (candidate) =>
          candidate.origin === "manual" &&
          candidate.outcome === "pending" &&
          (!real || this.#host.realOrderSent?.(candidate.id) === true),
      );
    if (!bet) {
      this.#host.log("warn", real ? "취소할 수동 실주문이 없습니다." : "취소할 수동 베팅이 없습니다.");
      return;
    }
    const table = this.#host.table(bet.tableId);
    const name = table?.name ?? bet.tableId;
    if (table?.phase !== "betting" || table.roundId !== bet.roundId) {
      this.#host.log("warn", `⚠️ [${name}] 이미 베팅이 종료되어 취소할 수 없습니다.`);
      return;
    }
    if ((table.betsCloseAt ?? 0) - Date.now() < CLOSE_LOCK_S * 1_000) {
      this.#host.log("warn", `⚠️ [${name}] 베팅 마감 시간이 임박하여 취소가 차단되었습니다. (3초 이상 필요)`);
      return;
    }
    if (!(await this.#cancelBet(bet))) {
      this.#host.log("warn", "서버가 취소를 거절했습니다. 이미 마감되었을 수 있습니다.");
      return;
    }
    this.#host.log(
      "info",
      real
        ? `↩️ [수동 취소] [${name}] 취소 요청`
        : `↩️ [수동 취소] [${name}] 취소 완료 (+${formatAmount(bet.amount)}원 복구)`,
    );
  }

  /** Cancels every pending bet of a shown table that still takes bets with three seconds or more to go. */
  async cancelAll(shown: (tableId: string) => boolean): Promise<number> {
    const now = Date.now();
    const open = this.#host.state().bets.filter((bet) => {
      const table = this.#host.table(bet.tableId);
      return (
        bet.outcome === "pending" &&
        shown(bet.tableId) &&
        table?.phase === "betting" &&
        table.roundId === bet.roundId &&
        (table.betsCloseAt ?? 0) - now >= CLOSE_LOCK_S * 1_000
      );
    });
    let cancelled = 0;
    for (const bet of open) if (await this.#cancelBet(bet)) cancelled += 1;
    this.#host.log("info", `마감 전 베팅 ${cancelled}건을 취소했습니다.`);
    return cancelled;
  }

  /** A server bet is cancelled by the server, which may refuse; any other bet here, its stake back. */
  async #cancelBet(bet: Bet): Promise<boolean> {
    if (this.#host.serverRun() && !bet.id.startsWith("local-")) {
      const client = this.#host.client();
      const sessionId = this.#host.state().sessionId;
      try {
        if (client && sessionId) await client.liveCancelBet(sessionId, bet.id);
      } catch {
        return false;
      }
      this.#host.cancelReal?.(bet);
      const before = this.#host.state().ledger;
      this.#host.set({
        bets: this.#host
          .state()
          .bets.map((known) => (known.id === bet.id ? { ...known, outcome: "cancelled" } : known)),
        ledger: {
          ...before,
          balance: before.balance + bet.amount,
          pending: before.pending - bet.amount,
          totalStaked: before.totalStaked - bet.amount,
        },
      });
      return true;
    }
    this.#host.engine()?.cancelBet(bet.id, Date.now());
    this.#host.applyEngine();
    return true;
  }

  async setTableStep(tableId: string, delta: 1 | -1): Promise<void> {
    if (!this.#host.serverRun()) {
      this.#host.engine()?.setTableStep(tableId, delta);
      this.#host.applyEngine();
      return;
    }
    const current = this.#host.state().tableStates[tableId]?.step ?? 1;
    const ladder = (this.#host.state().runStrategy ?? this.#host.state().strategy).ladder;
    const step = Math.min(Math.max(1, ladder.length), Math.max(1, current + delta));
    await this.#tableCall(tableId, (client, id) => client.liveTableStep(id, tableId, step), "단계 조작을");
  }

  async resetTableStep(tableId: string): Promise<void> {
    if (!this.#host.serverRun()) {
      this.#host.engine()?.resetTableStep(tableId);
      this.#host.applyEngine();
      return;
    }
    await this.#tableCall(tableId, (client, id) => client.liveTableStep(id, tableId, 1), "단계 조작을");
  }

  excludeTable = (tableId: string): Promise<void> => this.stopTable(tableId, "excluded");

  /** Stops one table for the run; on the server it is left out once the server knows the table. */
  async stopTable(tableId: string, reason: "win" | "lose" | "excluded", amount = 0): Promise<void> {
    if (!this.#host.serverRun()) {
      this.#host.engine()?.stopTable(tableId, reason, Date.now(), amount);
      this.#host.applyEngine();
      return;
    }
    const name = this.#name(tableId);
    this.#mark(tableId, { reason, amount, at: Date.now() });
    if (reason === "excluded") this.#host.log("warn", `🚫 [${name}] 제외되었습니다.`, null, tableId);
    if (this.#host.serverKnows(tableId)) {
      await this.#sendExclusion(tableId, false);
      return;
    }
    this.#host.log(
      "info",
      `⏳ [${name}] 서버가 아직 이 테이블을 모릅니다 — 확인되는 대로 빼기를 보냅니다. (그때까지 서버 판단은 계속됩니다)`,
      null,
      tableId,
    );
    this.#waitingExclusions.set(tableId, Date.now() + EXCLUDE_WAIT_MS);
    this.#exclusionTimer ??= setInterval(() => this.#checkExclusions(), EXCLUDE_CHECK_MS);
  }

  #checkExclusions(): void {
    const now = Date.now();
    for (const [tableId, deadline] of this.#waitingExclusions) {
      if (!this.#host.serverRun()) {
        this.#waitingExclusions.delete(tableId);
      } else if (this.#host.serverKnows(tableId)) {
        this.#waitingExclusions.delete(tableId);
        void this.#sendExclusion(tableId, true);
      } else if (now >= deadline) {
        this.#waitingExclusions.delete(tableId);
        this.#mark(tableId, null);
        this.#host.log(
          "warn",
          `[${this.#name(tableId)}] 서버가 이 테이블을 20초 동안 알지 못해 빼기를 반영하지 못했습니다. 회차가 열린 뒤 다시 눌러 주십시오.`,
          null,
          tableId,
        );
      }
    }
    if (this.#waitingExclusions.size === 0 && this.#exclusionTimer) {
      clearInterval(this.#exclusionTimer);
      this.#exclusionTimer = null;
    }
  }

  async #sendExclusion(tableId: string, waited: boolean): Promise<void> {
    const client = this.#host.client();
    const sessionId = this.#host.state().sessionId;
    if (!client || !sessionId) return;
    const name = this.#name(tableId);
    try {
      const figures = (await client.liveTableExclude(sessionId, tableId)) as Record<string, unknown>;
      if (sessionId !== this.#host.state().sessionId) return;
      if (typeof figures?.tableId === "string") {
        const next = tableStateFrom(figures, Date.now());
        const mark = this.#host.state().tableStates[tableId]?.stop ?? null;
        this.#host.set({
          tableStates: { ...this.#host.state().tableStates, [tableId]: { ...next, stop: next.stop ?? mark } },
        });
      }
      if (waited) this.#host.log("info", `🚫 [${name}] 빼기를 서버에 반영했습니다.`, null, tableId);
    } catch (failure) {
      if (sessionId !== this.#host.state().sessionId) return;
      this.#mark(tableId, null);
      this.#host.log(
        "warn",
        `[${name}] 서버에 빼기를 반영하지 못했습니다. (${(failure as ApiError).code})`,
        null,
        tableId,
      );
    }
  }

  #mark(tableId: string, stop: TableStop | null): void {
    const states = this.#host.state().tableStates;
    const known = states[tableId] ?? { step: 1, waitRounds: 0, stop: null };
    this.#host.set({ tableStates: { ...states, [tableId]: { ...known, stop } } });
  }

  #name(tableId: string): string {
    return this.#host.table(tableId)?.name ?? tableId;
  }

  async restartTable(tableId: string): Promise<void> {
    if (!this.#host.serverRun()) {
      this.#host.engine()?.restartTable(tableId);
      this.#host.applyEngine();
      return;
    }
    await this.#tableCall(tableId, (client, id) => client.liveTableRestart(id, tableId), "재시작을");
  }

  resetSteps(): void {
    void this.#resetFollows();
    if (!this.#host.serverRun()) {
      this.#host.engine()?.resetSteps();
      this.#host.applyEngine();
      return;
    }
    const { tableStates, bets, runStrategy, strategy } = this.#host.state();
    const paroli = (runStrategy ?? strategy).system === "paroli";
    for (const [tableId, state] of Object.entries(tableStates)) {
      if (state.stop) {
        void this.restartTable(tableId);
        continue;
      }
      // A table whose automatic bet waits is left to the server until that round ends.
      const betting = bets.some((bet) => bet.tableId === tableId && bet.origin === "auto" && bet.outcome === "pending");
      if (paroli || betting || (state.step === 1 && state.waitRounds === 0)) continue;
      void this.resetTableStep(tableId);
    }
    this.#host.log(
      "info",
      "🔄 [수동 전체 초기화] 진행 중인 회차가 끝나면 파롤리를 제외한 모든 테이블이 처음(1단계)으로 돌아갑니다.",
    );
  }

  /** The AIs followed go back to their first step with the tables. */
  async #resetFollows(): Promise<void> {
    const client = this.#host.client();
    if (!client) return;
    let followed = followPace.getState().paces.map((pace) => pace.aiId);
    if (followed.length === 0) {
      try {
        const reply = (await client.aiFollows()) as { follows?: unknown } | null;
        const records = Array.isArray(reply?.follows) ? (reply.follows as { aiId?: unknown; active?: unknown }[]) : [];
        followed = records.flatMap((record) =>
          typeof record?.aiId === "string" && record.active !== false ? [record.aiId] : [],
        );
      } catch {
        return;
      }
    }
    if (followed.length === 0) return;
    const results = await Promise.allSettled(
      followed.map((aiId) => client.call("ai.followUpdate", { aiId, body: { resetSteps: true } })),
    );
    const failed = results.find((result) => result.status === "rejected");
    if (failed) {
      const code = ((failed as PromiseRejectedResult).reason as ApiError | undefined)?.code ?? "unknown";
      this.#host.log("warn", `AI 따라가기 단계를 서버에서 초기화하지 못했습니다. (${code})`);
      return;
    }
    this.#host.log(
      "info",
      `🔄 [수동 전체 초기화] AI 따라가기 ${followed.length}개도 1단계부터 — «AI 그대로» 는 AI 가 1단계로 돌아올 때까지 1단계 금액으로 겁니다.`,
    );
  }

  async #tableCall(
    tableId: string,
    call: (client: NativeClient, sessionId: string) => Promise<unknown>,
    what: string,
  ): Promise<void> {
    const client = this.#host.client();
    const sessionId = this.#host.state().sessionId;
    if (!client || !sessionId) return;
    try {
      const figures = (await call(client, sessionId)) as Record<string, unknown>;
      if (typeof figures?.tableId === "string") {
        this.#host.set({
          tableStates: { ...this.#host.state().tableStates, [tableId]: tableStateFrom(figures, Date.now()) },
        });
      }
    } catch (failure) {
      this.#host.log("warn", `서버에 ${what} 반영하지 못했습니다. (${(failure as ApiError).code})`);
    }
  }
}
