import type { CloseReason } from "../domain/bridge";

export type Tone = "neutral" | "info" | "ok" | "warn" | "danger";
export interface StatusText {
  title: string;
  detail: string;
  tone: Tone;
}

export const FEED_CONNECTIONS: Readonly<Record<string, StatusText>> = {
  not_linked: {
    title: "접속 안 됨",
    detail: "연결 코드로 접속하면 서버에 저장된 결과 수신 상태를 확인할 수 있습니다.",
    tone: "neutral",
  },
  loading: { title: "수신 상태 확인 중", detail: "서버에서 결과 수신 상태를 불러오고 있습니다.", tone: "neutral" },
  unreachable: {
    title: "서버 응답 없음",
    detail: "이 브라우저에서 서버에 연결하지 못했습니다. 화면 수치는 마지막으로 성공한 조회 값입니다.",
    tone: "danger",
  },
  waiting_login: {
    title: "로그인 대기",
    detail: "게임 사이트에 로그인해 주세요. 게임 사이트 로그인은 이 앱의 접속과 따로입니다.",
    tone: "info",
  },
  waiting_multiplay: {
    title: "멀티플레이 대기",
    detail: "게임 창에서 멀티플레이(테이블 목록)를 열어 주세요.",
    tone: "info",
  },
  waiting_first_data: {
    title: "결과 수신 대기",
    detail: "서버에 저장된 결과가 아직 없습니다. 수집이 시작되면 테이블이 나타납니다.",
    tone: "info",
  },
  receiving: {
    title: "결과 수신 중",
    detail: "최근 60초 안에 서버가 새 결과를 받았습니다. 테이블별 최근 수신 시각은 따로 확인합니다.",
    tone: "ok",
  },
  stale: {
    title: "수신 지연",
    detail: "60초 이상 새 결과가 없습니다. 화면 수치는 마지막 수신 값입니다.",
    tone: "warn",
  },
  disconnected: {
    title: "연결 끊김",
    detail: "마지막 수신 시각을 확인해 주세요. 화면 수치는 마지막 확인 값입니다.",
    tone: "danger",
  },
};

const BRIDGE_CONNECTIONS: Readonly<Record<string, StatusText>> = {
  not_linked: {
    title: "등록 안 됨",
    detail: "이 PC 에 접속 정보가 없습니다. 계정의 연결 코드로 접속하세요.",
    tone: "neutral",
  },
  unchecked: {
    title: "서버 확인 대기",
    detail: "저장된 접속 정보가 있지만 아직 서버에서 확인하지 않았습니다.",
    tone: "info",
  },
  connected: { title: "서버 확인됨", detail: "이 PC 의 접속이 서버에서 확인되었습니다.", tone: "ok" },
  offline: {
    title: "서버 연결 실패",
    detail: "접속 정보는 유지되지만 서버에 닿지 못했습니다. 로그아웃된 것이 아닙니다.",
    tone: "warn",
  },
  revoked: {
    title: "연결 해제됨",
    detail:
      "관리자가 이 기기를 해제했습니다. 저장된 접속 정보는 삭제되었으며, 계정의 현재 연결 코드를 다시 입력하면 접속할 수 있습니다.",
    tone: "danger",
  },
  expired: {
    title: "기기 인증 만료",
    detail:
      "이 기기에 발급된 접속 정보의 기간이 끝나 정리되었습니다. 계정의 현재 연결 코드를 입력하면 다시 접속할 수 있습니다.",
    tone: "danger",
  },
  logout_pending: {
    title: "로그아웃 미완료",
    detail: "서버에서 로그아웃이 확인될 때까지 다른 기능을 쓸 수 없습니다.",
    tone: "warn",
  },
};

export function bridgeConnectionText(connection: string): StatusText {
  return (
    BRIDGE_CONNECTIONS[connection] ?? {
      title: `알 수 없는 상태(${connection})`,
      detail: "연결 프로그램이 보낸 상태를 이 앱 버전이 알지 못합니다. 앱과 연결 프로그램 버전을 맞춰 주세요.",
      tone: "warn",
    }
  );
}

