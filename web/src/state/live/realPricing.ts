// From a placed bet to the order that may go out: the tables real play leaves alone, the order's id, its amount held
// to the per-bet and per-run limits, and the table count of the round.
import type { TableState } from "../../domain/feed";
import { clampToCap, clampToSession, money, type RealCaps, type RealOrder } from "../../domain/real";
import { isRouletteTable } from "../../domain/roulette";
import { RECENT_MS, type RealState } from "./realState";
import type { PlacedBet } from "./realTypes";
import { excludedByName } from "./scope";

const ROULETTE_RECORD_MS = 600_000;
const MAX_CAP_NOTES = 400;

/** The order id of a bet: its id with other characters turned into "-", cut to 64, else a time-based one. */
export function orderIdOf(betId: string, prefix = ""): string {
  const id = `${prefix}${betId}`.replace(/[^A-Za-z0-9_-]/g, "-").slice(0, 64);
  return /^[A-Za-z0-9_-]{1,64}$/.test(id) ? id : `o-${Date.now().toString(36)}`;
}

/** An order priced for its bet, and the limit that left nothing of it. */
export interface PricedOrder {
  order: RealOrder;
  refusal: "live_cap_per_bet" | "live_cap_per_session" | null;
}

export class RealPricing {
  readonly #state: RealState;
  readonly #excludedLogged = new Set<string>();
  readonly #rouletteAt = new Map<string, number>();
  /** The tables and rounds whose full table count was already logged ("table|round"). */
  readonly #capNoted = new Set<string>();
  /** The amounts of the orders between their entry in the list and their send or refusal. */
  readonly #onTheWay = new Map<string, number>();

  constructor(state: RealState) {
    this.#state = state;
  }

  /** Whether the table takes real orders: no roulette table does, nor one of the vendor's surcharged tables. */
  admits(bet: PlacedBet, table: TableState | undefined, now: number): boolean {
    const { host } = this.#state;
    // A roulette table is known by its game type, its id or its name: none of them takes a real order.
    if (isRouletteTable({ id: bet.tableId, name: table?.name, gameType: table?.gameType })) {
      const last = this.#rouletteAt.get(bet.tableId);
      if (last === undefined || now - last >= ROULETTE_RECORD_MS) {
        this.#rouletteAt.set(bet.tableId, now);
        host.record("order_not_sent", { why: "roulette_virtual_only" }, bet.tableId);
      }
      return false;
    }
    if (excludedByName(bet.tableId, table?.name ?? null)) {
      if (!this.#excludedLogged.has(bet.tableId)) {
        this.#excludedLogged.add(bet.tableId);
        host.log(
          "info",
          `⏭ [${table?.name ?? bet.tableId}] 이 테이블은 실주문에서 뺍니다(업체 부가 베팅 20% 자동 부과).`,
          undefined,
          bet.tableId,
        );
        host.record("order_not_sent", { why: "builtin_excluded" }, bet.tableId);
      }
      return false;
    }
    return true;
  }

  /**
   * The limits in their order: one order's cap, then the run's total (with the orders still on their way, so that
   * the bets of one server reply share what is left), then the tables of the round. Null when the table count is
   * full and the round is skipped; otherwise the order in state "intent", clamped where it had to be.
   */
  price(
    bet: PlacedBet,
    orderId: string,
    caps: RealCaps,
    table: TableState | undefined,
    now0: number,
  ): PricedOrder | null {
    const state = this.#state;
    const { host, ledger } = state;
    const tableName = table?.name ?? bet.tableId;
    const clamped = clampToCap(bet.amount, caps.perBet);
    const amount = clampToSession(clamped.amount, caps.perSession, ledger.sessionTotal + this.#onTheWayTotal());
    if (amount > 0 && state.binding && caps.maxTables > 0 && bet.origin !== "manual" && bet.origin !== "keepalive") {
      const busy = this.#busyTables(bet.tableId, now0);
      if (busy.length >= caps.maxTables) {
        ledger.skipCount += 1;
        const note = `동시 테이블 ${caps.maxTables}개가 차서 이번 판은 쉽니다`;
        state.set({ lastCapNote: note });
        const key = `${bet.tableId}|${bet.roundId}`;
        if (!this.#capNoted.has(key)) {
          this.#capNoted.add(key);
          if (this.#capNoted.size > MAX_CAP_NOTES) this.#capNoted.clear();
          host.log("info", `⏭ ${note}`, undefined, bet.tableId);
          host.record(
            "order_cap_tables",
            { roundId: bet.roundId, busy, maxTables: caps.maxTables, step: bet.step },
            bet.tableId,
          );
        }
        state.publish();
        return null;
      }
    }
    const now = Date.now();
    const closesAt = table?.roundId === bet.roundId ? table.betsCloseAt : null;
    const order: RealOrder = {
      orderId,
      tableId: bet.tableId,
      tableName,
      roundId: bet.roundId,
      side: bet.side,
      amount,
      cancel: false,
      state: "intent",
      origin: bet.origin,
      at: now,
      secondsLeft: closesAt === null ? null : Math.round((closesAt - now) / 1_000),
      ...(table && { phase: table.phase }),
      step: bet.step,
      ...(clamped.clampedFrom !== null && { clampedFrom: clamped.clampedFrom }),
    };
    if (clamped.clampedFrom !== null) {
      ledger.clampedCount += 1;
      host.log(
        "warn",
        `⚠️ [상한 축소] [${tableName}] 판단 ${money(clamped.clampedFrom)} → 실주문 ${money(amount)} (한 번에 최대 ${money(caps.perBet)}). 가상 기록은 ${money(clamped.clampedFrom)}으로 계속 굴러갑니다.`,
      );
      host.record(
        "order_clamped",
        { decided: clamped.clampedFrom, sent: amount, perBet: caps.perBet, step: bet.step, origin: bet.origin },
        bet.tableId,
      );
    }
    const refusal = amount > 0 ? null : clamped.amount === 0 ? "live_cap_per_bet" : "live_cap_per_session";
    return { order, refusal };
  }

  /** The order holds its share of the run's total until it is sent or refused. */
  async onTheWay(orderId: string, amount: number, send: () => Promise<void>): Promise<void> {
    this.#onTheWay.set(orderId, amount);
    try {
      await send();
    } finally {
      this.#onTheWay.delete(orderId);
    }
  }

  /** What the orders recorded but not yet sent or refused hold of the run's total. */
  #onTheWayTotal(): number {
    let total = 0;
    for (const amount of this.#onTheWay.values()) total += amount;
    return total;
  }

  /**
   * The other tables with an order in their current round (not a cancel, not refused), and the tables of the
   * previous arming's orders whose current round is the remembered one.
   */
  #busyTables(tableId: string, now: number): string[] {
    const { host, ledger, recent } = this.#state;
    const busy = new Set<string>();
    const current = (id: string) => host.table(id)?.roundId ?? null;
    for (const order of ledger.orders) {
      if (order.tableId === tableId || order.cancel || order.restored) continue;
      if (["rejected", "failed", "cancelled"].includes(order.state)) continue;
      if (order.roundId !== null && order.roundId === current(order.tableId)) busy.add(order.tableId);
    }
    for (const order of recent) {
      if (order.tableId === tableId || now - order.at > RECENT_MS) continue;
      if (order.roundId !== null && order.roundId === current(order.tableId)) busy.add(order.tableId);
    }
    return [...busy];
  }
}
