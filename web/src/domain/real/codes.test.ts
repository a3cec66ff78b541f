import { describe, expect, it } from "vitest";
import { capRefusalText } from "./codes";
import { orderStatusText } from "./orderStatus";

const caps = { perBet: 80_000, perSession: 300_000, maxTables: 3 };

describe("the text of an order skipped at a limit", () => {
  it.each([
    ["live_cap_per_bet", null, "한 번에 최대(80,000원)를 넘어 이 주문은 건너뜁니다."],
    ["live_cap_per_session", null, "이번 실행 총액 상한(300,000원)에 도달해 이 주문은 건너뜁니다."],
    ["real_cap_exceeded", "body.PerDay", "일일 누적 상한에 도달해 오늘은 더 주문하지 않습니다."],
    ["real_cap_exceeded", "maxTables", "동시 3개 상한 · 건너뜀"],
    ["real_cap_exceeded", "body.perSession", "이번 실행 총액 상한(300,000원)에 도달해 이 주문은 건너뜁니다."],
    ["real_cap_exceeded", "body.other", "서버 상한(이번 실행·일일)에 도달해 이 주문은 건너뜁니다."],
    [
      "live_cap_exposure",
      null,
      "한 판 최대 금액 한도를 넘어 이 주문은 건너뜁니다. (동시 테이블 3 × 한 번에 최대 80,000원)",
    ],
  ])("%s (%s)", (code, field, text) => {
    expect(capRefusalText(code, caps, field)).toBe(text);
  });

  it("says there is no amount when the run has no total cap", () => {
    expect(capRefusalText("live_cap_per_session", { ...caps, perSession: 0 })).toBe(
      "이번 실행 총액 상한에 도달해 이 주문은 건너뜁니다.",
    );
  });

  it("shows a skipped order without a note by the code's label, never the code", () => {
    const face = { state: "rejected" as const, cancel: false, amount: 10_000 };
    expect(orderStatusText({ ...face, rejectCode: "live_cap_per_session" })).toBe("건너뜀: 이번 실행 상한");
    expect(orderStatusText({ ...face, rejectCode: "live_invalid_order" })).toBe(
      "건너뜀: 주문 형식이 맞지 않아 보내지 않았습니다. (금액은 100원 단위)",
    );
  });
});
