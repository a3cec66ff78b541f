// The site session kept alive while real play is armed, and the rest after the server stopped a real run at its
// profit cap: armed again at once with the same limits, but only keep-alive bets until the rest is over.
import type { TableState } from "../../domain/feed";
import {
  isSessionExpiry,
  KEEPALIVE_PAUSE_REFUSALS,
  KEEPALIVE_RETRY_MS,
  KEEPALIVE_SESSION_EXPIRY_PAUSE_MS,
  keepAliveBetId,
  keepAliveDue,
  keepAliveInFlight,
  keepAliveSettings,
  money,
  pickKeepAliveTable,
  type RealCaps,
  type RealOrder,
  restText,
} from "../../domain/real";
import type { ArmResult, PlacedBet } from "./realTypes";

const TICK_MS = 1_000;
const CAP_REARM_DELAY_MS = 30_000;
const CAP_RETRY_MS = 60_000;
const CAP_RETRIES = 60;
const CHECK_AFTER_MS = 300_000;

export interface KeepAliveHost {
  armed(): boolean;
  armedAt(): number | null;
  orders(): readonly RealOrder[];
  canOrder(): boolean;
  /** A running run recorded on the server, and its id. */
  serverRun(): string | null;
  vendorDown(): boolean;
  /** A quiet period of the vendor's site: no keep-alive then. */
  quiet?(): boolean;
  /** The run's keep-alive settings as the server sent them. */
  settings(): unknown;
  tables(): TableState[];
  excludedByName(table: TableState): boolean;
  placeBet(bet: PlacedBet): Promise<void>;
  arm(caps: RealCaps): Promise<ArmResult>;
  /** The vendor's game as it stands: seconds since the last table event, no socket open, the site login lost. */
  gameFacts(): { lastGameS: number | null; noSocket: boolean; loginLost: boolean };
  log(tone: "info" | "warn" | "alert" | "system", text: string): void;
  record(kind: string, data: Record<string, unknown>): void;
}

export class KeepAlive {
  readonly #host: KeepAliveHost;
  #timer: ReturnType<typeof setInterval> | null = null;
  #lastAcceptedAt: number | null = null;
  #nextAttemptAt = 0;
  #refusals = { armedAt: -1, avoid: new Set<string>(), count: 0, paused: false };
  /** The last state seen of each keep-alive order, for its outcome. */
  readonly #seen = new Map<string, string>();
  #rest: { endsAt: number; minutes: number; sessionId: string | null; timer: ReturnType<typeof setTimeout> } | null =
    null;
  #capTimer: ReturnType<typeof setTimeout> | null = null;
  /** The vendor window was lost (closed, navigated away, disconnected) while the restart waited. */
  #waitLost = false;
  #check: { mode: string; until: number; sent: number; noSocket: number; other: number } | null = null;
  /** A virtual run stopped at its cap waits for the server to start it again. */
  #virtualWait = false;
  /** The table rounds of the copies skipped during the rest ("table|round"). */
  readonly #reserved = new Set<string>();

  constructor(host: KeepAliveHost) {
    this.#host = host;
  }

  /** During the rest after the profit cap, no automatic order or copy goes out. */
  get resting(): boolean {
    return this.#rest !== null && Date.now() < this.#rest.endsAt;
  }

  /** When the rest after the profit cap ends, while it lasts. */
  get restEndsAt(): number | null {
    return this.resting && this.#rest ? this.#rest.endsAt : null;
  }

