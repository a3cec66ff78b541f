// Which condition of the run the title bar reports first, and the one stop request that every stop button makes.
import type { StopConfirmation } from "../../../domain/run";

export type StatusReason =
  | "stop_requested"
  | "stop_unconfirmed"
  | "disconnected"
  | "reconnecting"
  | "local_held"
  | "protected"
  | "unarmed"
  | "real_running"
  | "virtual_running"
  | "idle_held"
  | "idle";

export type Tone = "ok" | "warn" | "danger" | "neutral";

export const STATUS_TEXTS: Readonly<Record<StatusReason, { label: string; tone: Tone; action: string | null }>> = {
  stop_requested: {
    label: "⏳ 중지 확인 중",
    tone: "warn",
    action: "서버의 완료 확인을 기다립니다 — 완료 전에는 새로 시작하지 않습니다.",
  },
  stop_unconfirmed: {
    label: "⚠️ 중지 미확인",
    tone: "danger",
    action: "하단의 「다시 확인」으로 서버 상태를 조회합니다(중지·시작 요청을 다시 보내지 않습니다).",
  },
  disconnected: {
    label: "⛔ 업체 연결 끊김",
    tone: "danger",
    action: "연결 탭에서 업체 창을 다시 열어 로그인합니다. 실행은 자동으로 다시 시작되지 않습니다.",
  },
  reconnecting: {
    label: "⚠️ 수신 재연결 중",
    tone: "warn",
    action: "서버 수신을 다시 잇는 중입니다. 이미 나간 요청은 취소되지 않았습니다.",
  },
  local_held: {
    label: "🔒 이 PC 잠김",
    tone: "danger",
    action:
      "이 프로그램의 실행이 잠겨 있습니다(새 주문 막기). 해제 기능이 없습니다 — 현황판 탭의 새 주문 막기 상태를 확인하세요.",
  },
  protected: {
    label: "🛡️ 새 주문 막는 중",
    tone: "warn",
    action: "서버가 새 주문·복사 전송을 받지 않습니다. 결과 확인만 합니다.",
  },
  unarmed: {
    label: "⏸ 실베팅 꺼짐",
    tone: "warn",
    action: "실베팅이 꺼진 실행입니다 — 새 주문은 나가지 않습니다. 사유는 현황판에 있습니다.",
  },
  real_running: { label: "● 실베팅 중", tone: "danger", action: null },
  virtual_running: { label: "● 가상 실행중", tone: "ok", action: null },
  idle_held: {
    label: "🔒 이 PC 잠김",
    tone: "danger",
    action: "이 프로그램의 실베팅 시작이 잠겨 있습니다(새 주문 막기). 해제 기능이 없습니다.",
  },
  idle: { label: "정지", tone: "neutral", action: null },
};

export const STOP_REQUEST_MS = 20_000;

export interface StatusFacts {
  running: boolean;
  real: boolean;
  armed: boolean;
  stopConfirm: Pick<StopConfirmation, "phase" | "requestedAt"> | null;
  feed: "connected" | "reconnecting" | "disconnected" | null;
  localHeld: boolean;
  protected: boolean;
  now: number;
}

export function stopRequesting(stop: StatusFacts["stopConfirm"], now: number): boolean {
  return stop?.phase === "requested" && now - stop.requestedAt < STOP_REQUEST_MS;
}

export interface RunStatus {
  primary: StatusReason;
  others: string[];
  active: boolean;
}

export function runStatus(facts: StatusFacts): RunStatus {
  const applying: [StatusReason, boolean][] = [
    ["stop_requested", facts.stopConfirm?.phase === "requested"],
    ["stop_unconfirmed", facts.stopConfirm !== null && facts.stopConfirm.phase !== "confirmed"],
    ["disconnected", facts.running && facts.feed === "disconnected"],
    ["reconnecting", facts.running && facts.feed === "reconnecting"],
    ["local_held", facts.running && facts.localHeld],
    ["protected", facts.running && facts.protected],
    ["unarmed", facts.running && facts.real && !facts.armed],
    ["real_running", facts.running && facts.real],
    ["virtual_running", facts.running && !facts.real],
    ["idle_held", !facts.running && facts.localHeld],
    ["idle", true],
  ];
  const reasons = applying.filter(([, applies]) => applies).map(([reason]) => reason);
  const primary = reasons[0] ?? "idle";
  const others = reasons
    .slice(1)
    .filter((reason) => reason !== "idle")
    .map((reason) => STATUS_TEXTS[reason].label);
  return { primary, others, active: primary !== "idle" && primary !== "idle_held" };
}

let latch: { token: number; at: number } | null = null;
let tokens = 0;

/** One stop per 20 s page-wide; a disarm is tried first and waited on for a while, its failure ignored. */
export async function requestStop(options: {
  requesting: boolean;
  stop: () => Promise<unknown>;
  disarm?: () => Promise<unknown>;
  disarmWaitMs?: number;
  now?: number;
}): Promise<void> {
  const now = options.now ?? Date.now();
  let token: number | null = null;
  if (!options.requesting && (latch === null || now - latch.at > STOP_REQUEST_MS)) {
    tokens += 1;
    token = tokens;
    latch = { token, at: now };
  }
  if (options.disarm) {
    await Promise.race([
      options.disarm().catch(() => {}),
      new Promise((resolve) => setTimeout(resolve, options.disarmWaitMs ?? 3_000)),
    ]);
  }
  try {
    if (token !== null) await options.stop().catch(() => {});
  } finally {
    if (token !== null && latch?.token === token) latch = null;
  }
}

/** Forgets the latch, for tests. */
export function resetStopLatch(): void {
  latch = null;
}

export type TargetMode = "all" | "none" | "selected";

/** Which shown tables the run may bet on: all of them, none, or the chosen ones among them. */
export function targetMode(input: {
  tables: number;
  shown: readonly string[];
  targets: readonly string[];
  filtered: boolean;
}): TargetMode {
  if (input.tables === 0 && input.targets.length === 0 && !input.filtered) return "all";
  const chosen = new Set(input.targets);
  const left = input.targets.length === 0 ? input.shown : input.shown.filter((id) => chosen.has(id));
  if (left.length === 0) return "none";
  return input.targets.length === 0 || left.length === input.tables ? "all" : "selected";
}
