// The limits of real play: the record the operator confirms, its validation, the per-bet cap the ladder gives, the
// exposure of one round, the clamping of an order and the texts of an automatic stop.
import { formatAmount } from "../format";
import { codeLabel, isSessionExpiry } from "./codes";

export interface RealCaps {
  perBet: number;
  perSession: number;
  maxTables: number;
  lossLimit: number;
  balanceFloor: number;
  dailyLossLimit: number;
}

export const DEFAULT_CAPS: Readonly<RealCaps> = {
  perBet: 80_000,
  perSession: 0,
  maxTables: 3,
  lossLimit: 300_000,
  balanceFloor: 5_000,
  dailyLossLimit: 500_000,
};

const FIELDS = Object.keys(DEFAULT_CAPS) as (keyof RealCaps)[];
const whole = (value: unknown): value is number => typeof value === "number" && Number.isSafeInteger(value);

/** Keeps each field that is a whole number and takes the default for any other. */
export function normaliseCaps(value: unknown): RealCaps {
  const fields = (value ?? {}) as Record<string, unknown>;
  const caps = { ...DEFAULT_CAPS };
  for (const key of FIELDS) if (whole(fields[key])) caps[key] = fields[key];
  return caps;
}

/** The text of the first rule the record breaks, or null for a valid one. */
export function capsProblem(caps: RealCaps): string | null {
  const { perBet, perSession, maxTables, lossLimit, balanceFloor, dailyLossLimit } = caps;
  if (!whole(perBet) || perBet < 1_000 || perBet % 100 !== 0) return "1회 상한은 1,000 이상 100원 단위여야 합니다.";
  if (!whole(perSession) || perSession < 0 || perSession % 100 !== 0)
    return "이번 실행 상한은 100원 단위여야 합니다. (비우면 없음)";
  if (perSession !== 0) {
    if (perSession < 1_000) return "이번 실행 상한은 1,000원 이상이어야 합니다. (비우면 없음)";
    if (perSession < perBet) return "이번 실행 상한은 1회 상한보다 커야 합니다. (비우면 없음)";
    if (perSession > 10_000_000) return "시험 단계에서는 이번 실행 1,000만을 넘길 수 없습니다. (비우면 없음)";
  }
  if (perBet > 10_000_000) return "시험 단계에서는 1회 1,000만을 넘길 수 없습니다.";
  if (!whole(maxTables) || maxTables < 1 || maxTables > 60) return "동시 테이블은 1~60 사이여야 합니다.";
  if (!whole(lossLimit) || lossLimit < 0) return "손실 상한은 0 이상이어야 합니다. (비우면 없음)";
  if (lossLimit !== 0 && lossLimit < 1_000) return "손실 상한은 1,000 이상이어야 합니다. (비우면 없음)";
  if (lossLimit > 10_000_000) return "시험 단계에서는 손실 상한 1,000만을 넘길 수 없습니다.";
  if (!whole(balanceFloor) || balanceFloor < 0) return "잔액 하한은 0 이상이어야 합니다. (비우면 없음)";
  if (balanceFloor !== 0 && balanceFloor < 100) return "잔액 하한은 100 이상이어야 합니다. (비우면 없음)";
  if (balanceFloor % 100 !== 0) return "잔액 하한은 100원 단위여야 합니다. (비우면 없음)";
  if (balanceFloor > 100_000_000) return "잔액 하한이 너무 큽니다. (비우면 없음)";
  if (!whole(dailyLossLimit) || dailyLossLimit < 0) return "하루 손실 한도는 0 이상이어야 합니다. (비우면 없음)";
  if (dailyLossLimit !== 0 && dailyLossLimit < 1_000) return "하루 손실 한도는 1,000 이상이어야 합니다. (비우면 없음)";
  if (dailyLossLimit % 100 !== 0) return "하루 손실 한도는 100원 단위여야 합니다. (비우면 없음)";
  if (dailyLossLimit > 100_000_000) return "하루 손실 한도가 너무 큽니다. (비우면 없음)";
  return null;
}

