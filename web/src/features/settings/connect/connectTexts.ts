export type VendorState = "open" | "opening" | "closed";

import { isSiblingEdition } from "../../../state/edition";

/** The vendor page the operator goes to: the multi-table screen, or the roulette edition's game screen. */
export const screenName = (): string => (isSiblingEdition() ? "룰렛 게임 화면" : "멀티플레이 화면");

export const VENDOR_BADGES: Readonly<Record<VendorState, { text: string; tone: "ok" | "warn" | "neutral" }>> = {
  open: { text: "열림", tone: "ok" },
  opening: { text: "여는 중", tone: "warn" },
  closed: { text: "닫힘", tone: "neutral" },
};

export interface VendorPanelFacts {
  state: VendorState;
  receiving: boolean;
  /** The window was open at some time since the page loaded. */
  wasOpen: boolean;
}

/** The line that tells the operator what to do next. */
export function nextStepLine({ state, receiving, wasOpen }: VendorPanelFacts): string {
  if (state === "open") {
    return receiving
      ? "라이브 수신 중입니다 — 이 창은 그대로 두세요."
      : `업체 창에서 로그인하고 ${screenName()}까지 들어가 주세요.`;
  }
  if (state === "opening") return "업체 창을 여는 중입니다 — 잠시만 기다려 주세요.";
  return wasOpen ? "업체 창이 닫혔습니다 — 다시 열기" : "아래에 업체 사이트 주소를 넣고 “업체 창 열기”를 누르세요.";
}

/** The current one of the four steps, from 1. */
export function currentStep({ state, receiving }: VendorPanelFacts): number {
  if (state === "closed") return 1;
  if (state === "opening") return 2;
  return receiving ? 4 : 3;
}

/** "https://" in any letter case, after trimming; anything else is refused. */
export function openRefusal(address: string): string | null {
  return /^https:\/\//i.test(address.trim()) ? null : "https:// 로 시작하는 업체 사이트 주소만 열 수 있습니다.";
}

/** The text of a failed open, by the code the window gave. */
export function openFailureText(code: string): string {
  switch (code) {
    case "invalid_url":
      return "https:// 로 시작하는 업체 사이트 주소만 열 수 있습니다.";
    case "bridge_unavailable":
    case "desktop_unavailable":
      return "PC 프로그램과 연결되지 않았습니다. 프로그램을 다시 켜 주세요.";
    case "demo_menu_unavailable":
      return "업체 창의 데모 메뉴를 준비하지 못했습니다. 다시 열어 주세요.";
    default:
      return "업체 창을 열지 못했습니다. 잠시 후 다시 시도해 주세요.";
  }
}

export const LIVE_SOURCE_BADGES: Readonly<
  Record<"connected" | "reconnecting" | "disconnected" | "waiting", { text: string; tone: string }>
> = {
  connected: { text: "라이브 수신 중", tone: "ok" },
  reconnecting: { text: "재연결 중", tone: "warn" },
  disconnected: { text: "연결 끊김", tone: "danger" },
  waiting: { text: "연결 대기", tone: "neutral" },
};

/** Whether a published version is newer than the one running; versions are dotted numbers. */
export function newerVersion(latest: string, running: string): boolean {
  const parts = (version: string) => version.split(/[.-]/).map((part) => Number.parseInt(part, 10) || 0);
  const a = parts(latest);
  const b = parts(running);
  for (let index = 0; index < Math.max(a.length, b.length); index += 1) {
    const difference = (a[index] ?? 0) - (b[index] ?? 0);
    if (difference !== 0) return difference > 0;
  }
  return false;
}

/** The reception row beside a vendor window, in the words of the reception states, from its feed's one link state. */
export function liveReception(
  connection: "connected" | "reconnecting" | "disconnected" | null,
): "receiving" | "disconnected" | "waiting_multiplay" {
  if (connection === "connected") return "receiving";
  return connection === null ? "waiting_multiplay" : "disconnected";
}
