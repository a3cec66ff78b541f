// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { DEFAULT_CAPS } from "../../../domain/real";
import { LiveController } from "../../../state/live/liveController";
import { SessionController } from "../../../state/session";
import { answerConfirm, pendingConfirm } from "../../../ui/dialogs";
import { confirmRealManual } from "./manualBet";

function armed(confirmEach: boolean): LiveController {
  const live = new LiveController(new SessionController(null), null);
  live.real.store.setState({ armed: true, caps: { ...DEFAULT_CAPS, perBet: 80_000 }, confirmEach });
  live.store.setState({ chip: 125_000 });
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

  it("goes out unasked unless each bet is to be confirmed", async () => {
    expect(await confirmRealManual(armed(false), "evo_a", "P")).toBeNull();
    expect(pendingConfirm()).toBeNull();
  });
});