/** The stored copy of the last confirmed limits, when it still passes validation. */
export function storedCaps(value: unknown): RealCaps | null {
  if (typeof value !== "object" || value === null) return null;
  const fields = value as Record<string, unknown>;
  const caps = Object.fromEntries(FIELDS.map((key) => [key, Number(fields[key])])) as unknown as RealCaps;
  if (!whole(caps.dailyLossLimit) || caps.dailyLossLimit < 0) caps.dailyLossLimit = DEFAULT_CAPS.dailyLossLimit;
  return capsProblem(caps) === null ? caps : null;
}

/** A typed number field keeps only its digits; none gives 0. */
export const digitsOf = (text: string): number => Number(text.replace(/\D/g, "").slice(0, 12) || "0");

/** The largest single order the ladder asks for: 80,000 at least, rounded down to 100, at most 10,000,000. */
export function ladderPerBet(ladder: readonly number[], roomMode: string): number {
  const amounts = roomMode === "distribution" ? [] : ladder.filter((amount) => Number.isFinite(amount));
  const largest = amounts.length > 0 ? Math.max(...amounts) : 0;
  if (largest <= 80_000) return 80_000;
  return Math.min(10_000_000, Math.max(80_000, Math.floor(largest / 100) * 100));
}

/** `perBet` as the arming uses it: the ladder's cap, held under the run's total when there is one. */
export function effectivePerBet(ladderCap: number, perSession: number): number {
  if (perSession <= 0) return ladderCap;
  return Math.min(ladderCap, Math.max(1_000, Math.floor(perSession / 100) * 100));
}

export interface Exposure {
  ceiling: number;
  basis: number;
  label: "단계 최고" | "한 번에 최대";
  exposure: number;
}

/** What one round can cost: the bet basis (the ladder's top, held to `perBet`) on every simultaneous table. */
export function roundExposure(caps: Pick<RealCaps, "perBet" | "maxTables">, ladder: readonly number[]): Exposure {
  const perBet = Math.max(0, Math.floor(caps.perBet));
  const tables = Math.max(0, Math.floor(caps.maxTables));
  const positive = ladder.filter((amount) => amount > 0);
  const top = positive.length > 0 ? Math.max(...positive) : null;
  const basis = top === null ? perBet : Math.min(perBet, top);
  return {
    ceiling: perBet * tables,
    basis,
    label: top !== null && top <= perBet ? "단계 최고" : "한 번에 최대",
    exposure: basis * tables,
  };
}

/**
 * What one round can cost when only followed AIs bet: each AI one stake at a time, its largest one held to `perBet`
 * (the bet basis when it is not known), all of them under the ceiling.
 */
export function followExposure(
  caps: Pick<RealCaps, "perBet" | "maxTables">,
  stakes: readonly (number | null)[],
  basis: number,
): { exposure: number; summary: string } {
  const perBet = Math.max(0, Math.floor(caps.perBet));
  const ceiling = perBet * Math.max(0, Math.floor(caps.maxTables));
  const amounts = stakes.map((stake) => (stake !== null && stake > 0 ? Math.min(perBet, stake) : basis));
  const sum = amounts.reduce((total, amount) => total + amount, 0);
  const first = amounts[0] ?? 0;
  const same = amounts.every((amount) => amount === first);
  return {
    exposure: Math.min(ceiling, sum),
    summary: same ? `AI ${amounts.length}개 × ${money(first)}` : `AI ${amounts.length}개 합`,
  };
}

/** The amount an order goes out with under a cap: floored, held to the cap, down to 100, 0 below 1,000. */
export function clampToCap(amount: number, cap: number): { amount: number; clampedFrom: number | null } {
  if (!(amount > 0)) return { amount: 0, clampedFrom: null };
  const decided = Math.floor(amount);
  const held = Math.floor(Math.min(decided, Math.floor(cap)) / 100) * 100;
  return { amount: held < 1_000 ? 0 : held, clampedFrom: decided > cap ? decided : null };
}

/** The amount left under the run's total: unchanged without one, 0 when too little is left. */
export function clampToSession(amount: number, perSession: number, used: number): number {
  if (perSession <= 0) return amount;
  const room = perSession - used;
  if (room <= 0) return 0;
  const held = Math.floor(Math.min(amount, room) / 100) * 100;
  return held < 1_000 ? 0 : held;
}

