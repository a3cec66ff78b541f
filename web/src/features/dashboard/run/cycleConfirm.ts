// The question a finished two-step cycle asks: go on (a win starts the first step again, a loss spreads it over the
// same rooms) or end the run. Each distinct cycle is asked once per page, until no cycle waits any more.
import { useEffect } from "react";
import { formatAmount } from "../../../domain/format";
import type { DistributionView } from "../../../state/live/serverReply";
import { useLive, useLiveController } from "../../../state/providers";
import { confirm } from "../../../ui/dialogs";
import type { ConfirmRequest } from "../../../ui/windowEvents";

type Cycle = NonNullable<DistributionView["cycle"]>;

export const cycleKey = (cycle: Cycle): string => `${cycle.kind}:${cycle.amount}:${cycle.tables.join(",")}`;

export function cycleQuestion(cycle: Cycle): ConfirmRequest {
  const amount = formatAmount(cycle.amount);
  return cycle.kind === "win"
    ? {
        icon: "🎉",
        title: "축하합니다. 1단계 베팅 완료!",
        amount: `+${amount}원`,
        msg: "의 수익이 발생하였습니다.\n다시 1단계 베팅을 시작하시겠습니까?",
        color: "#2ecc71",
        confirmLabel: "확인 (재시작)",
        cancelLabel: "취소 (종료)",
      }
    : {
        icon: "🔥",
        title: "1단계 베팅 종료",
        amount: `-${amount}원`,
        msg: "의 손실이 발생하였습니다.\n분배 베팅을 시작하시겠습니까?",
        color: "#e74c3c",
        confirmLabel: "확인 (분배 시작)",
        cancelLabel: "취소 (종료)",
      };
}

/** The cycles already asked on this page; forgotten once none waits. */
const asked = new Set<string>();

export function useCycleConfirm(): void {
  const live = useLiveController();
  const cycle = useLive((state) => state.distribution.cycle);
  const key = cycle ? cycleKey(cycle) : null;
  useEffect(() => {
    if (!cycle || key === null) {
      asked.clear();
      return;
    }
    if (asked.has(key)) return;
    asked.add(key);
    void confirm(cycleQuestion(cycle)).then((go) => (go ? live.confirmCycle() : live.cancelCycle()));
  }, [key, cycle, live]);
}
