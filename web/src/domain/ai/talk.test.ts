import { describe, expect, it } from "vitest";
import { tieInsurance } from "./follow";
import { object, topic } from "./korean";
import { isRefusal, isStopWord, ladderForLoss, planLine, readAmount, setupAmountRefusal, soundCommand } from "./talk";

describe("sound commands", () => {
  // "Off" is read first: its words may be followed by "해줘", which alone would say "on".
  it.each([
    ["픽 알림 꺼줘", "off"],
    ["픽알림꺼줘", "off"],
    ["알림 중지해줘", "off"],
    ["알람 그만해줘요", "off"],
    ["소리 OFF", "off"],
    ["알림 끔!", "off"],
    ["알림 켜줘", "on"],
    ["픽 알림 해줘", "on"],
    ["알람 On", "on"],
    ["알림", null],
    ["알림 어때", null],
    ["뱅커 꺼줘", null],
  ])("%s reads %s", (typed, expected) => {
    expect(soundCommand(typed)).toBe(expected);
  });
});

describe("typed words", () => {
  it("knows a stop word alone, but not inside a sentence", () => {
    expect(["멈춰", "그만!", "STOP ", "끝내~", "스톱스톱."].every(isStopWord)).toBe(true);
    expect(isStopWord("그만 물어볼게")).toBe(false);
  });
  it("knows a refusal of the setup", () => {
    expect(["나중에", "다음에 할게요", "안 해요", "skip!", "괜찮아요."].every(isRefusal)).toBe(true);
    expect(isRefusal("5만원")).toBe(false);
  });
});

describe("typed amounts", () => {
  it.each([
    ["5만원", 50_000],
    ["3만원이요", 30_000],
    ["삼만", 30_000],
    ["삼만 오천", 35_000],
    ["1.5만", 15_000],
    ["만원", 10_000],
    ["약 10,000원 정도요", 10_000],
    ["한 5만원쯤", 50_000],
    ["오천", 5_000],
    ["2천만", 20_000_000],
    ["뱅커", null],
    ["5오만", null],
  ])("%s is %s", (typed, amount) => {
    expect(readAmount(typed)).toBe(amount);
  });
  it("refuses amounts outside the setup's bounds", () => {
    expect(setupAmountRefusal(5_000)).toBe("1만원 이상으로 말씀해 주세요. 예: 5만원");
    expect(setupAmountRefusal(20_000_000)).toBe("1천만원 아래로 말씀해 주세요.");
    expect(setupAmountRefusal(30_000)).toBeNull();
  });
});

describe("the setup's plan", () => {
  it.each([
    [300_000, [5_000, 10_000, 20_000, 40_000, 80_000]],
    [100_000, [3_000, 6_000, 12_000, 24_000, 48_000]],
    [50_000, [1_000, 2_000, 4_000, 8_000, 16_000]],
    [10_000, [1_000, 2_000, 4_000]],
    [5_000, [1_000]],
  ])("a loss of %i gives the ladder %j", (loss, ladder) => {
    expect(ladderForLoss(loss)).toEqual(ladder);
  });
  it("says that its stops count per run, not per day", () => {
    expect(planLine(null)).toBe(
      "이렇게 맞춰 드릴까요? 서식은 기본 두 줄을 씁니다. 멈춤 금액은 하루 합계가 아니라 실행 한 번마다 셉니다. 카드마다 «네» 를 누르시면 바뀝니다.",
    );
    expect(planLine("연습 AI 뱅커")).toContain("서식은 최근 1위 연습 AI 뱅커 것을 씁니다.");
  });
});

describe("tie insurance", () => {
  it("wins back the earlier steps with one tie", () => {
    expect(
      tieInsurance([5_000, 10_000, 20_000]).map(({ main, tie, tieHit, mainWin }) => [main, tie, tieHit, mainWin]),
    ).toEqual([
      [5_000, 1_000, 8_000, 4_000],
      [10_000, 1_000, 2_000, 3_000],
      [20_000, 3_000, 7_000, 0],
    ]);
    expect(tieInsurance([1_000, 2_000, 4_000]).map((row) => row.tie)).toEqual([1_000, 1_000, 1_000]);
  });
});

describe("particles after a name", () => {
  it.each([
    ["연습 뱅커 따라", "연습 뱅커 따라를", "연습 뱅커 따라는"],
    ["내 첫 AI", "내 첫 AI를", "내 첫 AI는"],
    ["에볼루션", "에볼루션을", "에볼루션은"],
    ["Keys AI 7", "Keys AI 7을", "Keys AI 7은"],
    ["연습 2", "연습 2를", "연습 2는"],
    ["연습 10", "연습 10을", "연습 10은"],
    ["Bot LLM", "Bot LLM을", "Bot LLM은"],
  ])("%s takes %s and %s", (name, withObject, withTopic) => {
    expect(object(name)).toBe(withObject);
    expect(topic(name)).toBe(withTopic);
  });
});
