import type { Outcome, Side } from "../../../domain/baccarat";
import { type LiveStrategy, type RoadPick, roadLabel, type StrategyPattern } from "../../../domain/strategy";
import type { Notice } from "../widgets/notice";

export type PatternType = StrategyPattern["type"];

/** What the editor holds while it is open. */
export interface PatternDraft {
  type: PatternType;
  road: RoadPick;
  name: string;
  /** The lock's digits as typed; empty for no lock. */
  digits: string;
  text: string;
  exact: boolean;
}

export const ROAD_CHOICES: readonly { pick: RoadPick; label: string }[] = [
  { pick: "1", label: "1군매 픽" },
  { pick: "2", label: "2군매 픽" },
  { pick: "3", label: "3군매 픽" },
  { pick: "majority", label: "종합(홍)다수" },
];

export const MAX_LOCK_DIGITS = 6;
const MIN_LOCK_DIGITS = 4;
export const RECEIVED_SHOWN = 12;

const defaultName = (patterns: readonly StrategyPattern[]) => `서식 ${patterns.length + 1}`;

export function newDraft(patterns: readonly StrategyPattern[]): PatternDraft {
  return { type: "normal", road: "majority", name: defaultName(patterns), digits: "", text: "", exact: false };
}

/** One line per sequence of at least two elements: the condition, "-", the side to bet. */
export function sequencesText(sequences: readonly (readonly Outcome[])[]): string {
  return sequences
    .filter((sequence) => sequence.length >= 2)
    .map((sequence) => `${sequence.slice(0, -1).join("")}-${sequence.at(-1)}`)
    .join("\n");
}

/** The editor of a stored pattern; `digits` are those just typed to unlock it. */
export function draftOf(pattern: StrategyPattern, digits: string): PatternDraft {
  return {
    type: pattern.type,
    road: pattern.chineseType ?? "majority",
    name: pattern.name,
    digits,
    text: sequencesText(pattern.sequences),
    exact: pattern.exact === true,
  };
}

/** "자세히 설정" starts open where it holds something. */
export const detailsOpenFor = (pattern: StrategyPattern): boolean =>
  pattern.type === "chinese" || pattern.password !== undefined || pattern.exact === true;

export const sameDraft = (a: PatternDraft, b: PatternDraft): boolean =>
  a.type === b.type &&
  a.road === b.road &&
  a.name === b.name &&
  a.digits === b.digits &&
  a.text === b.text &&
  a.exact === b.exact;

/** Switching the type renames a pattern that still carries the other type's kind of name. */
export function withType(draft: PatternDraft, type: PatternType, patterns: readonly StrategyPattern[]): PatternDraft {
  if (type === draft.type) return draft;
  const name = draft.name.trim();
  if (type === "normal") {
    return { ...draft, type, name: name === "" || name.startsWith("중국매") ? defaultName(patterns) : draft.name };
  }
  const isDefault = name === "" || /^서식 \d+$/.test(name) || name.startsWith("My Pattern");
  return { ...draft, type, digits: "", name: isDefault ? roadLabel(draft.road) : draft.name };
}

export const withRoad = (draft: PatternDraft, road: RoadPick): PatternDraft => ({
  ...draft,
  road,
  name: roadLabel(road),
});

const ALLOWED = /^[PBpb\-\n: ]*$/;

export type Parsed = { sequences: Side[][] } | { notice: Notice } | { editorNote: string };

/** The words the roulette edition reads the two letters as: the sides of its outside-bet axis. */
export type SideWords = Readonly<Record<Side, string>>;

