// The feed box's state, from the last reply, its fetch time and whether the feed is offered.
import type { PhoneState } from "./controller";
import { relativeTime, type Tone } from "./texts";

export const STALE_MS = 60_000;

export function feedStatus(
  state: PhoneState,
  now: number,
): { label: string; tone: Tone; detail: string; fresh: boolean } {
  const { feed, feedFetchedAt, feedFailed, caps } = state;
  if (caps.feed === "absent") {
    return {
      label: "이 기기에서 지원하지 않음",
      tone: "neutral",
      detail: "결과 수신 상태를 이 기기에서 확인할 수 없습니다. 지원되는 기기에서 확인해 주세요.",
      fresh: false,
    };
  }
  if (feedFailed) {
    return feed
      ? {
          label: "다시 연결 중",
          tone: "warn",
          detail: `서버 응답이 없습니다. 아래 값은 마지막 성공 조회(${relativeTime(feedFetchedAt, now)}) 값입니다.`,
          fresh: false,
        }
      : {
          label: "서버 응답 없음",
          tone: "danger",
          detail: "이 브라우저에서 서버에 연결하지 못했습니다. 화면 수치는 마지막으로 성공한 조회 값입니다.",
          fresh: false,
        };
  }
  const connection = feed?.connection;
  if (!feed || connection === "loading" || connection === "not_linked") {
    return {
      label: "수신 상태 확인 중",
      tone: "neutral",
      detail: "서버에서 결과 수신 상태를 불러오고 있습니다.",
      fresh: false,
    };
  }
  const last = relativeTime(feed.lastReceivedAt, now);
  switch (connection) {
    case "waiting_first_data":
    case "waiting_login":
    case "waiting_multiplay":
      return {
        label: "결과 없음",
        tone: "info",
        detail: "서버에 저장된 결과가 아직 없습니다. 수집이 시작되면 테이블이 나타납니다.",
        fresh: false,
      };
    case "stale":
      return {
        label: "오래된 데이터",
        tone: "warn",
        detail: `60초 이상 새 결과가 없습니다. 화면 수치는 마지막 수신 값입니다. 마지막 수신 ${last}.`,
        fresh: false,
      };
    case "disconnected":
      return {
        label: "연결 끊김",
        tone: "danger",
        detail: `마지막 수신 시각을 확인해 주세요. 화면 수치는 마지막 확인 값입니다. 마지막 수신 ${last}.`,
        fresh: false,
      };
    default:
      return {
        label: "결과 수신 중",
        tone: "ok",
        detail: "최근 60초 안에 서버가 새 결과를 받았습니다. 테이블별 최근 수신 시각은 따로 확인합니다.",
        fresh: true,
      };
  }
}

/** A table whose last result is more than 60 s old. */
export const tableStale = (lastReceivedAt: string | null, now: number): boolean =>
  lastReceivedAt === null || now - Date.parse(lastReceivedAt) > STALE_MS;

/** The bead road: the whole history, column by column, six to a column. */
export function beadColumns<T>(history: readonly T[]): T[][] {
  const columns: T[][] = [];
  history.forEach((item, index) => {
    if (index % 6 === 0) columns.push([]);
    columns.at(-1)?.push(item);
  });
  return columns;
}