  armed(): void {
    if (!this.#timer) this.#timer = setInterval(() => void this.tick(Date.now()), TICK_MS);
  }

  disarmed(): void {
    if (this.#timer) clearInterval(this.#timer);
    this.#timer = null;
  }

  /** A copy skipped during the rest keeps its table's round. */
  reserve(tableId: string, roundId: string): void {
    if (!this.resting) return;
    if (this.#reserved.size >= 400) this.#reserved.clear();
    this.#reserved.add(`${tableId}|${roundId}`);
  }

  /** The vendor accepted one of our orders. */
  accepted(now: number): void {
    this.#lastAcceptedAt = now;
  }

  /** A page send result, counted for the check after an automatic restart. */
  orderEvent(status: string, now: number): void {
    const check = this.#check;
    if (!check || now > check.until) return;
    if (status === "sent") check.sent += 1;
    else if (status === "no_socket") check.noSocket += 1;
    else check.other += 1;
  }

  /** Every second while armed: a keep-alive bet when one is due and a table fits. */
  async tick(now: number): Promise<void> {
    const host = this.#host;
    this.#outcomes();
    const settings = keepAliveSettings(host.settings());
    const armedAt = host.armedAt();
    if (!host.armed() || armedAt === null || !settings || !host.canOrder() || !host.serverRun() || host.vendorDown())
      return;
    if (this.#refusals.armedAt !== armedAt) this.#refusals = { armedAt, avoid: new Set(), count: 0, paused: false };
    if (this.#refusals.paused) return;
    const due = keepAliveDue({
      now,
      idleMinutes: settings.idleMinutes,
      armedAt,
      lastAcceptedAt: this.#lastAcceptedAt,
      nextAttemptAt: this.#nextAttemptAt,
      resting: this.resting,
    });
    if (!due || keepAliveInFlight([...host.orders()], now) || host.quiet?.()) return;
    const orders = host.orders();
    const pick = pickKeepAliveTable(host.tables(), now, {
      avoid: this.#refusals.avoid,
      excludedByName: (table) => host.excludedByName(table),
      ordered: (tableId, roundId) => orders.some((order) => order.tableId === tableId && order.roundId === roundId),
      reserved: (tableId, roundId) => this.#reserved.has(`${tableId}|${roundId}`),
    });
    if (!pick || pick.table.roundId === null) return;
    this.#nextAttemptAt = now + KEEPALIVE_RETRY_MS;
    host.log(
      "info",
      `🔄 [세션 유지] [${pick.table.name}] 플레이어 ${money(settings.amount)} — ${settings.idleMinutes}분 동안 접수된 베팅이 없어 업체 접속을 이어 둡니다.`,
    );
    await host.placeBet({
      betId: keepAliveBetId(now),
      tableId: pick.table.id,
      roundId: pick.table.roundId,
      side: "P",
      amount: settings.amount,
      origin: "keepalive",
      step: 1,
    });
    this.#outcomes();
  }

  /** What became of each keep-alive: accepted clears the refusals, a refusal avoids the table for this arming. */
  #outcomes(): void {
    for (const order of this.#host.orders()) {
      if (order.origin !== "keepalive" || this.#seen.get(order.orderId) === order.state) continue;
      this.#seen.set(order.orderId, order.state);
      if (order.state === "acked") {
        this.#refusals.count = 0;
      } else if (order.state === "failed" && isSessionExpiry(order.rejectCode ?? "", order.rejectText ?? "")) {
        this.#nextAttemptAt = Date.now() + KEEPALIVE_SESSION_EXPIRY_PAUSE_MS;
      } else if (["failed", "rejected", "send_failed", "no_socket", "no_round", "locked"].includes(order.state)) {
        if (order.rejectCode?.startsWith("keepalive_") || order.rejectCode === "copy_round_reserved") continue;
        this.#refusals.avoid.add(order.tableId);
        this.#refusals.count += 1;
        if (this.#refusals.count >= KEEPALIVE_PAUSE_REFUSALS && !this.#refusals.paused) {
          this.#refusals.paused = true;
          this.#host.log("warn", "⏸ [세션 유지] 업체가 세 번 연달아 받지 않아 이번 실행에서는 쉽니다.");
        }
      }
    }
    if (this.#seen.size > 400) this.#seen.clear();
  }

  // The rest after the profit cap -------------------------------------------------------------------------------------

  /** The server stopped the real run at its profit cap: armed again with the same limits after 30 s, then a rest. */
  capStopped(caps: RealCaps, profit: number, minutes: number, stoppedAt: number): void {
    if (minutes <= 0) return;
    this.cancel();
    this.#host.record("cap_restart_wait", { mode: "real", minutes });
    this.#waitLost = false;
    let attempt = 0;
    const rearm = async () => {
      this.#capTimer = null;
      const result = await this.#host.arm(caps);
      if (result.ok) {
        const endsAt = stoppedAt + minutes * 60_000;
        if (Date.now() < endsAt) this.#beginRest(profit, minutes, endsAt);
        else this.#restarted(minutes);
        return;
      }
      attempt += 1;
      this.#host.record("cap_restart_failed", { reason: result.reason.slice(0, 120), attempt });
      if (attempt === 1)
        this.#host.log(
          "warn",
          `⚠️ [자동 재시작 못 함] ${result.reason || "시작이 거절됐습니다."} — 1분마다 다시 해 봅니다.`,
        );
      if (attempt >= CAP_RETRIES) {
        this.#host.log("warn", "⚠️ [자동 재시작 그만둠] 한 시간 동안 실베팅을 다시 켜지 못했습니다. 직접 켜 주세요.");
        return;
      }
      this.#capTimer = setTimeout(() => void rearm(), CAP_RETRY_MS);
    };
    this.#capTimer = setTimeout(() => void rearm(), CAP_REARM_DELAY_MS);
  }

  #beginRest(profit: number, minutes: number, endsAt: number): void {
    const sessionId = this.#host.serverRun();
    this.#host.record("cap_rest", { minutes, endsAt });
    this.#host.log("alert", restText(profit, minutes, endsAt));
    const timer = setTimeout(() => {
      const rest = this.#rest;
      this.#rest = null;
      this.#reserved.clear();
      if (rest && rest.sessionId !== null && this.#host.serverRun() === rest.sessionId) this.#restarted(minutes);
    }, endsAt - Date.now());
    this.#rest = { endsAt, minutes, sessionId, timer };
  }

  #restarted(minutes: number): void {
    this.#host.record("cap_restart", { mode: "real", minutes });
    this.#host.log(
      "system",
      `🚀 [자동 재시작] 재시작 타임 ${minutes}분이 지나 같은 한도로 실베팅을 다시 겁니다(모든 단계 1단계).`,
    );
    this.#watchRestart("real", minutes);
  }

  /** The server stopped a virtual run at its profit cap or loss stop and starts it again after the restart time. */
  virtualCapStopped(minutes: number): void {
    if (minutes <= 0) return;
    this.#host.record("cap_restart_wait", { mode: "virtual", minutes });
    this.#waitLost = false;
    this.#virtualWait = true;
  }

  /** The server started the virtual run again: the game's facts now, and whether its orders flow in five minutes. */
  virtualRestarted(minutes: number): void {
    if (!this.#virtualWait) return;
    this.#virtualWait = false;
    this.#watchRestart("virtual", minutes);
  }

  #watchRestart(mode: "real" | "virtual", minutes: number): void {
    const game = this.#host.gameFacts();
    this.#host.record("cap_restart_game", {
      mode,
      minutes,
      link: this.#host.vendorDown() ? "down" : "up",
      lastGameS: game.lastGameS,
      noSocket: game.noSocket,
      loginLost: game.loginLost,
      waitLost: this.#waitLost,
    });
    this.#waitLost = false;
    const check = { mode, until: Date.now() + CHECK_AFTER_MS, sent: 0, noSocket: 0, other: 0 };
    this.#check = check;
    setTimeout(() => {
      if (this.#check !== check) return;
      this.#check = null;
      const link = this.#host.vendorDown() ? "down" : "up";
      this.#host.record("cap_restart_check", {
        mode,
        afterS: 300,
        sent: check.sent,
        noSocket: check.noSocket,
        other: check.other,
        link,
      });
      if (mode === "real" && check.sent === 0 && check.other > 0)
        this.#host.log(
          "warn",
          "⚠️ [자동 재시작] 다시 켠 뒤 5분 동안 주문이 업체에 하나도 나가지 않았습니다 — 업체 창이 바카라 멀티플레이 화면인지 봐 주세요.",
        );
    }, CHECK_AFTER_MS);
  }

  /** The vendor window closed, navigated away or lost its link: recorded once while a restart after the cap waits. */
  vendorLost(reason: string): void {
    if ((this.#capTimer === null && this.#rest === null && !this.#virtualWait) || this.#waitLost) return;
    this.#waitLost = true;
    this.#host.record("cap_restart_wait_lost", { reason, resting: this.#rest !== null });
  }

  /** The operator took over (armed, stopped): no restart waits and no rest holds. */
  cancel(): void {
    this.#virtualWait = false;
    if (this.#capTimer) clearTimeout(this.#capTimer);
    this.#capTimer = null;
    if (this.#rest) clearTimeout(this.#rest.timer);
    this.#rest = null;
    this.#reserved.clear();
  }
}
