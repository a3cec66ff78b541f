import { describe, expect, it } from "vitest";
import { currentStep, newerVersion, nextStepLine, openRefusal } from "./connectTexts";
import { type RecoveryRow, rowBody } from "./recoveryTexts";

describe("the vendor window panel", () => {
  it.each([
    ["HTTPS://site.test/game", null],
    ["  https://site.test ", null],
    ["http://site.test", "https:// 로 시작하는 업체 사이트 주소만 열 수 있습니다."],
    ["site.test", "https:// 로 시작하는 업체 사이트 주소만 열 수 있습니다."],
  ])("an address %j is refused with %j", (address, refusal) => {
    expect(openRefusal(address)).toBe(refusal);
  });

  it.each([
    [{ state: "closed" as const, receiving: false, wasOpen: false }, 1, "아래에 업체 사이트 주소를"],
    [{ state: "closed" as const, receiving: false, wasOpen: true }, 1, "업체 창이 닫혔습니다 — 다시 열기"],
    [{ state: "opening" as const, receiving: false, wasOpen: false }, 2, "업체 창을 여는 중입니다"],
    [{ state: "open" as const, receiving: false, wasOpen: true }, 3, "업체 창에서 로그인하고"],
    [{ state: "open" as const, receiving: true, wasOpen: true }, 4, "라이브 수신 중입니다"],
  ])("%j is at step %d", (facts, step, line) => {
    expect(currentStep(facts)).toBe(step);
    expect(nextStepLine(facts)).toContain(line);
  });

  it.each([
    ["0.21.0", "0.20.127", true],
    ["0.20.127", "0.20.127", false],
    ["0.20.99", "0.20.127", false],
    ["1.0", "0.99.99", true],
  ])("version %s is newer than %s: %s", (latest, running, newer) => {
    expect(newerVersion(latest, running)).toBe(newer);
  });
});

describe("the unconfirmed-start banner", () => {
  const row = (fields: Partial<RecoveryRow>): RecoveryRow => ({
    key: "k1234567",
    status: "unconfirmed",
    savedAt: "2026-12-28T10:00:00Z",
    session: null,
    retryAt: null,
    autoChecks: 0,
    message: null,
    cleanupFailed: false,
    ...fields,
  });
  const now = 1_000_000;

  it.each([
    [2, now + 12_200, " 13초 뒤 자동으로 다시 확인합니다(최대 3회)."],
    [3, now + 12_200, null],
    [1, now - 5_000, null],
  ])("after %d checks, with the next at %d, says %j", (autoChecks, retryAt, sentence) => {
    const text = rowBody(row({ autoChecks, retryAt }), now, true).before;
    if (sentence) expect(text.endsWith(sentence)).toBe(true);
    else expect(text).not.toContain("자동으로 다시 확인합니다");
  });

  it("tells a confirmed session's state, money and end", () => {
    const body = rowBody(
      row({
        status: "confirmed",
        session: {
          id: "s1",
          state: "stopped",
          book: { start: 1_000_000, current: 1_045_000 },
          endedAt: "2026-12-28T11:00:00Z",
        },
      }),
      now,
      true,
    );
    expect(body.badge).toBe("stopped");
    expect(body.after).toMatch(/^ 종료된 세션입니다\(.+\)\. 가상 손익 \+45,000원 · 잔액 1,045,000원\. 같은 요청을/);
  });
});