export const money = (amount: number): string => `${formatAmount(amount)}원`;

/** The codes that disarm real play and leave it off until the operator arms again. */
export const HALT_CODES = ["live_arm_expired", "live_loss_limit", "live_balance_floor", "live_vendor_rejects"] as const;
export type HaltCode = (typeof HALT_CODES)[number];
export const isHalt = (code: string): code is HaltCode => (HALT_CODES as readonly string[]).includes(code);

export type DisarmReason =
  | "user"
  | "stopped"
  | "strategy_stop"
  | "vendor_closed"
  | "vendor_navigated"
  | "disconnected"
  | "loss_limit"
  | "balance_floor"
  | "arm_expired"
  | "vendor_rejects"
  | "journal_full";

/** Reasons after which the same run arms again by itself. */
export const REARM_REASONS: readonly DisarmReason[] = [
  "vendor_navigated",
  "vendor_closed",
  "disconnected",
  "arm_expired",
  "journal_full",
];

const WHY: Partial<Record<DisarmReason, string>> = {
  vendor_closed: "업체 창이 닫혀",
  vendor_navigated: "업체 창이 다른 화면으로 바뀌어",
  disconnected: "업체 연결이 끊겨",
  stopped: "실행이 멈춰",
  strategy_stop: "실행이 멈춰",
  loss_limit: "손실 상한에 닿아",
  balance_floor: "잔액 하한에 닿아",
  arm_expired: "업체 창에서 15분 동안 아무 응답이 없어",
  vendor_rejects: "업체 거절이 연속되어",
  journal_full: "주문 기록 정리가 필요해",
};
export const disarmWhy = (reason: DisarmReason): string => WHY[reason] ?? "사용자 요청으로";

const RESUME: Partial<Record<DisarmReason, string>> = {
  journal_full: "주문 기록을 서버와 맞추며 이 실행의 한도로 저절로 다시 켭니다(1~2분 걸릴 수 있습니다).",
  arm_expired: "업체 창이 다시 응답하면 이 실행의 한도로 저절로 다시 켭니다.",
  vendor_navigated:
    "업체에서 로그아웃되었거나 다른 화면으로 넘어갔습니다. 업체 창에서 바카라 방에 다시 들어간 뒤 이 실행의 한도로 저절로 다시 켭니다. 이전 화면의 주문은 다시 보내지 않습니다.",
  vendor_closed: "업체 창을 다시 열고 바카라 방에 들어가면 이 실행의 한도로 저절로 다시 켭니다.",
  disconnected: "업체 연결이 다시 이어지면 이 실행의 한도로 저절로 다시 켭니다.",
};
export const resumeText = (reason: DisarmReason): string =>
  RESUME[reason] ?? "계속하려면 업체 창을 다시 열고 실베팅을 다시 켜세요.";

/** Whether a time lies within the midnight window of the accounting day (Asia/Seoul, 23:58:30 to 00:02:00). */
export function inMidnightWindow(at: number): boolean {
  const ofDay = (((at + 9 * 3_600_000) % 86_400_000) + 86_400_000) % 86_400_000;
  return ofDay >= 86_310_000 || ofDay < 120_000;
}

const HALT_TEXTS: Record<HaltCode, string> = {
  live_vendor_rejects:
    "업체 거절이 연속되어 실베팅을 멈췄습니다. 업체 창에서 무엇이 거절됐는지 확인한 뒤 실베팅을 다시 켜세요.",
  live_loss_limit: "손실 상한에 닿아 실베팅을 멈췄습니다. 계속하려면 실베팅을 다시 켜세요.",
  live_balance_floor: "잔액 하한에 닿아 실베팅을 멈췄습니다. 계속하려면 실베팅을 다시 켜세요.",
  live_arm_expired:
    "업체 창에서 15분 동안 아무 응답이 없어 실베팅을 자동으로 껐습니다. 업체 창을 확인하고 다시 켜세요.",
};

/**
 * The basis the loss limit is measured on: the pessimistic result, the settled real result less the money still on
 * the tables and the money sent without a confirmation.
 */
