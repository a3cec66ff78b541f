// The one virtual start request of the page, shared by the checklist, the bottom bar, the first-run guide and the
// phone: it asks before a start that would bet on nothing, and turns the engine's refusals into the right dialog.

import { useStore } from "zustand";
import { createStore } from "zustand/vanilla";
import { LADDER_MISSING_TEXT, NO_RULES_TEXT } from "../../../domain/strategy";
import { usageTrail } from "../../../domain/usageTrail";
import type { LiveController } from "../../../state/live/liveController";
import { tableShown } from "../../../state/live/scope";
import { dashActions, dashboardUi } from "../../../ui/dashboardUi";
import { alert, confirm } from "../../../ui/dialogs";

export const startPending = createStore<{ pending: boolean }>(() => ({ pending: false }));

export function useStartPending(): boolean {
  return useStore(startPending, (state) => state.pending);
}

const BLOCK = "#e74c3c";

async function refused(live: LiveController, reason: string): Promise<void> {
  if (reason.startsWith("이전 베팅의 정산")) {
    alert.warn("⚠️ 정산 대기 중", "이전 베팅의 정산이 완료되지 않았습니다.\n정산이 완료된 후에 다시 베팅을 시작하세요.");
  } else if (reason === LADDER_MISSING_TEXT) {
    alert.block("🛑 오류", "단계별 금액 설정이 누락되었습니다!\n(설정 탭에서 금액 설정을 활성화하세요)");
  } else if (reason === NO_RULES_TEXT) {
    const anyway = await confirm({
      icon: "🧩",
      title: reason,
      msg: "서식(베팅 조건)이 하나도 활성화되어 있지 않아, 시작해도 자동 베팅이 나가지 않습니다.\n서식을 먼저 만들까요?",
      color: BLOCK,
      confirmLabel: "그래도 시작 (수동 베팅만)",
      cancelLabel: "⚙️ 설정하기",
    });
    if (anyway) await requestVirtualStart(live, { force: true, again: true });
    else dashActions.openSettings("patterns");
  } else {
    alert.block("⚠️ 시작 실패", reason || "가상베팅을 시작할 수 없습니다.");
  }
}

/** Asks, when tables came in but no shown table is a target, whether to start on nothing; true goes on. */
async function tablesGate(live: LiveController): Promise<boolean> {
  const { tables, hidden, keywords, targets } = live.state;
  if (tables.length === 0) return true;
  const hiddenSet = new Set(hidden);
  const shown = tables.filter((table) => tableShown(table.id, table.name, hiddenSet, keywords));
  const chosen = new Set(targets);
  if (shown.some((table) => targets.length === 0 || chosen.has(table.id))) return true;
  const none = shown.length === 0;
  const open = await confirm({
    icon: "🎛️",
    title: "베팅할 테이블이 없습니다",
    msg: `${
      none
        ? `테이블 ${tables.length}개가 수신 중이지만 테이블 설정의 숨김·제외 키워드가 전부 걸러 그리드가 비어 있습니다.`
        : `표시 중인 테이블 ${shown.length}개가 모두 걸 테이블에서 빠져 있습니다.`
    }\n지금 시작하면 아무 테이블에도 베팅하지 않습니다.`,
    color: BLOCK,
    confirmLabel: none ? "🎛️ 테이블 설정 열기" : "🎯 걸 테이블 열기",
    cancelLabel: "닫기",
  });
  if (open) dashActions.openSettings(none ? "tables" : "conditions");
  return false;
}

export async function requestVirtualStart(
  live: LiveController,
  options: { force?: boolean; again?: boolean } = {},
): Promise<void> {
  const { run, stopConfirm } = live.state;
  const stopPending = stopConfirm !== null && stopConfirm.phase !== "confirmed";
  if ((startPending.getState().pending && !options.again) || stopPending || run === "running") return;
  usageTrail.record("start_press", "mode=virtual");
  startPending.setState({ pending: true });
  try {
    if (!options.force && !(await tablesGate(live))) return;
    const balance = dashboardUi.getState().startBalance || live.state.ledger.startBalance;
    const result = await live.startVirtual({ startBalance: balance > 0 ? balance : undefined, force: options.force });
    if (!result.ok) {
      startPending.setState({ pending: false });
      await refused(live, result.reason);
    }
  } catch {
    alert.block("⚠️ 시작 실패", "가상베팅 시작 요청을 완료하지 못했습니다. 연결 상태를 확인한 뒤 다시 시도하세요.");
  } finally {
    startPending.setState({ pending: false });
  }
}
