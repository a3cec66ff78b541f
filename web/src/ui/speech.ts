// Reading aloud in Korean, and the page's list of the AI picks the server handed over: new picks are announced once.
import { formatAmount } from "../domain/format";
import { getAiVoice, getPickAlerts, playSound } from "./sounds";

const MAX_SPOKEN = 200;
const MAX_WAITING = 3;
const PICK_SPEECH_GAP_MS = 8_000;
const PICKS_KEPT = 50;
const SEEN_KEPT = 200;

/** The first installed voice whose language is Korean; none without speech synthesis. */
export function koreanVoice(): SpeechSynthesisVoice | null {
  if (typeof speechSynthesis === "undefined") return null;
  try {
    return speechSynthesis.getVoices().find((voice) => voice.lang.toLowerCase().startsWith("ko")) ?? null;
  } catch {
    return null;
  }
}

/** What a voice should read of a text: no addresses, quotes or emoji, the list marks as pauses, 200 characters. */
export function speechText(text: string): string {
  return text
    .replace(/https?:\/\/\S*/gi, "")
    .replace(/▶/g, " 다음 ")
    .replace(/[«»"“”]/g, "")
    .replace(/[·•|]/g, ", ")
    .replace(/\p{Extended_Pictographic}/gu, "")
    .replace(/\s+/g, " ")
    .trim()
    .slice(0, MAX_SPOKEN);
}

let waiting = 0;

/** Reads a text aloud with the Korean voice while reading aloud is on (or forced); whether it was queued. */
export function speakText(text: string, options: { force?: boolean; urgent?: boolean } = {}): boolean {
  if (!options.force && !getAiVoice()) return false;
  const voice = koreanVoice();
  const spoken = speechText(text);
  if (!voice || spoken === "") return false;
  try {
    if (options.urgent || waiting >= MAX_WAITING) {
      speechSynthesis.cancel();
      waiting = 0;
    }
    const utterance = new SpeechSynthesisUtterance(spoken);
    utterance.voice = voice;
    utterance.lang = voice.lang || "ko-KR";
    utterance.rate = 0.95;
    const done = () => {
      waiting = Math.max(0, waiting - 1);
    };
    utterance.onend = done;
    utterance.onerror = done;
    waiting += 1;
    speechSynthesis.speak(utterance);
    return true;
  } catch {
    return false;
  }
}

/** One AI pick as the server hands it to a run that follows the AI. */
export interface AiPick {
  aiId: string;
  aiName: string;
  tableId: string;
  tableName?: string;
  roundId: string;
  side: string;
  step: number;
  amount: number;
  at: number;
  mine: boolean;
}

const SIDE_WORDS: Readonly<Record<string, string>> = { B: "뱅커", P: "플레이어", T: "타이" };

let lastAnnounced: number | null = null;

/** Speaks one pick, at most once in 8 s: the AI, the side and the stake. */
export function announcePick(pick: AiPick, now = Date.now()): boolean {
  if (lastAnnounced !== null && now - lastAnnounced < PICK_SPEECH_GAP_MS) return false;
  const name = pick.mine ? "내 AI" : pick.aiName;
  const stake = `${pick.step}단계 ${formatAmount(pick.amount)}원`;
  const spoken = speakText([name, SIDE_WORDS[pick.side] ?? pick.side, stake].join(", "));
  if (spoken) lastAnnounced = now;
  return spoken;
}

const pickKey = (pick: AiPick) => `${pick.aiId}|${pick.tableId}|${pick.roundId}`;

let kept: AiPick[] = [];
let seen = new Set<string>();
const listeners = new Set<(picks: readonly AiPick[]) => void>();

/** A pick of a server reply, or null when it lacks what identifies it. */
export function pickOf(raw: unknown): AiPick | null {
  if (!raw || typeof raw !== "object") return null;
  const item = raw as Record<string, unknown>;
  const text = (value: unknown) => (typeof value === "string" || typeof value === "number" ? String(value) : "");
  const aiId = text(item.aiId);
  const tableId = text(item.tableId);
  const roundId = text(item.roundId);
  if (!aiId || !tableId || !roundId) return null;
  const at = typeof item.at === "number" ? item.at : Date.parse(text(item.at));
  return {
    aiId,
    aiName: text(item.aiName) || aiId,
    tableId,
    ...(typeof item.tableName === "string" && { tableName: item.tableName }),
    roundId,
    side: text(item.side),
    step: Number(item.step) || 1,
    amount: Number(item.amount) || 0,
    at: Number.isFinite(at) ? at : Date.now(),
    mine: item.mine === true,
  };
}

/** Keeps the picks not seen before (the last 50), tells the subscribers and answers the new ones. */
export function acceptPicks(raw: unknown): AiPick[] {
  if (!Array.isArray(raw)) return [];
  const fresh: AiPick[] = [];
  for (const item of raw) {
    const pick = pickOf(item);
    if (!pick || seen.has(pickKey(pick))) continue;
    seen.add(pickKey(pick));
    fresh.push(pick);
  }
  if (fresh.length === 0) return fresh;
  kept = [...kept, ...fresh].slice(-PICKS_KEPT);
  if (seen.size > SEEN_KEPT) seen = new Set(kept.map(pickKey));
  for (const listener of listeners) {
    try {
      listener(kept);
    } catch {
      // A failing subscriber is skipped.
    }
  }
  return fresh;
}

export const currentPicks = (): readonly AiPick[] => kept;

export function subscribePicks(listener: (picks: readonly AiPick[]) => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** New picks of a server reply: with pick alerts on, the bet sound and the first one read aloud. */
export function notePicks(raw: unknown, now = Date.now()): void {
  const fresh = acceptPicks(raw);
  const first = fresh[0];
  if (!first || !getPickAlerts()) return;
  playSound("bet");
  announcePick(first, now);
}

/** Forgets the picks and the speech state, for tests. */
export function resetSpeech(): void {
  kept = [];
  seen = new Set();
  listeners.clear();
  lastAnnounced = null;
  waiting = 0;
}