export const LOSS_LIMIT_BASIS = "pessimistic";

export type AutoStop =
  | { kind: "loss_limit"; loss: number; limit: number; basis: typeof LOSS_LIMIT_BASIS }
  | { kind: "balance_floor"; floor: number; balance: number }
  | { kind: "halt"; code: HaltCode; at: number; lastReject?: { code: string; text?: string } | null };

/**
 * What follows a stop for the vendor's refusals: the last one it gave (a second-vendor code by its short label), and
 * whether the balance is the likely cause; a login that expired says to log in again. Nothing without a code.
 */
export function lastRejectTail(reject: { code: string; text?: string } | null | undefined): string {
  const code = reject?.code ?? "";
  if (!code) return "";
  const text = reject?.text?.trim() ?? "";
  if (isSessionExpiry(code, text))
    return ` 업체 로그인이 풀렸습니다(업체 코드 ${code}) — 업체 창에서 다시 로그인한 뒤 실베팅을 다시 켜세요.`;
  const shown = code.startsWith("spd_") ? codeLabel(code) || code : code;
  const advice =
    code === "20601" || code === "spd_money_low"
      ? " 업체 잔액이 모자랍니다 — 충전한 뒤 다시 켜세요."
      : " 잔액 문제가 아닐 수 있습니다 — 업체 창에서 그 판이 정상인지 보세요.";
  return ` 업체가 낸 마지막 거절: ${shown}${text ? ` · ${text}` : ""}.${advice}`;
}

export function autoStopText(stop: AutoStop): string {
  if (stop.kind === "loss_limit")
    return `실베팅 자동 중지: 손실 상한 도달 −${formatAmount(stop.loss)}원 (상한 −${formatAmount(stop.limit)}원)`;
  if (stop.kind === "balance_floor")
    return `실베팅 자동 중지: 잔액 하한 ${formatAmount(stop.floor)}원 이하 (현재 ${formatAmount(stop.balance)}원)`;
  const text =
    stop.code === "live_arm_expired" && inMidnightWindow(stop.at)
      ? "자정이 지나 하루 정산이 바뀌어 실베팅을 자동으로 껐습니다. 다시 켜면 이어집니다."
      : HALT_TEXTS[stop.code];
  const tail = stop.code === "live_vendor_rejects" ? lastRejectTail(stop.lastReject) : "";
  return `실베팅 자동 중지: ${text}${tail}`;
}

/** The re-arm wait of attempt n (0 for the first): 1.5 s, then 10 s per failure so far, at most a minute. */
export const rearmDelayMs = (failures: number): number => (failures <= 0 ? 1_500 : Math.min(60_000, 10_000 * failures));

/** The refused orders since the last one that went out: how many, by code, and when one last went out. */
export interface RefusalRecord {
  count: number;
  lastSentAt: number | null;
  codes: Map<string, number>;
}

const BLOCKED_AFTER = 10;
const BLOCKED_MS = 1_800_000;

/** "⛔ 실주문이 HH:MM부터 나가지 않습니다…" once ten orders were refused and none went out for 30 minutes. */
export function refusalBanner(record: RefusalRecord, now: number): string | null {
  if (record.count < BLOCKED_AFTER || record.lastSentAt === null || now - record.lastSentAt < BLOCKED_MS) return null;
  let code = "";
  let most = 0;
  for (const [candidate, count] of record.codes) {
    if (count > most) {
      code = candidate;
      most = count;
    }
  }
  const since = new Intl.DateTimeFormat("ko-KR", {
    timeZone: "Asia/Seoul",
    hour: "2-digit",
    minute: "2-digit",
    hour12: false,
  }).format(record.lastSentAt);
  let why = "";
  if (code.startsWith("live_execution_")) why = " · 주문 기록 정리 필요";
  else if (code.startsWith("live_cap_") || code.startsWith("real_cap_")) why = " · 정해 둔 한도에 닿음";
  else if (code === "live_bet_window_closed" || code === "stale_round") why = " · 마감 전에 못 보냄";
  return `⛔ 실주문이 ${since}부터 나가지 않습니다${why} — 실베팅을 껐다가 다시 켜 주세요`;
}
