// @vitest-environment happy-dom
import { afterEach, expect, it, vi } from "vitest";
import { NO_RULES_TEXT } from "../../../domain/strategy";
import type { LiveController } from "../../../state/live/liveController";
import { dashboardUi } from "../../../ui/dashboardUi";
import { answerConfirm } from "../../../ui/dialogs";
import { type ConfirmRequest, onWindowEvent, WINDOW_EVENTS } from "../../../ui/windowEvents";
import { requestVirtualStart } from "./startRequest";

const tables = ["a", "b"].map((id) => ({ id, name: `테이블 ${id}` }));

function fakeLive(state: Record<string, unknown>, startVirtual: LiveController["startVirtual"]): LiveController {
  const base = {
    run: "idle",
    stopConfirm: null,
    tables,
    hidden: [],
    keywords: [],
    targets: [],
    ledger: { startBalance: 0 },
  };
  return { state: { ...base, ...state }, startVirtual } as unknown as LiveController;
}

/** Answers each page-wide question with the given answers in turn, keeping what was asked. */
function answering(...answers: boolean[]): ConfirmRequest[] {
  const asked: ConfirmRequest[] = [];
  const stop = onWindowEvent(WINDOW_EVENTS.showCustomConfirm, (request) => {
    asked.push(request as ConfirmRequest);
    const answer = answers.shift() ?? false;
    queueMicrotask(() => answerConfirm(answer));
  });
  stops.push(stop);
  return asked;
}
const stops: (() => void)[] = [];
afterEach(() => {
  for (const stop of stops.splice(0)) stop();
});

it.each([
  [{ hidden: ["a", "b"] }, "테이블 2개가 수신 중이지만", "🎛️ 테이블 설정 열기", "tables"],
  [
    { targets: ["gone"] },
    "표시 중인 테이블 2개가 모두 걸 테이블에서 빠져 있습니다.",
    "🎯 걸 테이블 열기",
    "conditions",
  ],
] as const)("starts nothing on %j and offers the tab that brings tables back", async (state, text, label, tab) => {
  const start = vi.fn();
  const asked = answering(true);
  await requestVirtualStart(fakeLive(state, start));
  expect(start).not.toHaveBeenCalled();
  expect([asked[0]?.msg.includes(text), asked[0]?.confirmLabel]).toEqual([true, label]);
  expect(dashboardUi.getState().settingsTab).toBe(tab);
});

it("starts forced when the operator starts anyway without patterns", async () => {
  const start = vi
    .fn<LiveController["startVirtual"]>()
    .mockResolvedValueOnce({ ok: false, reason: NO_RULES_TEXT })
    .mockResolvedValueOnce({ ok: true });
  answering(true);
  await requestVirtualStart(fakeLive({ targets: ["a"] }, start));
  expect(start.mock.calls.map(([options]) => options?.force ?? false)).toEqual([false, true]);
});