export const SESSION_STATES: Readonly<Record<string, StatusText>> = {
  idle: { title: "실행 없음", detail: "진행 중인 가상 실행이 없습니다.", tone: "neutral" },
  waiting_round: {
    title: "새 결과 대기",
    detail: "시작 이후 새로 수신되는 결과를 기다리고 있습니다. 결과가 오면 규칙에 따라 가상 정산이 기록됩니다.",
    tone: "info",
  },
  running: {
    title: "가상 정산 진행 중",
    detail: "새로 수신된 결과마다 규칙 판단과 가상 손익을 바로 기록합니다. 실제 주문은 없습니다.",
    tone: "ok",
  },
  stop_requested: { title: "중지 요청됨", detail: "서버가 다음 처리에서 중지를 반영합니다.", tone: "warn" },
  stopping: { title: "중지 처리 중", detail: "마지막 처리를 마무리하고 있습니다.", tone: "warn" },
  stopped: { title: "중지 완료", detail: "실행이 끝났습니다. 결과는 실행 기록에 남아 있습니다.", tone: "neutral" },
  failed: { title: "실패로 종료", detail: "저장된 실행 설정을 복원할 수 없어 처리를 중단했습니다.", tone: "danger" },
};

export const CLOSE_TITLES: Readonly<Record<CloseReason | "other", { title: string; detail: string }>> = {
  budget_expired: {
    title: "요청 응답을 제한 시간 안에 확인하지 못했습니다",
    detail:
      "연결 프로그램이 제한 시간(18초) 안에 응답을 돌려주지 못해 연결을 닫았습니다. 앱을 다시 시작하면 저장된 접속 정보를 확인한 뒤 이어서 사용할 수 있습니다. 마지막 요청이 서버에 반영되었는지는 아래 안내대로 확인하세요.",
  },
  host_exit: {
    title: "연결 프로그램이 종료되었습니다",
    detail:
      "연결 프로그램 프로세스가 끝났습니다. 앱을 다시 시작해 연결을 복원하세요. 진행 중인 가상 실행은 서버에서 계속되며, 종료만으로 로그아웃되지 않습니다.",
  },
  transport_error: {
    title: "연결 프로그램과의 통신이 끊어졌습니다",
    detail:
      "앱과 연결 프로그램 사이의 통신 오류입니다. 앱을 다시 시작해 연결을 복원하세요. 서버 상태는 바뀌지 않았을 수 있으며, 종료만으로 로그아웃되지 않습니다.",
  },
  parent_shutdown: {
    title: "앱이 연결을 닫았습니다",
    detail:
      "앱 종료 또는 화면 전환으로 연결이 닫혔습니다. 앱을 다시 실행하면 저장된 접속 정보를 확인한 뒤 이어서 사용할 수 있습니다.",
  },
  replaced: {
    title: "새 연결로 교체되었습니다",
    detail:
      "연결 프로그램이 새 연결로 교체되어 이 화면의 연결은 닫혔습니다. 화면을 새로 고치면 새 연결을 사용합니다. 이전 연결의 응답은 더 반영하지 않습니다.",
  },
  protocol_error: {
    title: "연결 프로그램의 응답 형식이 맞지 않습니다",
    detail: "앱과 연결 프로그램 버전이 맞지 않거나 응답이 손상되었습니다. 버전을 확인하고 앱을 다시 시작해 주세요.",
  },
  startup_failed: {
    title: "연결 프로그램을 시작하지 못했습니다",
    detail:
      "앱이 연결 프로그램을 시작하지 못했습니다. 앱을 다시 실행해 보고, 계속되면 앱을 다시 설치해 주세요. 브라우저 접속으로 자동 전환하지 않습니다.",
  },
  other: {
    title: "연결 프로그램이 종료되었습니다",
    detail:
      "연결 프로그램이 종료되었습니다. 앱을 다시 시작해 주세요. 진행 중인 가상 실행은 서버에서 계속되며, 종료만으로 로그아웃되지 않습니다.",
  },
};

/** Bridge methods that change something on the server: the ones whose unknown outcome the operator must check. */
const WRITE_METHODS = new Set([
  "auth.connect",
  "auth.logout",
  "patternRules.create",
  "patternRules.update",
  "patternRules.archive",
  "virtualAccount.update",
  "sessions.start",
  "sessions.stop",
  "drafts.save",
  "drafts.delete",
  "live.strategy.set",
  "live.start",
  "live.stop",
  "live.bet",
  "live.cancelBet",
  "live.tableStep",
  "live.tableRestart",
  "live.tableExclude",
  "live.targets",
  "live.targetsNone",
  "live.distributionContinue",
  "live.distributionStop",
  "live.realOrder",
  "live.realOrderStatus",
  "live.copyExecution.set",
  "live.feedProtection.set",
  "ai.follow",
  "ai.unfollow",
  "ai.followUpdate",
  "ai.chatSend",
  "ai.customCreate",
  "ai.customDelete",
  "phoneLink.create",
  "phoneLink.revoke",
  "alerts.telegramCode",
  "alerts.telegramUnlink",
  "remote.ack",
]);

