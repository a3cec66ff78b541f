// The backtest tab's rules apart from its screen: its inputs and their bounds, the table list and the outcome
// sequences it plays, the built-in samples, and the texts of its figures.
import { isOutcome, type Outcome } from "../../domain/baccarat";
import type { OutcomeSequence } from "../../domain/backtest";
import { formatAmount, signOf } from "../../domain/format";
import { mulberry32 } from "../../domain/random";
import { derive, type LiveStrategy, normalise } from "../../domain/strategy";

export const HOUSE_EDGE = 0.0115;
export const ROUNDS_PER_HOUR = 150;
export const SECONDS_PER_ROUND = 24;
export const MONTE_CARLO_SEED = 20260912;
export const SERVER_ROUNDS_LIMIT = 2_000;
const ALL_TABLES_PICK = 4;

export const BOUNDS = {
  tables: { min: 1, max: 60 },
  bankroll: { min: 1_000, max: 100_000_000 },
  rounds: { min: 50, max: 2_000 },
} as const;

/** A typed number held within its bounds; anything that is not a finite number is the lower bound. */
export function clampField(value: unknown, field: keyof typeof BOUNDS): number {
  const { min, max } = BOUNDS[field];
  const number = typeof value === "string" ? Number(value.replaceAll(",", "").trim() || Number.NaN) : Number(value);
  if (!Number.isFinite(number)) return min;
  return Math.min(max, Math.max(min, Math.floor(number)));
}

/** The bankroll the tab starts with: the dashboard's money within bounds, or 0 when the dashboard has none. */
export function dashboardBankroll(money: number): number {
  return money > 0 ? clampField(money, "bankroll") : 0;
}

/** What the figures were played over: the recorded rounds and the tables the server lists, or the samples. */
export function sourceNote(origin: TableList["origin"], list: Pick<TableList, "tables" | "totalRounds">): string {
  return origin === "server"
    ? `실제 수집 회차 ${formatAmount(list.totalRounds)}건(${list.tables.length}개 테이블) 기준 · 슈 경계는 실행 경계로 근사`
    : "표본 회차열 기준(서버 히스토리 없음) · 실측 분포 P 44.3 / B 45.9 / T 9.8% · 슈 경계 70회차 근사";
}

// The samples --------------------------------------------------------------------------------------------------

export const SAMPLE_TABLES = [
  { tableId: "spb-01", name: "스피드 바카라 1" },
  { tableId: "spb-02", name: "스피드 바카라 2" },
  { tableId: "kob-01", name: "한국어 바카라 1" },
  { tableId: "bac-07", name: "바카라 7" },
  { tableId: "tur-01", name: "터보 바카라" },
  { tableId: "for-06", name: "포춘6 바카라" },
] as const;
const SAMPLE_ROUNDS = 600;
const SAMPLE_SHOE = 70;

function sampleSequence(index: number): OutcomeSequence {
  const random = mulberry32(7001 + 131 * index);
  const outcomes: Outcome[] = [];
  for (let i = 0; i < SAMPLE_ROUNDS; i += 1) {
    const draw = random();
    outcomes.push(draw < 0.4433 ? "P" : draw < 0.9019 ? "B" : "T");
  }
  const segments = Array.from({ length: Math.ceil(SAMPLE_ROUNDS / SAMPLE_SHOE) }, (_, i) => i * SAMPLE_SHOE);
  return { tableId: SAMPLE_TABLES[index]?.tableId ?? `sample-${index}`, outcomes, segments };
}

let samples: OutcomeSequence[] | null = null;
/** The six sample sequences, made once. */
export function sampleSequences(): OutcomeSequence[] {
  samples ??= SAMPLE_TABLES.map((_, index) => sampleSequence(index));
  return samples;
}

// The table list -----------------------------------------------------------------------------------------------

export interface ListedTable {
  tableId: string;
  name: string;
  rounds: number;
  segments: number;
}

export interface TableList {
  origin: "server" | "sample";
  tables: ListedTable[];
  totalRounds: number;
}

export function sampleList(): TableList {
  const shoes = Math.ceil(SAMPLE_ROUNDS / SAMPLE_SHOE);
  return {
    origin: "sample",
    tables: SAMPLE_TABLES.map(({ tableId, name }) => ({ tableId, name, rounds: SAMPLE_ROUNDS, segments: shoes })),
    totalRounds: SAMPLE_ROUNDS * SAMPLE_TABLES.length,
  };
}

