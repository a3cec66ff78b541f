// The vendor balance as real play reads it: which readings to trust near the floor, the effective balance the floor
// is checked against, the age of the last reading, and the lost stakes the vendor's screen has not taken off yet.
import { BalanceTrust, balanceAge, money, refusalBanner, ScreenPendingEstimate } from "../../domain/real";
import type { RealState } from "./realState";
import type { RealGuard } from "./realTypes";

const COUNTED: ReadonlySet<string> = new Set(["sent", "relay_submitted", "acked", "ack_timeout", "unknown"]);
const RECENT_STAKE_MS = 180_000;
const SUSPECT_RECORD_MS = 300_000;
const SCREEN_EVERY_TICKS = 5;

export class RealBalance {
  readonly #state: RealState;
  readonly #guard: () => Pick<RealGuard, "reportToArming" | "checkLimits">;
  readonly #trust = new BalanceTrust();
  /** The balance and real profit at arming: later readings are compared with it plus the profit made since. */
  #reference: { balance: number; profit: number } | null = null;
  #effective: number | null = null;
  #suspectWarned = false;
  readonly #suspectRecordedAt = new Map<string, number>();
  #ageMarks = { stale: false, degraded: false };
  #ageTimer: ReturnType<typeof setInterval> | null = null;
  /** The records the screen-pending estimate reads: balances, sends, settlements, wins and hand bets. */
  readonly screen = new ScreenPendingEstimate();
  #screenTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(state: RealState, guard: () => Pick<RealGuard, "reportToArming" | "checkLimits">) {
    this.#state = state;
    this.#guard = guard;
  }

  /** The balance the floor is checked against: the trusted reading less what recent orders explain of it. */
  get effective(): number | null {
    return this.#effective;
  }

  /** An arming took hold: the balance now, with the profit carried, is the reference; the age ticks begin. */
  armed(): void {
    const state = this.#state;
    this.#reference =
      state.view.balance === null ? null : { balance: state.view.balance, profit: state.ledger.realProfit };
    this.#trust.reset();
    this.#startAgeTicks();
  }

  /** A balance reading of the vendor page: trusted at once unless it is a sudden zero or fall near the floor. */
  onBalance(amount: number, now = Date.now()): void {
    const state = this.#state;
    const { host } = state;
    const caps = state.view.caps;
    this.screen.balance(amount, now);
    this.screenSoon();
    this.#ageMarks = { stale: false, degraded: false };
    // The trust rule holds while armed and while a real run waits to arm again: a sudden zero read then must not
    // become the balance the next arming is given.
    if ((!state.view.armed && !host.realRunning()) || !caps) {
      this.#effective = null;
      state.set({ balance: amount, balanceReadAt: now, balanceAge: balanceAge(now, now) });
      return;
    }
    const profit = state.ledger.realProfit;
    const reference = this.#reference;
    const derived = reference ? reference.balance + (profit - reference.profit) : null;
    const recentStake = state.ledger.orders
      .filter((order) => !order.cancel && COUNTED.has(order.state) && now - order.at <= RECENT_STAKE_MS)
      .reduce((sum, order) => sum + Math.max(0, order.amount), 0);
    const judgement = this.#trust.judge(
      { amount, profit, at: now },
      {
        floor: caps.balanceFloor,
        previous: state.view.balance,
        derived,
        recentStake,
        acceptedStake: state.ledger.ackedTotal,
        link: host.vendorLink?.() ?? null,
      },
    );
    state.set({ balanceReadAt: now, balanceAge: balanceAge(now, now) });
    if (!judgement.trusted) {
      if (!this.#suspectWarned) {
        this.#suspectWarned = true;
        host.log(
          "warn",
          `⚠️ [잔액 확인 중] 화면 잔액이 ${money(amount)}으로 읽혔습니다. 다시 확인될 때까지 잔액 하한에 쓰지 않습니다.`,
        );
      }
      const condition = `${judgement.suspect}|${host.vendorLink?.() ?? "none"}`;
      const last = this.#suspectRecordedAt.get(condition);
      if (last === undefined || now - last >= SUSPECT_RECORD_MS) {
        this.#suspectRecordedAt.set(condition, now);
        host.record("balance_read_suspect", {
          amount,
          kind: judgement.suspect,
          derived,
          floor: caps.balanceFloor,
        });
      }
      void this.#guard().reportToArming({}, null);
      return;
    }
    this.#suspectWarned = false;
    this.#effective = judgement.effective;
    if (derived !== null && amount - derived > caps.perBet)
      host.record("balance_lag", { observed: amount, derived, gap: amount - derived });
    state.set({ balance: amount });
    this.#guard().checkLimits();
    void this.#guard().reportToArming({});
  }

  /** Every second while armed: the balance's age, the screen estimate every fifth, and the blocked-orders mark. */
  #startAgeTicks(): void {
    if (this.#ageTimer) return;
    let tick = 0;
    this.#ageTimer = setInterval(() => {
      this.#tickAge(Date.now());
      tick += 1;
      if (tick % SCREEN_EVERY_TICKS === 0) this.#estimateScreen();
      const blocked = refusalBanner(this.#state.refusals, Date.now());
      if (blocked !== this.#state.view.ordersBlocked) this.#state.set({ ordersBlocked: blocked });
    }, 1_000);
  }

  stopAgeTicks(): void {
    if (this.#ageTimer) clearInterval(this.#ageTimer);
    this.#ageTimer = null;
  }

  /** The screen-pending estimate, worked out again a second after the records it reads changed. */
  screenSoon(): void {
    if (this.#screenTimer) return;
    this.#screenTimer = setTimeout(() => {
      this.#screenTimer = null;
      this.#estimateScreen();
    }, 1_000);
  }

  #estimateScreen(): void {
    const next = this.screen.estimate(Date.now());
    const shown = this.#state.view.screenPending;
    if (next.count !== shown.count || next.amount !== shown.amount || next.since !== shown.since)
      this.#state.set({ screenPending: next });
  }

  /** The balance's age, warned once when stale and once when degraded while armed. */
  #tickAge(now: number): void {
    const state = this.#state;
    const age = balanceAge(state.view.balanceReadAt, now);
    state.set({ balanceAge: age });
    if (!age || !state.view.armed) return;
    if (age.level === "stale" && !this.#ageMarks.stale) {
      this.#ageMarks.stale = true;
      state.host.log(
        "warn",
        `⚠️ [잔액 판독 지연] 실제 보유잔액이 ${age.text} 값입니다. 방어벽이 보는 잔액도 같은 값입니다.`,
      );
    } else if (age.level === "degraded" && !this.#ageMarks.degraded) {
      this.#ageMarks.degraded = true;
      state.host.log(
        "alert",
        `🛑 [잔액 판독 중단] 실제 보유잔액이 ${age.text} 값입니다. 한 판 최대 금액 한도를 잔액에서 뽑지 않고 1회 상한의 3배로 잡습니다.`,
      );
    }
  }
}