/** The sequences of a normal pattern's text, or the first reason it cannot be saved. */
export function parsePatternText(draft: Pick<PatternDraft, "digits" | "text">, words?: SideWords): Parsed {
  const { digits, text } = draft;
  if (digits !== "" && (digits.length < MIN_LOCK_DIGITS || digits.length > MAX_LOCK_DIGITS)) {
    return {
      notice: {
        tone: "danger",
        title: "⚠️ 비밀번호 오류",
        msg: "비밀번호는 최소 4자리, 최대 6자리의\n숫자로 설정해야 합니다.",
      },
    };
  }
  if (!ALLOWED.test(text)) {
    return {
      notice: {
        tone: "danger",
        title: "⚠️ 입력 오류",
        msg: words
          ? `허용되지 않은 문자가 포함되어 있습니다.\n(B(${words.B}), P(${words.P}), 대쉬, 콜론, 공백, 줄바꿈만 가능)`
          : "허용되지 않은 문자가 포함되어 있습니다.\n(P, B, 대쉬, 콜론, 공백, 줄바꿈만 가능)",
      },
    };
  }
  const pieces = text
    .split(/[\n:]/)
    .map((piece) => piece.trim())
    .filter(Boolean);
  if (pieces.length === 0) return { editorNote: "최소 1개 이상의 서식을 입력하세요." };
  const sequences: Side[][] = [];
  for (const [index, piece] of pieces.entries()) {
    const parts = piece
      .toUpperCase()
      .split("-")
      .map((part) => part.replace(/\s/g, ""));
    const [left = "", right = ""] = parts;
    if (parts.length !== 2 || left === "" || (right !== "P" && right !== "B")) {
      return {
        notice: {
          tone: "danger",
          title: "⚠️ 입력 규격 오류",
          msg: `${index + 1}번째 줄의 형식이 올바르지 않습니다.\n올바른 예시: ${
            words ? `BBP-P (${words.B} ${words.B} ${words.P} → ${words.P})` : "PPB-P"
          }`,
        },
      };
    }
    sequences.push([...(left as string)].map((letter) => letter as Side).concat(right));
  }
  return { sequences };
}

const chineseActive = (patterns: readonly StrategyPattern[], except?: string) =>
  patterns.some((pattern) => pattern.active && pattern.type === "chinese" && pattern.id !== except);
const anyActive = (patterns: readonly StrategyPattern[], except?: string) =>
  patterns.some((pattern) => pattern.active && pattern.id !== except);

export interface SaveInput {
  draft: PatternDraft;
  patterns: readonly StrategyPattern[];
  /** The pattern being edited; none for a new one. */
  editing: StrategyPattern | null;
  nowMs: number;
  /** The stored form of the lock's digits. */
  lock: (digits: string) => Promise<string>;
  /** The roulette edition's words for the two letters. */
  words?: SideWords;
}

export type Saved =
  | { patterns: StrategyPattern[]; saved: StrategyPattern; savedOff: boolean }
  | { notice: Notice }
  | { editorNote: string };

/** The list with the editor's pattern saved into it, or why it is refused. */
export async function savePattern({ draft, patterns, editing, nowMs, lock, words }: SaveInput): Promise<Saved> {
  let saved: StrategyPattern;
  if (draft.type === "chinese") {
    if (draft.name.trim() === "") return { editorNote: "서식 제목을 입력하세요." };
    saved = {
      id: editing?.id ?? String(nowMs),
      type: "chinese",
      name: draft.name,
      sequences: [],
      active: editing ? editing.active : !anyActive(patterns),
      chineseType: draft.road,
    };
  } else {
    const parsed = parsePatternText(draft, words);
    if (!("sequences" in parsed)) return parsed;
    saved = {
      id: editing?.id ?? String(nowMs),
      type: "normal",
      name: draft.name,
      sequences: parsed.sequences,
      active: editing ? editing.active : !chineseActive(patterns),
      ...(draft.exact && { exact: true as const }),
      ...(draft.digits !== "" && { password: await lock(draft.digits) }),
    };
  }
  const list = editing
    ? patterns.map((pattern) => (pattern.id === editing.id ? saved : pattern))
    : [...patterns, saved];
  return { patterns: list, saved, savedOff: !editing && !saved.active };
}

export const SAVED_OFF_NOTICE: Notice = {
  tone: "info",
  title: "⚠️ 활성화 제약",
  msg: "동시 활성화 규칙에 의해\n새 서식이 비활성화 상태로 저장되었습니다.",
};

/** Why switching a pattern on is refused; switching off never is. */
export function switchRefusal(patterns: readonly StrategyPattern[], id: string): Notice | null {
  const pattern = patterns.find((candidate) => candidate.id === id);
  if (!pattern || pattern.active) return null;
  if (pattern.type === "chinese" && anyActive(patterns, id)) {
    return {
      tone: "danger",
      title: "⚠️ 활성화 불가",
      msg: "중국매 서식은 다른 서식과 동시에 사용할 수 없습니다.\n활성화된 다른 서식을 모두 비활성화해주세요.",
    };
  }
  if (pattern.type === "normal" && chineseActive(patterns, id)) {
    return {
      tone: "danger",
      title: "⚠️ 활성화 불가",
      msg: "현재 중국매 서식이 활성화되어 있습니다.\n일반 서식을 켜려면 중국매 서식을 먼저 꺼주세요.",
    };
  }
  return null;
}