/** The recorded tables of the server's reply, or the samples when it gave none with rounds. */
export function tableListOf(reply: unknown): TableList {
  const fields = (reply ?? {}) as { tables?: unknown; totalRounds?: unknown };
  const tables: ListedTable[] = [];
  for (const item of Array.isArray(fields.tables) ? fields.tables : []) {
    const table = (item ?? {}) as Record<string, unknown>;
    const rounds = Number(table.rounds);
    if (typeof table.tableId !== "string" || table.tableId === "" || !(rounds > 0)) continue;
    const name = typeof table.name === "string" && table.name.trim() !== "" ? table.name : table.tableId;
    tables.push({ tableId: table.tableId, name, rounds, segments: Math.max(0, Number(table.segments) || 0) });
  }
  if (tables.length === 0) return sampleList();
  const total = Number(fields.totalRounds);
  return {
    origin: "server",
    tables,
    totalRounds: Number.isFinite(total) ? total : tables.reduce((sum, table) => sum + table.rounds, 0),
  };
}

/** The tables that a data source plays: "*" is the four with the most rounds, ties in the list's order. */
export function chosenTables(list: TableList, source: string): ListedTable[] {
  if (source !== "*") return list.tables.filter((table) => table.tableId === source);
  return [...list.tables].sort((a, b) => b.rounds - a.rounds).slice(0, ALL_TABLES_PICK);
}

/** A sample table's sequence, or all six for "*" or an id that no sample has. */
export function sampleChoice(source: string): OutcomeSequence[] {
  const all = sampleSequences();
  const one = all.filter((sequence) => sequence.tableId === source);
  return source !== "*" && one.length > 0 ? one : all;
}

/** One table's recorded rounds, or null when the reply holds no outcome. */
export function sequenceOf(tableId: string, reply: unknown): OutcomeSequence | null {
  const fields = (reply ?? {}) as { outcomes?: unknown; segments?: unknown };
  const outcomes = (Array.isArray(fields.outcomes) ? fields.outcomes : []).filter(isOutcome);
  if (outcomes.length === 0) return null;
  const starts = (Array.isArray(fields.segments) ? fields.segments : [])
    .map((segment) => Number((segment as { start?: unknown } | null)?.start))
    .filter((start) => Number.isInteger(start) && start >= 0 && start < outcomes.length);
  return { tableId, outcomes, segments: starts.length > 0 ? starts : [0] };
}

export interface Sequences {
  origin: "server" | "sample";
  sequences: OutcomeSequence[];
  /** The tables and rounds that the sequences hold, as the source note tells them. */
  tables: number;
  rounds: number;
}

const counted = (origin: Sequences["origin"], sequences: OutcomeSequence[]): Sequences => ({
  origin,
  sequences,
  tables: sequences.length,
  rounds: sequences.reduce((sum, sequence) => sum + sequence.outcomes.length, 0),
});

/** The sequences of a run: asked for at the same time; tables without outcomes drop out, and with none the samples. */
export async function fetchSequences(
  list: TableList,
  source: string,
  rounds: (tableId: string) => Promise<unknown>,
): Promise<Sequences> {
  if (list.origin === "sample") return counted("sample", sampleChoice(source));
  const chosen = chosenTables(list, source);
  const replies = await Promise.all(
    chosen.map((table) =>
      rounds(table.tableId).then(
        (reply) => sequenceOf(table.tableId, reply),
        () => null,
      ),
    ),
  );
  const sequences = replies.filter((sequence): sequence is OutcomeSequence => sequence !== null);
  return sequences.length > 0 ? counted("server", sequences) : counted("sample", sampleSequences());
}

// The settings played ------------------------------------------------------------------------------------------

/** The stored strategy with exactly the selected normal patterns and the selected preset active. */
export function playedSettings(strategy: LiveStrategy, patternIds: ReadonlySet<string>, presetId: string | null) {
  return derive(
    normalise({
      ...strategy,
      patterns: strategy.patterns.map((pattern) => ({
        ...pattern,
        active: pattern.type === "normal" && patternIds.has(pattern.id),
      })),
      stepPresets: strategy.stepPresets.map((preset) => ({ ...preset, active: preset.id === presetId })),
    }),
  );
}

export const canRun = (settings: LiveStrategy): boolean =>
  settings.entries.length > 0 && settings.ladder.some((amount) => amount > 0);

export function initialPreset(strategy: LiveStrategy): string | null {
  return (strategy.stepPresets.find((preset) => preset.active) ?? strategy.stepPresets[0])?.id ?? null;
}

// Texts --------------------------------------------------------------------------------------------------------

export const won = (amount: number): string => `${formatAmount(amount)}원`;
export const signedWon = (amount: number): string => `${signOf(amount)}${formatAmount(Math.abs(amount))}원`;

export function expectedCost(staked: number, rounds: number): { loss: number; hourly: number } {
  const loss = staked * HOUSE_EDGE;
  return { loss, hourly: rounds > 0 ? (loss / rounds) * ROUNDS_PER_HOUR : 0 };
}

