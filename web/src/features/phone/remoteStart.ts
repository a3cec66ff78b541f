// What the desktop does with a phone's request to start a run: the refusal that applies first, the reasons of a
// failed start in the phone's words, and the acknowledgement texts.

export interface RemoteFacts {
  action: "start_real" | "start_virtual";
  running: boolean;
  realRunning: boolean;
  stopPending: boolean;
  tables: number;
  vendorUsable: boolean;
  vendorOpen: boolean;
  targetsShown: number;
  needsPatterns: boolean;
  hasPatterns: boolean;
  follows: number;
}

/** A virtual start during any run is left alone: no acknowledgement. */
export const leftAlone = (facts: Pick<RemoteFacts, "action" | "running">): boolean =>
  facts.action === "start_virtual" && facts.running;

export function remoteRefusal(facts: RemoteFacts): string | null {
  if (facts.action === "start_real" ? facts.realRunning : facts.running) return "이미 돌고 있습니다.";
  if (facts.stopPending) return "멈춘 것을 확인하는 중입니다. 잠시 뒤 다시 눌러 주세요.";
  if (facts.tables === 0) {
    return facts.vendorUsable && !facts.vendorOpen
      ? "업체 창이 아직 안 열렸습니다. 먼저 업체 창을 열어 주세요."
      : "테이블이 아직 안 들어왔습니다. 업체 창에서 바카라 멀티플레이를 열어 주세요.";
  }
  if (facts.targetsShown === 0) return "베팅할 테이블이 없습니다. 테이블 설정에서 뺀 테이블을 확인해 주세요.";
  if (facts.needsPatterns && !facts.hasPatterns && facts.follows === 0)
    return "서식이 없어 시작해도 고를 것이 없습니다.";
  return null;
}

/** A failed start's reason as the phone shows it. */
export function translateReason(reason: string): string {
  if (reason.includes("활성 서식이 없어")) return "서식이 없어 시작해도 고를 것이 없습니다.";
  if (reason.includes("단계별 금액 설정이 누락")) return "금액표가 꺼져 있습니다. 설정 탭에서 금액표를 켜 주세요.";
  if (reason.startsWith("이전 베팅의 정산")) return "이전 베팅 정산을 기다리는 중입니다. 잠시 뒤 다시 눌러 주세요.";
  return reason || "가상베팅을 시작하지 못했습니다. 아래 시작 버튼을 눌러 주세요.";
}

/** "1회 최대 <per bet>원", and the daily limit unless it is unlimited. */
export function realStartedText(perBet: number, dailyLimit: number | null): string {
  const daily = dailyLimit !== null && dailyLimit > 0 ? ` · 하루 한도 ${dailyLimit.toLocaleString("ko-KR")}원` : "";
  return `1회 최대 ${perBet.toLocaleString("ko-KR")}원${daily}`;
}
