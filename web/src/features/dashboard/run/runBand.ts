// What the run band says while a run goes on: which source bets, how the followed AIs pace, and the rest after the
// profit cap.
import type { Bet } from "../../../domain/live";

export interface SourceChip {
  label: string;
  tone: "ok" | "warn";
  detail: string;
}

/** "AI <n>개" for several, else the one name with "AI " before it unless it has it already. */
export function aiLabel(names: readonly string[]): string | null {
  if (names.length === 0) return null;
  if (names.length > 1) return `AI ${names.length}개`;
  const name = names[0] as string;
  return name.startsWith("AI") ? name : `AI ${name}`;
}

/** The chip of what bets now: the patterns, the followed AIs, both or neither; none without copy or follows. */
export function sourceChip(facts: {
  copyActive: boolean;
  followed: readonly string[];
  patterns: readonly string[];
}): SourceChip | null {
  const { copyActive, followed, patterns } = facts;
  if (!copyActive && followed.length === 0) return null;
  const shownPatterns =
    patterns.length === 0 ? null : patterns.length === 1 ? `서식 ${patterns[0]}` : `서식 ${patterns.length}개`;
  const ai = aiLabel(followed);
  if (copyActive && shownPatterns) {
    return {
      label: ai ? `${shownPatterns} + ${ai}` : "서식 + AI 따라가기",
      tone: "ok",
      detail: "서식과 따라가는 AI 가 둘 다 주문을 냅니다.",
    };
  }
  if (copyActive) {
    return {
      label: ai ? `${ai} 따라가기` : "AI 따라가기",
      tone: "ok",
      detail: "켜 둔 서식이 없어 따라가는 AI 만 주문을 냅니다.",
    };
  }
  if (shownPatterns) {
    return {
      label: `${shownPatterns} · AI 안 걸림`,
      tone: "warn",
      detail: "따라가기는 켜져 있지만 AI 는 지금 걸지 않습니다. 나가는 주문은 전부 서식이 낸 것입니다.",
    };
  }
  return {
    label: "아무것도 안 걸림",
    tone: "warn",
    detail: "켜 둔 서식도 없고 AI 도 걸지 않아 새 주문이 나가지 않습니다.",
  };
}

/** "방금", "<m>분 전", "<h>시간 전" or "<d>일 전". */
export function agoText(ms: number): string {
  const minutes = Math.floor(Math.max(0, ms) / 60_000);
  if (minutes < 1) return "방금";
  if (minutes < 60) return `${minutes}분 전`;
  if (minutes < 1_440) return `${Math.floor(minutes / 60)}시간 전`;
  return `${Math.floor(minutes / 1_440)}일 전`;
}

export interface FollowedPace {
  name: string;
  everyMinutes: number | null;
  lastPickAt: string | null;
  startedAt: string | null;
}

const JUST_COPIED_MS = 90_000;
const time = (text: string | null): number | null => {
  const at = text === null ? Number.NaN : Date.parse(text);
  return Number.isFinite(at) ? at : null;
};

/** The copy bets of one AI placed in this run: not cancelled, matched "AI:<name>", at or after the run's start. */
function copyBetsOf(name: string, bets: readonly Bet[], runStart: number): Bet[] {
  return bets.filter(
    (bet) =>
      bet.origin === "copy" && bet.outcome !== "cancelled" && bet.matched === `AI:${name}` && bet.placedAt >= runStart,
  );
}

/** One line per followed AI, then what the band says of them all. */
export function paceLines(
  paces: readonly FollowedPace[],
  bets: readonly Bet[],
  runStart: number,
  now: number,
): { lines: string[]; headline: string; just: boolean } | null {
  if (paces.length === 0) return null;
  let lastCopy: { name: string; at: number } | null = null;
  const lines = paces.map((pace) => {
    const copies = copyBetsOf(pace.name, bets, runStart);
    for (const bet of copies)
      if (!lastCopy || bet.placedAt > lastCopy.at) lastCopy = { name: pace.name, at: bet.placedAt };
    const every =
      pace.everyMinutes !== null && pace.everyMinutes > 0 ? `보통 ${pace.everyMinutes}분에 한 번` : "간격 모름";
    const lastPick = time(pace.lastPickAt);
    const picked = lastPick === null ? "" : ` · 마지막 픽 ${agoText(now - lastPick)}`;
    const count = copies.length > 0 ? ` · 이번 실행 ${copies.length}판` : "";
    return `${pace.name} — ${every}${picked}${count}`;
  });
  const last = lastCopy as { name: string; at: number } | null;
  if (last && now - last.at < JUST_COPIED_MS)
    return { lines, headline: `방금 ${last.name} 따라 걸었습니다`, just: true };
  const since = Math.max(runStart, last?.at ?? 0, ...paces.map((pace) => time(pace.startedAt) ?? 0));
  const minutes = Math.floor(Math.max(0, now - since) / 60_000);
  const waited = minutes >= 60 ? ` · ${Math.floor(minutes / 60)}시간째` : minutes >= 1 ? ` · ${minutes}분째` : "";
  const who = paces.length === 1 ? (paces[0] as FollowedPace).name : `AI ${paces.length}개`;
  return { lines, headline: `${who} 다음 픽 기다리는 중${waited}`, just: false };
}

export const PACE_NOTE =
  "AI 마다 고르는 간격이 있어 그 사이에는 걸지 않습니다. 간격이 지나도 그 AI 의 조건이 맞는 판이 와야 겁니다.";
export const REST_NOTES = [
  "수익 상한에 닿아 재시작 타임 동안 쉽니다.",
  "그동안 서식 · AI 복사는 걸지 않고, 업체 접속이 끊기지 않게 13분마다 세션 유지 1,000원만 겁니다.",
  "시간이 되면 1단계부터 다시 겁니다.",
];
