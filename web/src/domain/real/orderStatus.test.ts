import { describe, expect, it } from "vitest";
import { type OrderFace, orderStatusText, orderTone } from "./orderStatus";

const order = (patch: Partial<OrderFace>): OrderFace => ({ state: "sent", cancel: false, amount: 10_000, ...patch });

describe("order status", () => {
  it.each([
    [{ state: "rejected", rejectCode: "evo_amount_unsupported", amount: 5_000 }, "1만원부터", "skip"],
    [{ state: "rejected", rejectCode: "evo_amount_unsupported", amount: 20_000 }, "칩 단위 아님", "skip"],
    [{ state: "send_failed", note: "evo_insufficient_points" }, "포인트 부족", "skip"],
    [{ state: "rejected", rejectCode: "spd_new_code" }, "건너뜀", "skip"],
    [
      { state: "rejected", rejectCode: "live_cap_per_bet", note: "한 번에 최대 · 건너뜀" },
      "건너뜀: 한 번에 최대",
      "skip",
    ],
    [{ state: "failed", note: "[업체 거절] 20601 · 잔액 부족" }, "업체 거절", "error"],
    [{ state: "failed", note: "잔액이 모자랍니다" }, "거절: 잔액이 모자랍니다", "error"],
    [{ state: "failed", rejectCode: "live_cap_tables" }, "거절: 동시 테이블 상한", "error"],
    [{ state: "failed" }, "업체 거절", "error"],
    [{ state: "send_failed", rejectCode: "live_rate_limited" }, "거절: 전송 속도 제한", "error"],
    [{ state: "send_failed", rejectCode: "live_order_id_taken" }, "거절: 이미 쓴 주문 번호", "error"],
    [{ state: "no_socket" }, "거절: 업체 연결 없음", "error"],
    [{ state: "sent", cancel: true }, "취소 전송됨", "sent"],
    [{ state: "acked" }, "업체 확인", "sent"],
    [{ state: "ack_timeout" }, "업체 응답 없음", "pending"],
  ] as const)("%o reads %s", (patch, text, tone) => {
    expect(orderStatusText(order(patch))).toBe(text);
    expect(orderTone(order(patch))).toBe(tone);
  });
});
