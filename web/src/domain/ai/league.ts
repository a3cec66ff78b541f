// The league as the server tells it: the entries, their reading, sorting and the signals the rail shows.
import { formatAmount } from "../format";
import { and, dottedDay } from "./korean";

export interface Decision {
  id: string;
  at: string;
  step: number;
  amount: number;
  outcome: "win" | "loss" | "push" | "pending";
  side?: string;
  tableId?: string;
  tableName?: string;
  matched?: string;
  [field: string]: unknown;
}

export interface LeagueEntry {
  rank?: number;
  profile: {
    id: string;
    name: string;
    style?: string;
    kind?: string;
    mine?: boolean;
    provisional?: boolean;
    everyMinutes?: number;
    lastDecisionAt?: string;
    startedAt?: string;
    system?: string;
    roomMode?: string;
    options?: string[];
    logic?: { system?: string; ladder?: number[] };
  };
  stats: {
    returnPct: number;
    winRatePct: number;
    decisions: number;
    followers: number;
    maxDrawdownPct: number;
    profit?: number;
  };
  decisions: Decision[];
  equity: { at: string; value: number }[];
}

export type SortKey = "return" | "followers" | "drawdown";

const num = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);
const text = (value: unknown): string | undefined => (typeof value === "string" ? value : undefined);

/** One league entry from the server, or null when it has no id. */
export function readEntry(raw: unknown): LeagueEntry | null {
  if (!raw || typeof raw !== "object") return null;
  const fields = raw as Record<string, unknown>;
  const profile = (fields.profile ?? {}) as Record<string, unknown>;
  const stats = (fields.stats ?? {}) as Record<string, unknown>;
  const id = text(profile.id);
  if (!id) return null;
  const logic = (profile.logic ?? {}) as Record<string, unknown>;
  return {
    ...(typeof fields.rank === "number" && { rank: fields.rank }),
    profile: {
      id,
      name: text(profile.name) ?? id,
      style: text(profile.style),
      kind: text(profile.kind),
      mine: profile.mine === true,
      provisional: profile.provisional === true,
      everyMinutes: typeof profile.everyMinutes === "number" ? profile.everyMinutes : undefined,
      lastDecisionAt: text(profile.lastDecisionAt),
      startedAt: text(profile.startedAt),
      system: text(profile.system),
      roomMode: text(profile.roomMode),
      options: Array.isArray(profile.options) ? profile.options.filter((o): o is string => typeof o === "string") : [],
      logic: {
        system: text(logic.system),
        ladder: Array.isArray(logic.ladder) ? logic.ladder.filter((a): a is number => typeof a === "number") : [],
      },
    },
    stats: {
      returnPct: num(stats.returnPct),
      winRatePct: num(stats.winRatePct),
      decisions: num(stats.decisions),
      followers: num(stats.followers),
      maxDrawdownPct: num(stats.maxDrawdownPct),
      ...(typeof stats.profit === "number" && { profit: stats.profit }),
    },
    decisions: Array.isArray(fields.decisions) ? (fields.decisions as Decision[]) : [],
    equity: Array.isArray(fields.equity) ? (fields.equity as LeagueEntry["equity"]) : [],
  };
}

export const followersSortable = (entries: readonly LeagueEntry[]) =>
  entries.some((entry) => entry.stats.followers > 0);

export function sortEntries(entries: readonly LeagueEntry[], sort: SortKey): LeagueEntry[] {
  const key = sort === "followers" && !followersSortable(entries) ? "return" : sort;
  const value = (entry: LeagueEntry) =>
    key === "drawdown"
      ? entry.stats.maxDrawdownPct
      : key === "followers"
        ? -entry.stats.followers
        : -entry.stats.returnPct;
  return [...entries].sort(
    (a, b) => value(a) - value(b) || (a.profile.id < b.profile.id ? -1 : a.profile.id > b.profile.id ? 1 : 0),
  );
}

/** The rows of a long list: the first 8 and the last 2 while folded. */
export function foldedRows<T>(items: readonly T[], expanded: boolean): { rows: T[]; tailAt: number | null } {
  if (items.length <= 10 || expanded) return { rows: [...items], tailAt: null };
  return { rows: [...items.slice(0, 8), ...items.slice(-2)], tailAt: 8 };
}

/** "1일 전" for a day or more, else at least "2시간 전". */
export function idleText(idleMs: number): string {
  const days = Math.floor(idleMs / 86_400_000);
  const ago = days >= 1 ? `${days}일 전` : `${Math.max(2, Math.floor(idleMs / 3_600_000))}시간 전`;
  return `AI 리그가 멈춰 있습니다 · 마지막 판단 ${ago}`;
}

/** How long since the last pick when it is at least the threshold, as "59분", "3시간" or "2일". */
export function restTag(lastMs: number | null, nowMs: number, thresholdMinutes = 30): string | null {
  if (lastMs === null) return null;
  const minutes = Math.floor((nowMs - lastMs) / 60_000);
  if (minutes < thresholdMinutes) return null;
  const ago =
    minutes < 60
      ? `${minutes}분`
      : minutes < 1_440
        ? `${Math.floor(minutes / 60)}시간`
        : `${Math.floor(minutes / 1_440)}일`;
  return `쉬는 중 · 마지막 픽 ${ago} 전`;
}

/** How long ago a pick was: "방금", "5분 전", "3시간 전" or "2일 전". */
export function agoText(lastMs: number, nowMs: number): string {
  const minutes = Math.floor((nowMs - lastMs) / 60_000);
  if (minutes < 1) return "방금";
  if (minutes < 60) return `${minutes}분 전`;
  if (minutes < 1_440) return `${Math.floor(minutes / 60)}시간 전`;
  return `${Math.floor(minutes / 1_440)}일 전`;
}

