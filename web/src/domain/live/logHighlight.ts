// The highlighting of the status board's log lines: one ordered table of patterns and styles, joined into one
// alternation, so that at one position the earlier row wins and text between matches stays plain.

export type LogStyle =
  | "phaseMartin"
  | "phaseParoli"
  | "phaseHk"
  | "phaseDal"
  | "block"
  | "orangeDeep"
  | "highlight"
  | "success"
  | "warn"
  | "info"
  | "win"
  | "lose"
  | "tie"
  | "spotP"
  | "spotB"
  | "amt"
  | "dim"
  | "muted"
  | "manual";

export const LOG_HIGHLIGHTS: readonly (readonly [source: string, style: LogStyle])[] = [
  [String.raw`\(마틴\)`, "phaseMartin"],
  [String.raw`\(파롤리\)`, "phaseParoli"],
  [String.raw`\(홍콩\)`, "phaseHk"],
  [String.raw`\(다람베르\)`, "phaseDal"],
  [String.raw`\[분배단계\]`, "block"],
  [String.raw`\[개별분배\]`, "orangeDeep"],
  [String.raw`\[목표달성\]`, "highlight"],
  [String.raw`\[일괄 취소\]`, "block"],
  [String.raw`\[대그룹 (?:동기화|맞춤) 가동\]`, "block"],
  [String.raw`\[분배 해제 성공\]`, "success"],
  [String.raw`\[\d+조 개설\]`, "orangeDeep"],
  [String.raw`\[\d+조 합류\]`, "warn"],
  [String.raw`\[\d+조 (?:출격|시작)\]`, "block"],
  [String.raw`\[\d+조 편성 취소\]`, "warn"],
  [String.raw`\[\d+조 (?:작전 )?성공\]`, "success"],
  [String.raw`\[\d+조\] 비동기 (?:타겟|대상) 재도달!`, "orangeDeep"],
  ["적중 수익 중지", "info"],
  ["미적중 손절 중지", "block"],
  [String.raw`중지\((?:Lock|잠금|잠김)\)`, "highlight"],
  [String.raw`자동 적중\(\+[\d,]+\)`, "win"],
  [String.raw`대그룹 적중 \(\+[\d,]+\)`, "win"],
  [String.raw`(?:동기화|비동기|맞춤) 적중\(\+[\d,]+\)`, "win"],
  [String.raw`수동 적중\(\+[\d,]+\)`, "win"],
  [String.raw`적중 ?\(\+[\d,]+\)`, "win"],
  [String.raw`대그룹 미적중 \(-[\d,]+\)`, "lose"],
  [String.raw`(?:동기화|비동기|맞춤) 미적중 \(-[\d,]+\)`, "lose"],
  [String.raw`미적중 ?\(-[\d,]+\)`, "lose"],
  ["수동 미적중", "lose"],
  [String.raw`분배 무승부 \(유지\)`, "tie"],
  [String.raw`무승부 ?\([^)]*\)`, "tie"],
  [String.raw`(?<=누적 수익이 )\+[\d,]+원`, "info"],
  [String.raw`(?<=누적 손실이 )[\d,]+원`, "block"],
  [String.raw`(?<=누적 수익 )\(\+[\d,]+\)`, "success"],
  [String.raw`(?<=1단계로 리셋하고 |처음\(1단계\)으로 돌리고 )\S+?(?=을(?:\(를\))? 재개합니다)`, "highlight"],
  [String.raw`(?<=미적중 베팅금 합계: )[\d,]+원`, "block"],
  [String.raw`(?<=기억된 )\d+단계`, "highlight"],
  [String.raw`(?<=가장 높은 단계인 )\d+단계`, "highlight"],
  [String.raw`(?<=출현으로 )\d+단계`, "highlight"],
  [String.raw`(?<=다음 슈를 위해 )\d+단계`, "highlight"],
  [String.raw`(?<=다음 베팅 때 )\d+단계`, "highlight"],
  [String.raw`\d+단계(?= 미적중으로 패턴 )`, "highlight"],
  [String.raw`(?<=저장된 패턴 )\S+?(?=의 가장 높은| 출현으로)`, "highlight"],
  [String.raw`(?<=미적중으로 패턴 )\S+?(?=을(?:\(를\))? 저장)`, "highlight"],
  [String.raw`\[[^\]]+\](?= 위험 알림 단계)`, "tie"],
  [
    String.raw`\[[^\]]+\](?= \[첫 슈에 시작\]| \[즉시 시작\] 현재 진행 중인| \[단일 (?:사이클|회차 묶음)\])`,
    "orangeDeep",
  ],
  [String.raw`\[[^\]]+\](?= \[즉시 시작\]| 그림방 (?:사이클|회차 묶음|타겟|대상) 적중!)`, "info"],
  [String.raw`(?:\(역\))?플레이어`, "spotP"],
  [String.raw`(?:\(역\))?뱅커`, "spotB"],
  [String.raw`\| [\d,]+(?= |$)`, "amt"],
  [String.raw`\(공베팅\)`, "dim"],
  [String.raw`(?<=^↳ (?:\(역\))?(?:플레이어|뱅커) \| [\d,]+(?: \(공베팅\))? )\| [^→]+?(?= →|$)`, "muted"],
  ["수동 베팅", "manual"],
];

export interface LogPiece {
  text: string;
  style: LogStyle | null;
}

const JOINED = new RegExp(LOG_HIGHLIGHTS.map(([source]) => `(${source})`).join("|"), "gu");

/** Splits a log text into plain and styled pieces, in order; joined again they give the text back. */
export function highlightLog(text: string): LogPiece[] {
  const pieces: LogPiece[] = [];
  let plainFrom = 0;
  JOINED.lastIndex = 0;
  for (let match = JOINED.exec(text); match !== null; match = JOINED.exec(text)) {
    if (match[0] === "") {
      JOINED.lastIndex += 1;
      continue;
    }
    const group = match.findIndex((value, index) => index > 0 && value !== undefined);
    const style = LOG_HIGHLIGHTS[group - 1]?.[1] ?? null;
    if (match.index > plainFrom) pieces.push({ text: text.slice(plainFrom, match.index), style: null });
    pieces.push({ text: match[0], style });
    plainFrom = match.index + match[0].length;
  }
  if (plainFrom < text.length) pieces.push({ text: text.slice(plainFrom), style: null });
  return pieces;
}
