import type { ExitKind } from "../../domain/bridge";

export const EXIT_GUIDES: Readonly<Record<ExitKind, { action: string; steps: string[] }>> = {
  already_running: {
    action: "이미 켜진 Quorvane 창이 있습니다. 그 창을 쓰세요.",
    steps: [
      "작업 표시줄의 Quorvane 창을 누르세요.",
      "모르겠으면 작업 관리자에서 Quorvane를 모두 끝내고 한 번만 여세요.",
    ],
  },
  files_missing: {
    action: "프로그램 파일 일부가 없어졌습니다. 다시 설치하세요.",
    steps: [
      "백신 검역소에서 Quorvane 파일을 복원하거나 「다시 설치」를 누르세요.",
      "연결 코드는 그대로입니다. 새로 받을 필요가 없습니다.",
    ],
  },
  blocked: {
    action: "Quorvane 폴더를 열 수 없습니다. 백신 기록을 확인하세요.",
    steps: ["백신의 폴더 보호·랜섬웨어 보호 기록에서 Quorvane를 허용하세요.", "허용한 뒤 「다시 시도」를 누르세요."],
  },
  crashed: {
    action: "앱을 완전히 닫고 다시 실행하세요.",
    steps: ["「다시 시도」를 누르세요.", "안 되면 앱을 완전히 닫고 다시 실행하세요."],
  },
  runtime_broken: {
    action: "앱을 지우고 새로 설치해야 합니다.",
    steps: [
      "설정에서 Quorvane를 지운 뒤 「다시 설치」를 누르세요.",
      "백신 검역소에 Quorvane 파일이 있으면 복원하세요.",
      "연결 코드는 그대로입니다. 새로 받을 필요가 없습니다.",
    ],
  },
  windows_update: {
    action: "Windows 업데이트를 설치해야 합니다.",
    steps: [
      "「Windows 업데이트 열기」를 누르고 업데이트를 모두 설치하세요.",
      "설치가 끝나면 PC를 다시 시작하세요.",
      "앱을 다시 설치할 필요는 없습니다. 연결 코드도 그대로입니다.",
    ],
  },
  app_control: {
    action: "Windows 보안이 프로그램을 막았습니다. 스마트 앱 컨트롤을 끄세요.",
    steps: [
      "「Windows 보안 열기」를 누르세요.",
      "«스마트 앱 컨트롤 설정» 에서 «끄기» 를 고르세요. PC 에 따라 다시 켜기 어려울 수 있습니다.",
      "앱을 완전히 닫고 다시 실행하세요. 다시 설치할 필요는 없습니다.",
      "회사 PC 면 PC 관리자에게 Quorvane 허용을 부탁하세요.",
    ],
  },
  unknown: {
    action: "앱을 완전히 닫고 다시 실행하세요.",
    steps: ["「다시 시도」를 누르세요.", "안 되면 앱을 완전히 닫고 다시 실행하세요."],
  },
};

export const UNRESOLVED_STEP = "설정 패널의 기록 탭에서 마지막 요청이 반영되었는지 확인하세요.";
export const CODE_FORMAT_TEXT =
  "연결 코드 형식이 아닙니다. 관리자 화면에서 발급한 코드는 connect_ 로 시작합니다. 공백 없이 그대로 붙여 넣어 주세요.";
export const HOST_ABSENT_TEXT =
  "이 화면은 Quorvane 데스크톱 앱 안에서만 서버에 연결됩니다. 지금은 데스크톱 앱(PC 연결 프로그램)이 없는 브라우저에서 열려 있어 연결 코드를 보낼 곳이 없습니다.";

/** A connection code as the administrator issues it: "connect_" and no white space, at most 128 characters. */
export function codeProblem(code: string): string | null {
  return code.startsWith("connect_") && !/\s/.test(code) && code.length <= 128 ? null : CODE_FORMAT_TEXT;
}
