import { formatTime } from "../../domain/format";
import type { StopConfirmation } from "../../domain/run";

/** What a failed check means to the operator, and what to do next; codes without a guide give none. */
export function failureGuide(code: string | null): { text: string; next: string } | null {
  switch (code) {
    case "bridge_session_closed":
    case "network_error":
    case "fetch_failed":
    case "offline":
    case "disconnected":
    case "0":
      return {
        text: "인터넷이나 앱 연결이 잠시 끊겼습니다. 연결 코드 문제는 아닙니다.",
        next: "인터넷을 확인한 뒤 「다시 확인」을 누르세요.",
      };
    case "feed_device_mismatch":
      return {
        text: "다른 PC 에서 하던 실행이라 이 PC 에서는 볼 수 없습니다.",
        next: "그 PC 에서 확인하거나 관리자에게 알리세요.",
      };
    case "live_execution_storage_unavailable":
      return {
        text: "이 PC 에 기록을 남기지 못하고 있습니다.",
        next: "관리자에게 알리세요. 앱 폴더는 지우지 마세요(기록이 사라집니다).",
      };
    case "storage_busy":
      return { text: "서버가 잠시 바쁩니다.", next: "잠시 뒤 같은 화면에서 다시 해 보세요." };
    default:
      return null;
  }
}

/** The bottom bar's line about a stop the server has not confirmed yet; null once it is confirmed. */
export function stopLine(confirmation: StopConfirmation): { text: string; meta: string | null; retry: boolean } | null {
  const server = confirmation.serverState ? `(서버: ${confirmation.serverState})` : "";
  let text: string;
  switch (confirmation.phase) {
    case "confirmed":
      return null;
    case "requested":
      return {
        text: `⏳ 중지를 요청했습니다 — 서버의 완료 확인을 기다리는 중입니다${server}. 완료 전에는 새로 시작하지 않습니다.`,
        meta: null,
        retry: false,
      };
    case "timeout":
      text = `⚠️ 서버의 중지 완료를 20초 안에 확인하지 못했습니다${server}. 새로 시작하지 않습니다 — 「다시 확인」을 누르세요.`;
      break;
    case "error":
      text = "⚠️ 중지 완료를 확인하는 조회가 실패했습니다. 새로 시작하지 않습니다 — 「다시 확인」을 누르세요.";
      break;
  }
  const attempts = confirmation.attempts > 0 ? ` · 확인 ${confirmation.attempts}회` : "";
  return { text, meta: ` · 요청 ${formatTime(confirmation.requestedAt)}${attempts}`, retry: true };
}