export function timeText(minutes: number | null | undefined): string {
  if (minutes === null || minutes === undefined || !Number.isFinite(minutes)) return "—";
  const m = Math.max(0, Math.round(minutes));
  if (m < 60) return `${m}분`;
  const hours = Math.floor(m / 60);
  const rest = m % 60;
  return rest === 0 ? `${hours}시간` : `${hours}시간 ${rest}분`;
}

export const roundsToMinutes = (rounds: number): number => (rounds * SECONDS_PER_ROUND) / 60;
export const percentText = (value: number): string => `${(value * 100).toFixed(1)}%`;

export interface SurvivalFacts {
  bankroll: number;
  roundsField: number;
  replay: { rounds: number; ruined: boolean; roundsToRuin: number | null };
  summary: { ruinProbability: number; medianMinutes: number | null } | null;
}

export function survivalSentence({ bankroll, roundsField, replay, summary }: SurvivalFacts): string {
  const start = `이 설정으로 시작 자금 ${formatAmount(bankroll)}원은`;
  if (summary) {
    const ruin = percentText(summary.ruinProbability);
    if (summary.medianMinutes === null) {
      const time = timeText(roundsToMinutes(roundsField));
      return `${start} ${roundsField}회차(약 ${time}) 동안 파산하지 않았습니다 (파산 확률 ${ruin}).`;
    }
    return `${start} 평균 ${timeText(summary.medianMinutes)} 버팁니다 (파산 확률 ${ruin}).`;
  }
  if (replay.ruined && replay.roundsToRuin !== null) {
    return `${start} 평균 ${timeText(roundsToMinutes(replay.roundsToRuin))} 버팁니다 (파산 확률 계산 중…).`;
  }
  return `${start} ${replay.rounds}회차를 버텼습니다 (파산 확률 계산 중…).`;
}

export interface ExposureBox {
  max: number;
  total: number;
  tables: number;
  exposure: number;
  ratio: number | null;
  safe: number;
  over: boolean;
}

export function exposureBox(ladder: readonly number[], tableCount: number, bankroll: number): ExposureBox {
  const finite = ladder.filter((amount) => Number.isFinite(amount));
  const max = Math.max(0, ...finite);
  const total = finite.filter((amount) => amount > 0).reduce((sum, amount) => sum + amount, 0);
  const tables = Math.max(0, Math.trunc(tableCount) || 0);
  const exposure = max * tables;
  const ratio = bankroll > 0 ? exposure / bankroll : null;
  const safe = max > 0 && bankroll > 0 ? Math.floor((0.1 * bankroll) / max) : 0;
  const over = max > 0 && tables > 0 && bankroll > 0 && (ratio ?? 0) > 0.1;
  return { max, total, tables, exposure, ratio, safe, over };
}

/** The ratio in tenths of a percent: rounded up when over the line, down otherwise. */
export function ratioText(ratio: number, over: boolean): string {
  const tenths = over ? Math.ceil(ratio * 1_000 - 0.0000001) : Math.floor(ratio * 1_000 + 0.0000001);
  const value = tenths / 10;
  return `${Number.isInteger(value) ? value : value.toFixed(1)}%`;
}

export const zeroBankrollLine = (box: ExposureBox): string =>
  `한 테이블 사다리 합계 ${won(box.total)} · 최고 단계 ${won(box.max)} · 표시 테이블 ${box.tables}개면 한 판 최대 금액 ${won(box.exposure)} · 자금이 0 이라 권장 비율을 잴 수 없습니다.`;

export interface CurvePoint {
  x: number;
  y: number;
}

export const CURVE_WIDTH = 400;
export const CURVE_HEIGHT = 110;

const oneDecimal = (value: number) => Math.round(value * 10) / 10;

export function curveOf(points: readonly number[], bankroll: number) {
  const low = Math.min(bankroll, ...points);
  const high = Math.max(bankroll, ...points);
  const span = high - low || 1;
  const yOf = (value: number) => oneDecimal(CURVE_HEIGHT - ((value - low) / span) * CURVE_HEIGHT);
  const n = points.length;
  const line: CurvePoint[] = points.map((value, i) => ({
    x: n <= 1 ? 0 : oneDecimal((i / (n - 1)) * CURVE_WIDTH),
    y: yOf(value),
  }));
  const last = points.at(-1);
  return {
    low,
    high,
    line,
    base: yOf(bankroll),
    falling: last !== undefined && last < bankroll,
    last: last ?? bankroll,
  };
}

export interface StepRow {
  step: number;
  count: number;
  share: number;
  text: string;
}

export function stepRows(histogram: readonly number[], ladder: readonly number[]): StepRow[] {
  const largest = Math.max(1, ...histogram);
  return histogram.map((count, k) => {
    const amount = ladder[k] ?? 0;
    return {
      step: k + 1,
      count,
      share: count / largest,
      text: `${formatAmount(count)}건${amount !== 0 && Number.isFinite(amount) ? ` · ${won(count * amount)}` : ""}`,
    };
  });
}
