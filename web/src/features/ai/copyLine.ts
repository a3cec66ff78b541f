// The copy execution's line in the follow panel: its phase texts and the numbers behind it.
import type { CopyExecutionView, CopyPhase } from "../../state/ai/liveLinks";

export const COPY_PHASES: Record<
  CopyPhase,
  { short: string; long: string; tone: "off" | "pending" | "on" | "warn" | "error" }
> = {
  unsupported_host: { short: "AI 안 걸림", long: "지원 안 함", tone: "off" },
  server_disabled: { short: "AI 다시 잡는 중", long: "서버에서 꺼짐", tone: "off" },
  idle: { short: "AI 안 걸림", long: "대기", tone: "off" },
  leasing: { short: "AI 켜는 중", long: "켜는 중", tone: "pending" },
  active: { short: "AI 따라가는 중", long: "켜짐", tone: "on" },
  renew_failed: { short: "AI 다시 잡는 중", long: "갱신 실패", tone: "warn" },
  lost: { short: "AI 다시 잡는 중", long: "끊김", tone: "warn" },
  resync_required: { short: "AI 다시 잡는 중", long: "서버와 다시 맞춤 필요", tone: "error" },
  integration_error: { short: "AI 다시 잡는 중", long: "연동 오류", tone: "error" },
  revision_conflict: { short: "AI 다시 잡는 중", long: "변경 충돌 · 확인 필요", tone: "error" },
};

const QUIET: readonly CopyPhase[] = ["idle", "unsupported_host", "server_disabled"];

export interface CopyLine {
  text: string;
  tone: string;
  tips: string[];
}

/** The line, or null when the phase is quiet and nothing was counted. */
export function copyLine(view: CopyExecutionView | null): CopyLine | null {
  if (!view) return null;
  const counted =
    view.followedCount > 0 ||
    view.seen > 0 ||
    view.heldAcks > 0 ||
    view.reportFailures > 0 ||
    view.reconcile.restored > 0 ||
    view.reconcile.conflicts > 0;
  if (QUIET.includes(view.phase) && !counted) return null;
  const phase = COPY_PHASES[view.phase];
  const reasonInLine = view.phase === "idle" && view.reason !== null;
  let text = `🤖 ${phase.short}`;
  if (reasonInLine) text += ` — ${view.reason}`;
  if (view.phase === "unsupported_host") text += " — 새 버전 설치 필요";
  const numbers = [
    `받은 전달 ${view.seen}`,
    view.relayed > 0 && `업체 창에 전달 ${view.relayed}`,
    view.skipped > 0 && `건너뜀 ${view.skipped}`,
    view.unknown > 0 && `확인 필요 ${view.unknown}`,
  ].filter(Boolean);
  const tips = [
    `AI 복사 실행 ${phase.long}`,
    ...(view.leaseSecondsLeft !== null ? [`AI 실행권 ${view.leaseSecondsLeft}초 남음 · 세대 ${view.generation}`] : []),
    numbers.join(" · "),
    ...(view.reason && !reasonInLine ? [view.reason] : []),
    ...(view.phase === "unsupported_host"
      ? [
          "이 설치본은 AI 복사 실행을 지원하지 않습니다. 따라가는 AI 의 판단은 가상 기록에만 남고 실제 주문으로 나가지 않습니다. 켤 수 있는 스위치는 없습니다 — PC 연결 프로그램을 최신 버전으로 다시 설치하세요.",
        ]
      : []),
    ...(view.nativeCapabilityVerified
      ? []
      : [
          "서버가 이 설치본의 업체 전송 능력을 아직 확인해 주지 않았습니다. 어떤 상태도 업체 전송 성공으로 읽지 마세요 — 업체가 받았다는 표시는 `업체 확인` 하나뿐입니다.",
        ]),
    "업체 창에 전달은 업체 창에 넘긴 수입니다 — 업체가 받았다는 뜻이 아니고, 정산도 아닙니다. 업체가 접수한 것은 주문 줄의 `업체 확인` 뿐입니다.",
  ];
  return { text, tone: phase.tone, tips };
}
