// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { newTableState } from "../../../domain/feed";
import { DEFAULT_CAPS } from "../../../domain/real";
import { LiveController } from "../../../state/live/liveController";
import { SessionController } from "../../../state/session";
import { answerConfirm, pendingConfirm } from "../../../ui/dialogs";
import { confirmRealManual, LAPSED_TEXT } from "./manualBet";

const open = (roundId: string, secondsLeft = 10) => ({
  ...newTableState("evo_a"),
  phase: "betting" as const,
  roundId,
  betsCloseAt: Date.now() + secondsLeft * 1_000,
});

function armed(confirmEach: boolean): LiveController {
  const live = new LiveController(new SessionController(null), null);
  live.real.store.setState({ armed: true, caps: { ...DEFAULT_CAPS, perBet: 80_000 }, confirmEach });
  live.store.setState({ chip: 125_000, tables: [open("r1")] });
  return live;
}

describe("a manual bet of an armed run", () => {
  it("asks with the amount the cap lets out, and a cancel keeps it from going", async () => {
    const live = armed(true);
    const asked = confirmRealManual(live, "evo_a", "B");
    expect(pendingConfirm()).toMatchObject({
      title: "실주문 확인",
      msg: "실주문 80,000원 · 뱅커 · evo_a\n실제 업체 계정으로 주문이 전송됩니다.",
      confirmLabel: "실주문 전송",
    });
    answerConfirm(false);
    expect(await asked).toBe("실주문을 취소했습니다.");
    expect(live.state.logs.at(-1)?.text).toBe("↩️ [실주문 취소] [evo_a] 확인 창에서 취소했습니다.");
    const again = confirmRealManual(live, "evo_a", "B");
    answerConfirm(true);
    expect(await again).toBeNull();
  });

  describe("whose round closes while the operator decides", () => {
    afterEach(() => vi.useRealTimers());

    it("lapses: the question is answered no, and a late yes sends nothing into the next round", async () => {
      vi.useFakeTimers();
      const live = armed(true);
      const asked = confirmRealManual(live, "evo_a", "P");
      await vi.advanceTimersByTimeAsync(5_000);
      expect(pendingConfirm()).not.toBeNull();
      // Three seconds before the close the cells lock, and the question goes with them.
      await vi.advanceTimersByTimeAsync(2_500);
      expect(await asked).toBe(LAPSED_TEXT);
      expect(pendingConfirm()).toBeNull();
      expect(live.state.logs.at(-1)?.text).toBe(`⌛ [실주문 확인 만료] [evo_a] ${LAPSED_TEXT}`);
      // A yes given just as the next round opened belongs to the round asked about, which is gone.
      live.store.setState({ tables: [open("r1")] });
      const late = confirmRealManual(live, "evo_a", "B");
      live.store.setState({ tables: [open("r2")] });
      answerConfirm(true);
      expect(await late).toBe(LAPSED_TEXT);
    });
  });

  it("asks nothing for a press on locked cells, which the engine refuses with the lock's own text", async () => {
    const live = armed(true);
    live.store.setState({ tables: [open("r1", 2)] });
    expect(await confirmRealManual(live, "evo_a", "P")).toBeNull();
    expect(pendingConfirm()).toBeNull();
    expect(live.state.logs.some((line) => line.text.includes("실주문 확인 만료"))).toBe(false);
  });

  it("goes out unasked unless each bet is to be confirmed", async () => {
    expect(await confirmRealManual(armed(false), "evo_a", "P")).toBeNull();
    expect(pendingConfirm()).toBeNull();
  });
});