export const toggled = (patterns: readonly StrategyPattern[], id: string): StrategyPattern[] =>
  patterns.map((pattern) => (pattern.id === id ? { ...pattern, active: !pattern.active } : pattern));

export function activationLine(patterns: readonly StrategyPattern[], running: boolean): string {
  const count = patterns.filter((pattern) => pattern.active).length;
  return `[서식 설정 변경] 서식이 ${count}개 활성화 되었습니다.${running ? " (다음 실행부터 적용)" : ""}`;
}

/** The badge of a pattern in the list. */
export function patternBadge(pattern: StrategyPattern): string {
  if (pattern.type === "normal") return `${pattern.sequences.length}개`;
  const pick = pattern.chineseType ?? "majority";
  return pick === "majority" ? "종합" : `${pick}군`;
}

/** The condition table the engine holds although the list is empty, as the list view shows it. */
export function receivedTable(
  strategy: LiveStrategy,
  words?: SideWords,
): { road: string | null; count: number; text: string } | null {
  if (strategy.patterns.length > 0 || (strategy.entries.length === 0 && strategy.chineseRoad === "")) return null;
  const road = strategy.chineseRoad ? roadLabel(strategy.chineseRoad) : null;
  const word = (letter: string) => (words && (letter === "P" || letter === "B") ? words[letter] : letter);
  const shown = strategy.entries
    .slice(0, RECEIVED_SHOWN)
    .map((entry) =>
      words ? `${entry.pattern.map(word).join(" ")}-${word(entry.bet)}` : `${entry.pattern.join("")}-${entry.bet}`,
    );
  const more = strategy.entries.length - RECEIVED_SHOWN;
  const text = [road, shown.join(" · ")].filter(Boolean).join(" · ") + (more > 0 ? ` 외 ${more}개` : "");
  return { road, count: strategy.entries.length, text };
}

export function unlockPrompt(purpose: "edit" | "delete"): string {
  return (
    "실수로 고치거나 지우는 것을 막는 잠금입니다. " +
    (purpose === "delete" ? "삭제하려면" : "고치려면") +
    " 서식에 걸어 둔 비밀번호를 입력하세요. (활성화 켜고 끄기는 잠기지 않습니다)"
  );
}

// The roulette edition's keys -----------------------------------------------------------------------------------

const currentLine = (text: string): string => text.slice(text.lastIndexOf("\n") + 1);
const endsWithBet = (line: string): boolean => /-\s*[PBpb]\s*$/.test(line);

/** Which of the roulette edition's keys can be pressed for the text typed so far. */
export function keyStates(text: string): { side: boolean; arrow: boolean; nextLine: boolean; erase: boolean } {
  const line = currentLine(text);
  return {
    side: !endsWithBet(line),
    arrow: !line.includes("-") && /[PBpb]/.test(line),
    nextLine: endsWithBet(line),
    erase: text !== "",
  };
}

export type PatternKey = "B" | "P" | "arrow" | "nextLine" | "erase";

/** The text after a key: a side letter, the "-" before the side to bet, a line break, or one character less. */
export function pressKey(text: string, key: PatternKey): string {
  switch (key) {
    case "B":
    case "P":
      return text + key;
    case "arrow":
      return `${text}-`;
    case "nextLine":
      return `${text}\n`;
    case "erase":
      return text.slice(0, -1);
  }
}

/** Each non-empty line read back in words, "-" read as "→". */
export function readBack(text: string, words: SideWords): string[] {
  return text
    .split("\n")
    .map((line) => line.trim())
    .filter(Boolean)
    .map((line) =>
      [...line.replace(/\s/g, "")]
        .map((char) => {
          const upper = char.toUpperCase();
          return upper === "P" || upper === "B" ? words[upper] : char === "-" ? "→" : char;
        })
        .join(" "),
    );
}
