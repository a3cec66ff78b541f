import type { LiveStrategy, ProgressionSystem, RoadPick, RoomMode } from "./model";

export const LADDER_MISSING_TEXT = "🛑 [오류] 단계별 금액 설정이 누락되었습니다! (설정 탭 확인)";
export const NO_RULES_TEXT = "활성 서식이 없어 자동 판단이 없습니다";

/** The short names of log lines and badges. */
export const SYSTEM_LABELS: Record<ProgressionSystem, string> = {
  martingale: "마틴",
  paroli: "파롤리",
  hkcruise: "홍콩",
  dalembert: "다람베르",
};

export const SYSTEM_NAMES: Record<ProgressionSystem, string> = {
  martingale: "마틴게일",
  paroli: "파롤리",
  hkcruise: "홍콩크루즈",
  dalembert: "다람베르",
};

export const ROOM_NAMES: Record<RoomMode, string> = {
  multi: "멀티방",
  single: "싱글방",
  start: "시작방",
  picture: "그림방",
  distribution: "분배방",
};

export const ROOM_LABELS: Record<RoomMode, string> = {
  ...ROOM_NAMES,
  picture: `🎨 ${ROOM_NAMES.picture}`,
  distribution: `🔥 ${ROOM_NAMES.distribution}`,
};

export const roadLabel = (pick: RoadPick): string => (pick === "majority" ? "중국매 종합" : `중국매 ${pick}군`);

export function ruleLabels({ chineseRoad, entries }: LiveStrategy): string[] {
  const conditions = entries.map((entry) => `${entry.pattern.join("")} ▶ ${entry.bet}`);
  return chineseRoad ? [roadLabel(chineseRoad), ...conditions] : conditions;
}

export function ruleSummary({ chineseRoad, entries }: LiveStrategy): string {
  return chineseRoad ? roadLabel(chineseRoad) : `서식 ${entries.length}개`;
}
