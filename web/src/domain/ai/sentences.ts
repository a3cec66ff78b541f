// The sentences the operator's AI says by itself: the run's state, its patterns, an AI's record, the suggestion
// of the league's best AI and the pick lines.
import { formatAmount, formatSigned } from "../format";
import { subject, topic } from "./korean";
import type { LeagueEntry } from "./league";
import { signedPct } from "./league";

export interface RunFacts {
  running: boolean;
  mode: "real" | "virtual" | null;
  tables: number;
  profit: number | null;
  hasPatterns: boolean;
}

export function statusSentence(run: RunFacts): string {
  if (!run.running) {
    const tables =
      run.tables > 0
        ? `지금은 멈춰 있습니다. 테이블 ${run.tables}개가 들어와 있습니다.`
        : "지금은 멈춰 있습니다. 업체 창에서 테이블이 아직 안 들어왔습니다.";
    return run.hasPatterns ? tables : `${tables} 서식이 아직 없어 시작해도 고를 것이 없습니다.`;
  }
  const real = run.mode === "real";
  let text = `${real ? "실베팅" : "가상베팅"}이 돌고 있습니다.`;
  const parts: string[] = [];
  if (run.tables > 0) parts.push(`테이블 ${run.tables}개를 보고 있고`);
  if (run.profit !== null) parts.push(`${real ? "실베팅" : "오늘 가상"} 손익은 ${formatSigned(run.profit)}원입니다.`);
  if (parts.length === 2) text += ` ${parts[0]}, ${parts[1]}`;
  else if (parts[0]?.endsWith("있고")) text += ` 테이블 ${run.tables}개를 보고 있습니다.`;
  else if (parts[0]) text += ` ${parts[0]}`;
  return text;
}

export const startedSentence = (mode: "real" | "virtual") =>
  `${mode === "real" ? "실베팅" : "가상베팅"}을 시작했습니다.`;

export const stoppedSentence = (profit: number | null) =>
  profit !== null && profit >= 0 ? `멈췄습니다. 이번 실행 손익은 ${formatAmount(profit)}원이었습니다.` : "멈췄습니다.";

function listText(entries: readonly string[]): string {
  const head = entries.slice(0, 5).join(", ");
  return entries.length > 5 ? `${head} 외 ${entries.length - 5}개` : head;
}

/** The patterns in force; with a run on other ones, both. */
export function patternsSentence(current: readonly string[], running: readonly string[] | null): string {
  const same = running === null || running.join("|") === current.join("|");
  if (same) {
    const list = running ?? current;
    return list.length > 0
      ? `켜 둔 서식은 ${listText(list)}입니다.`
      : "켜 둔 서식이 없습니다. 서식이 없으면 자동으로 고르지 않습니다.";
  }
  const now = running.length > 0 ? `지금 실행은 ${listText(running)}로 겁니다.` : "지금 실행은 서식 없이 갑니다.";
  return `${now} 바꿔 둔 서식(${current.length > 0 ? listText(current) : "없음"})은 다음 실행부터입니다.`;
}

export function aiRecordSentence(entry: LeagueEntry): string {
  const name = entry.profile.name;
  const { decisions, winRatePct, profit, returnPct } = entry.stats;
  if (decisions <= 0) return `${topic(name)} 아직 고른 판이 없습니다. 조건이 맞는 판이 나오면 그때부터 알려 드립니다.`;
  const head = `${topic(name)} 지금까지 ${formatAmount(decisions)}번 골랐고 적중률 ${Math.round(winRatePct)}%`;
  return profit !== undefined
    ? `${head}, 가상 손익 ${formatSigned(profit)} 포인트입니다.`
    : `${head}, 가상 수익률 ${signedPct(returnPct)}입니다.`;
}

export interface Yesterday {
  aiId: string;
  name: string;
  profit: number;
  day: string;
  newFollowersToday: number;
}

/** The yesterday part of a suggestion, for yesterday's best AI in profit; empty otherwise. */
export function yesterdayPart(top: LeagueEntry | null, yesterday: Yesterday | null): string {
  if (!yesterday || yesterday.profit <= 0) return "";
  const facts = `따라갔다면 가상 ${formatSigned(yesterday.profit)}원 · 오늘 ${yesterday.newFollowersToday}명 새로 따라감`;
  return yesterday.aiId === top?.profile.id
    ? ` 어제도 가장 많이 벌었습니다(${facts}).`
    : ` 어제는 ${subject(yesterday.name)} 가장 많이 벌었습니다(${facts}).`;
}

/** The suggestion to follow the league's best AI. */
export function topSuggestion(top: LeagueEntry, yesterday: Yesterday | null): string {
  const { decisions, winRatePct, returnPct, followers } = top.stats;
  let text = `${topic(top.profile.name)} 최근 ${formatAmount(decisions)}번 골라 적중률 ${Math.round(winRatePct)}%, 가상 수익률 ${signedPct(returnPct)}로 1위입니다.`;
  if (followers > 0) text += ` ${formatAmount(followers)}명이 따라가고 있습니다.`;
  text += yesterdayPart(top, yesterday);
  return `${text} 따라가 볼까요? 실베팅을 켜지 않으면 가상으로만 따라갑니다.`;
}

export interface Pick {
  aiId: string;
  aiName: string;
  tableId: string;
  tableName?: string;
  roundId: string;
  side: "P" | "B" | "T";
  step: number;
  amount: number;
  at: number;
  mine: boolean;
}

const SIDE_WORDS = { P: "플레이어", B: "뱅커", T: "타이" } as const;

export const pickText = (pick: Pick) =>
  `${pick.tableName || pick.tableId} · ${SIDE_WORDS[pick.side]} · ${pick.step}단계 ${formatAmount(pick.amount)}`;

export const pickKey = (pick: Pick) => `pick:${pick.aiId}|${pick.tableId}|${pick.roundId}`;
export const pickLineId = (pick: Pick) => `picks:${pick.aiId}:${Math.floor(pick.at / 60_000)}`;

export const GREETING_OWN = (name: string) =>
  `${name}입니다. 지금 상황을 알려 드리고, 제가 고르면 여기서 바로 말씀드립니다.`;
export const GREETING_NONE =
  "아직 내 AI 가 없습니다. 지금 서식으로 하나 만들면, 그 AI 가 여기서 상황을 알려 드리고 고른 판을 말씀드립니다.";
export const PHONE_SUGGESTION = "휴대폰으로 연결해 두면 밖에서도 보고 멈추거나 켤 수 있습니다.";