export const followRestThreshold = (everyMinutes: number | undefined) => Math.max(30, 3 * (everyMinutes ?? 0));

/** "+1.5%", "−2.0%" or "0.0%". */
export function signedPct(value: number): string {
  const fixed = Math.abs(value).toFixed(1);
  return `${value > 0 && fixed !== "0.0" ? "+" : value < 0 && fixed !== "0.0" ? "−" : ""}${fixed}%`;
}

const TWINS: readonly [string, string, "identical" | "mirror"][] = [
  ["ai-01", "ai-03", "identical"],
  ["ai-02", "ai-04", "mirror"],
];

export interface TwinNote {
  kind: "identical" | "mirror";
  other: string;
  chip: string;
  text: string;
}

/** The notes of the AIs that pick as one (or as each other's opposite). */
export function twinNotes(entries: readonly LeagueEntry[]): Map<string, TwinNote> {
  const notes = new Map<string, TwinNote>();
  const byId = new Map(entries.map((entry) => [entry.profile.id, entry]));
  for (const [a, b, kind] of TWINS) {
    const first = byId.get(a);
    const second = byId.get(b);
    if (!first || !second) continue;
    const n = first.stats.decisions;
    if (n <= 0 || n !== second.stats.decisions) continue;
    const rates = [first.stats.winRatePct, second.stats.winRatePct] as const;
    const fits =
      kind === "identical"
        ? Math.abs(rates[0] - rates[1]) <= 0.2 + 1e-9
        : Math.abs(rates[0] + rates[1] - 100) <= 0.2 + 1e-9;
    if (!fits) continue;
    for (const [self, other] of [
      [first, second],
      [second, first],
    ] as const) {
      const name = other.profile.name;
      const bare = name.replace(/^AI /, "");
      const rate = self.stats.winRatePct.toFixed(1);
      notes.set(self.profile.id, {
        kind,
        other: name,
        chip: kind === "identical" ? `${and(bare)} 같은 픽` : `${and(bare)} 반대 픽`,
        text:
          kind === "identical"
            ? `${and(name)} 같은 진입 신호 · 표본 ${formatAmount(n)}건과 적중률 ${rate}% 가 정확히 같습니다 · 자금 사다리만 다릅니다.`
            : `${and(name)} 같은 진입 신호의 반대편 · 표본 ${formatAmount(n)}건이 같고 적중률 합이 100% 입니다 · 한쪽이 맞으면 다른 쪽은 틀립니다.`,
      });
    }
  }
  return notes;
}

/** "최근 7일 · 정산 기준" for a rolling window. */
export const windowLabel = (hours: number) => `최근 ${Math.max(1, Math.round(hours / 24))}일 · 정산 기준`;

/** The earliest and latest equity point over the entries, or null. */
export function collectionRange(entries: readonly Pick<LeagueEntry, "equity">[]): { from: number; to: number } | null {
  const times = entries.flatMap((entry) => entry.equity.map((point) => Date.parse(point.at))).filter(Number.isFinite);
  return times.length === 0 ? null : { from: Math.min(...times), to: Math.max(...times) };
}

export function collectionText(entries: readonly LeagueEntry[]): string {
  const range = collectionRange(entries);
  return range ? `수집 ${dottedDay(range.from)}~${dottedDay(range.to)} · 서버 시각 기준` : "서버 시각 기준";
}

/** The points of a sparkline in a 100 × 26 box, or null for a dashed line. */
export function sparkPoints(values: readonly number[]): string | null {
  if (values.length < 2) return null;
  const min = Math.min(...values);
  const span = Math.max(...values) - min || 1;
  return values
    .map((v, i) => `${(2 + (i * 96) / (values.length - 1)).toFixed(2)},${(2 + 22 * (1 - (v - min) / span)).toFixed(2)}`)
    .join(" ");
}

/** The equity chart's line in a 300 × 64 box. */
export function chartPoints(values: readonly number[]): string {
  const min = Math.min(...values);
  const span = Math.max(...values) - min || 1;
  return values
    .map(
      (v, i) => `${(4 + (i * 292) / (values.length - 1)).toFixed(1)},${(4 + 56 * (1 - (v - min) / span)).toFixed(1)}`,
    )
    .join(" ");
}

/** The top AIs of a suggestion: not the operator's own, not provisional, with a gain and decisions. */
export function topAis(entries: readonly LeagueEntry[], count = 3): LeagueEntry[] {
  return entries
    .filter((e) => !e.profile.mine && !e.profile.provisional && e.stats.returnPct > 0 && e.stats.decisions > 0)
    .sort((a, b) => b.stats.returnPct - a.stats.returnPct)
    .slice(0, count);
}

/** Merges a read detail's decisions into the entry's: newest first, ids told apart, at most 20. */
export function mergeDecisions(a: readonly Decision[], b: readonly Decision[]): Decision[] {
  const byId = new Map<string, Decision>();
  for (const decision of [...a, ...b]) byId.set(String(decision.id), decision);
  const idOrder = (x: string, y: string) => {
    const nx = Number(x);
    const ny = Number(y);
    return Number.isFinite(nx) && Number.isFinite(ny) ? ny - nx : y < x ? -1 : y > x ? 1 : 0;
  };
  return [...byId.values()]
    .sort((x, y) => Date.parse(y.at) - Date.parse(x.at) || idOrder(String(x.id), String(y.id)))
    .slice(0, 20);
}
