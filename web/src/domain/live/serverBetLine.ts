// The status board's lines for the bets of the server's record of a run (`live.bets`): what was bet where, and how
// it ended, in the words of the live log.
import { formatAmount } from "../format";

export interface ServerBet {
  id: string;
  tableId: string;
  placedAt: string;
  origin: string;
  step: number | null;
  system: string | null;
  side: "P" | "B";
  amount: number;
  matched: string | null;
  outcome: string | null;
  profit: number;
}

export type ServerLineKind = "bet" | "hit" | "miss" | "tie" | "cancel";

export interface ServerLine {
  id: string;
  at: string;
  kind: ServerLineKind;
  message: string;
  sub: string;
}

const SYSTEM_SHORT: Readonly<Record<string, string>> = {
  martingale: "마틴",
  paroli: "파롤리",
  hkcruise: "홍콩",
  dalembert: "다람베르",
};
const KINDS: Readonly<Record<string, ServerLineKind>> = { won: "hit", lost: "miss", push: "tie", cancelled: "cancel" };

const text = (value: unknown): string | null => (typeof value === "string" && value !== "" ? value : null);
const whole = (value: unknown): number | null =>
  typeof value === "number" && Number.isFinite(value) ? Math.round(value) : null;

/** A reply item of `live.bets`, or null when it lacks what a line needs. */
export function serverBetOf(item: unknown): ServerBet | null {
  if (typeof item !== "object" || item === null) return null;
  const raw = item as Record<string, unknown>;
  const id = text(raw.id) ?? (whole(raw.id) !== null ? String(raw.id) : null);
  const tableId = text(raw.tableId);
  const amount = whole(raw.amount);
  if (!id || !tableId || amount === null || (raw.side !== "P" && raw.side !== "B")) return null;
  return {
    id,
    tableId,
    placedAt: text(raw.placedAt) ?? "",
    origin: text(raw.origin) ?? "manual",
    step: whole(raw.step),
    system: text(raw.system),
    side: raw.side,
    amount,
    matched: text(raw.matched),
    outcome: text(raw.outcome),
    profit: whole(raw.profit) ?? 0,
  };
}

/** Appends the bets of a page whose id is not loaded yet. */
export function mergeServerBets(held: readonly ServerBet[], page: readonly ServerBet[]): ServerBet[] {
  const known = new Set(held.map((bet) => bet.id));
  const added = page.filter((bet) => {
    if (known.has(bet.id)) return false;
    known.add(bet.id);
    return true;
  });
  return added.length > 0 ? [...held, ...added] : [...held];
}

function resultText(bet: ServerBet): string {
  switch (bet.outcome) {
    case "won":
      return ` → 적중(+${formatAmount(bet.profit)})`;
    case "lost":
      return ` → 미적중(${bet.profit < 0 ? "-" : ""}${formatAmount(Math.abs(bet.profit))})`;
    case "push":
      return " → 무승부(원금반환)";
    case "cancelled":
      return " → 취소";
    default:
      return "";
  }
}

/** The log line of a server bet; `real` when the run was a real one, whose virtual record is only a reference. */
export function serverBetLine(bet: ServerBet, tableName: string | null, real: boolean): ServerLine {
  const kind = KINDS[bet.outcome ?? ""] ?? "bet";
  const icon = kind === "bet" ? "🔥" : kind === "cancel" ? "↩️" : "🧾";
  const auto = bet.origin === "auto";
  const system = bet.system ? (SYSTEM_SHORT[bet.system] ?? bet.system) : null;
  const label = auto ? `${bet.step ?? 1}단계${system ? `(${system})` : ""}` : "수동 베팅";
  const reason = auto ? (bet.matched ?? "—") : "직접 선택";
  return {
    id: `srv-${bet.id}`,
    at: bet.placedAt,
    kind,
    message: `${icon} [${tableName ?? bet.tableId}] ${label}${real ? " · 가상(참고)" : ""}`,
    sub: `↳ ${bet.side === "P" ? "플레이어" : "뱅커"} | ${formatAmount(bet.amount)} | ${reason}${resultText(bet)}`,
  };
}
