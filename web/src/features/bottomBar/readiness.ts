export type ReadinessState = "ok" | "missing" | "blocked" | "info";

export interface ReadinessItem {
  key: "host" | "vendor" | "feed" | "session" | "local" | "protection";
  state: ReadinessState;
  label: string;
  text: string;
}

export interface ReadinessInputs {
  /** The connection host offers the real-order path. */
  hostCanOrder: boolean;
  vendor: "open" | "opening" | "closed";
  /** The vendor page's game link; null before it said anything. */
  connection: "connected" | "reconnecting" | "disconnected" | null;
  /** A run recorded on the server exists. */
  serverSession: boolean;
  /** New orders are held on this PC. */
  localHold: boolean;
  /** The server's protection refuses new orders for this run. */
  serverProtection: boolean;
}

export const READINESS_MARKS: Readonly<Record<ReadinessState, string>> = {
  ok: "✓",
  missing: "⚠",
  blocked: "⛔",
  info: "ℹ",
};

export const READINESS_ID = "real-arm-checklist";

const VENDOR_TEXTS = {
  open: { state: "ok", text: "열림 — 로그인·멀티플레이 화면까지 들어가 있어야 주문이 나갑니다." },
  opening: { state: "missing", text: "여는 중 — 열린 뒤 로그인·멀티플레이 화면까지 들어가 주세요." },
  closed: {
    state: "missing",
    text: "닫힘 — 연결 탭에서 업체 창을 열고 로그인·멀티플레이 화면까지 들어가 주세요. 지금 실베팅을 켜면 같은 이유로 거절됩니다.",
  },
} as const;

const FEED_TEXTS = {
  connected: { state: "ok", text: "라이브 수신 중." },
  reconnecting: { state: "missing", text: "재연결 중 — 수신이 돌아올 때까지 판단이 멈춥니다." },
  disconnected: { state: "missing", text: "끊김 — 업체 창에서 다시 로그인하거나 창을 다시 열어 주세요." },
  none: { state: "missing", text: "아직 없음 — 업체 창의 멀티플레이 화면이 열리면 시작됩니다." },
} as const;

/** What real betting needs, in the order the arming dialog lists it. */
export function readinessItems(inputs: ReadinessInputs): ReadinessItem[] {
  const items: ReadinessItem[] = [
    inputs.hostCanOrder
      ? { key: "host", state: "ok", label: "실주문 경로", text: "PC 연결 프로그램이 실주문 경로를 제공합니다." }
      : {
          key: "host",
          state: "blocked",
          label: "실주문 경로",
          text: "이 빌드에서는 실주문 경로를 쓸 수 없습니다 — PC 연결 프로그램 업데이트가 필요합니다.",
        },
    { key: "vendor", label: "업체 창", ...VENDOR_TEXTS[inputs.vendor] },
    { key: "feed", label: "테이블 수신", ...FEED_TEXTS[inputs.connection ?? "none"] },
    inputs.serverSession
      ? {
          key: "session",
          state: "ok",
          label: "서버 기록",
          text: "서버 기록에 남깁니다(실베팅 켜기는 이 서버 기록에 묶입니다).",
        }
      : {
          key: "session",
          state: "info",
          label: "서버 기록",
          text: "시작을 누르면 서버 기록을 먼저 엽니다. 서버 기록 없이는 실베팅을 켜지 않습니다.",
        },
  ];
  if (inputs.localHold) {
    items.push({
      key: "local",
      state: "blocked",
      label: "실베팅 잠김",
      text: "잠김 — 관리자에게 알려 주세요. 앱 안에는 해제 기능이 없습니다.",
    });
  } else if (inputs.serverProtection) {
    items.push({
      key: "protection",
      state: "blocked",
      label: "새 주문 막기",
      text: "이번 실행은 결과 확인만 가능합니다 — 실베팅을 켜도 서버가 새 주문을 받지 않습니다.",
    });
  }
  return items;
}

export const blockingItems = (items: readonly ReadinessItem[]): ReadinessItem[] =>
  items.filter((item) => item.state === "missing" || item.state === "blocked");