export const unresolvedOf = (pending: readonly string[]) => pending.filter((method) => WRITE_METHODS.has(method));

export function unresolvedSentence(unresolved: readonly string[]): string | null {
  if (unresolved.length === 0) return null;
  if (unresolved.includes("auth.logout")) {
    return "마지막 로그아웃 요청의 결과를 확인하지 못했습니다. 로그아웃이 완료된 것으로 표시하지 않으며, 다시 시작하면 저장된 접속 정보를 확인한 뒤 필요하면 로그아웃을 다시 요청합니다.";
  }
  if (unresolved.includes("sessions.start") || unresolved.includes("sessions.stop")) {
    const what = unresolved.includes("sessions.start") ? "가상 실행 시작" : "가상 실행 중지";
    return `마지막 요청(${what})의 결과를 확인하지 못했습니다. 다시 시작한 뒤 현재 실행과 지난 실행 기록을 먼저 확인하세요.`;
  }
  if (unresolved.includes("auth.connect")) {
    return "마지막 접속 요청의 결과를 확인하지 못했습니다. 다시 시작하면 저장된 접속 정보를 서버에서 확인합니다.";
  }
  return "마지막 저장 요청의 결과를 확인하지 못했습니다. 다시 시작한 뒤 저장된 내용을 확인하세요.";
}

export type BlockKind = "revoked" | "device_expired" | "origin_mismatch";

export const ACCESS_BLOCKS: Readonly<
  Record<BlockKind, { heading: string; action: string; notice: string; hint: string; codeNote: string; tone: Tone }>
> = {
  revoked: {
    heading: "이 기기의 연결이 해제되었습니다",
    action: "아래 칸에 계정의 현재 연결 코드를 다시 입력하세요.",
    notice:
      "이 PC 에 저장된 접속 정보가 삭제되었습니다(관리자 기기 해제·계정 정지, 또는 서버가 인정하지 않는 자격). 계정의 연결 코드는 그대로이니 현재 연결 코드를 다시 입력하면 접속할 수 있습니다(관리자가 코드를 교체했다면 교체된 코드, 정지 중이면 복구 뒤에).",
    hint: "아래 칸에 계정의 현재 연결 코드를 입력하세요. 코드가 거절되면 관리자에게 코드 교체 여부를 확인하세요. 이전에 돌던 실행은 새로 접속해도 자동으로 다시 시작되지 않습니다.",
    codeNote: "저장된 접속 정보가 없어 다시 연결은 쓸 수 없습니다 — 계정의 현재 연결 코드를 입력해야 합니다.",
    tone: "danger",
  },
  device_expired: {
    heading: "이 기기의 인증 기간이 끝났습니다",
    action: "아래 칸에 계정의 현재 연결 코드를 다시 입력하세요.",
    notice:
      "이 기기에 발급된 접속 정보의 기간이 지나 저장된 접속 정보를 정리했습니다. 계정의 현재 연결 코드를 입력하면 같은 계정으로 다시 접속합니다.",
    hint: "아래 칸에 계정의 현재 연결 코드를 입력하세요. 이전에 돌던 실행은 자동으로 다시 시작되지 않습니다.",
    codeNote: "저장된 접속 정보가 정리되어 다시 연결은 쓸 수 없습니다 — 계정의 현재 연결 코드를 입력해야 합니다.",
    tone: "danger",
  },
  origin_mismatch: {
    heading: "저장된 접속 정보가 다른 서버용입니다",
    action:
      "관리자에게 이 서버의 연결 코드를 받아 아래 칸에 입력하세요 — 저장된 정보는 다른 서버용이라 쓸 수 없습니다.",
    notice:
      "이 PC 에 저장된 접속 정보는 다른 서버 주소로 만든 것입니다(예: 개발용 서버). 지금 앱이 연결하는 서버에서 발급한 연결 코드를 입력하면 이 서버용 접속 정보로 바뀝니다.",
    hint: "관리자에게 이 서버의 연결 코드를 받아 아래 칸에 입력하세요. 네트워크 문제가 아닙니다.",
    codeNote:
      "저장된 접속 정보가 이 서버용이 아니라 다시 연결은 쓸 수 없습니다 — 이 서버의 연결 코드를 입력해야 합니다.",
    tone: "warn",
  },
};

export const RETRY_WITH_CREDENTIAL = "저장된 접속 정보로 다시 연결";
