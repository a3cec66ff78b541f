import { describe, expect, it } from "vitest";
import { newStopConfirmation, type StopConfirmation } from "../../domain/run";
import { failureGuide, stopLine } from "./stopLine";

const confirmation = (fields: Partial<StopConfirmation>): StopConfirmation => ({
  ...newStopConfirmation("s1", "user_requested", Date.UTC(2026, 11, 28, 3, 4, 5), 1),
  ...fields,
});

describe("the stop-confirmation line", () => {
  it("waits without a retry while requested, and is gone once confirmed", () => {
    expect(stopLine(confirmation({ serverState: "stopping" }))).toEqual({
      text: "⏳ 중지를 요청했습니다 — 서버의 완료 확인을 기다리는 중입니다(서버: stopping). 완료 전에는 새로 시작하지 않습니다.",
      meta: null,
      retry: false,
    });
    expect(stopLine(confirmation({ phase: "confirmed" }))).toBeNull();
  });

  it.each([
    ["timeout", 2, " · 요청 12:04:05 · 확인 2회"],
    ["error", 0, " · 요청 12:04:05"],
  ] as const)("after a %s offers a retry with the time asked (Seoul) and the checks made", (phase, attempts, meta) => {
    const line = stopLine(confirmation({ phase, attempts, code: "network_error" }));
    expect(line?.retry).toBe(true);
    expect(line?.meta).toBe(meta);
  });

  it("guides a connection failure and leaves an unknown code without a guide", () => {
    expect(failureGuide("network_error")?.next).toBe("인터넷을 확인한 뒤 「다시 확인」을 누르세요.");
    expect(failureGuide("stale_version")).toBeNull();
  });
});
