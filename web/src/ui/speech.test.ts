// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setSoundOn } from "./sounds";
import { acceptPicks, announcePick, currentPicks, notePicks, resetSpeech, speakText, speechText } from "./speech";

const spoken: string[] = [];
let voices = [{ lang: "ko-KR", name: "한국어" }];

beforeEach(() => {
  localStorage.clear();
  resetSpeech();
  spoken.length = 0;
  voices = [{ lang: "ko-KR", name: "한국어" }];
  vi.stubGlobal("speechSynthesis", {
    getVoices: () => voices,
    speak: (utterance: { text: string }) => spoken.push(utterance.text),
    cancel: () => {},
  });
  vi.stubGlobal(
    "SpeechSynthesisUtterance",
    class {
      voice: unknown = null;
      lang = "";
      rate = 1;
      onend: (() => void) | null = null;
      onerror: (() => void) | null = null;
      constructor(readonly text: string) {}
    },
  );
  vi.stubGlobal(
    "Audio",
    class {
      play = () => Promise.resolve();
    },
  );
});
afterEach(() => vi.unstubAllGlobals());

const pick = (roundId: string, over: Record<string, unknown> = {}) => ({
  aiId: "evo-a",
  aiName: "연습 엇갈림",
  tableId: "evo_1",
  roundId,
  side: "B",
  step: 2,
  amount: 20_000,
  ...over,
});

describe("reading aloud", () => {
  it.each([
    ["«BB ▶ B» 서식 · 2단계 | 켜짐 🎯", "BB 다음 B 서식 , 2단계 , 켜짐"],
    ["주소 https://example.test/a?b 입니다", "주소 입니다"],
    ['“따옴표” "둘"', "따옴표 둘"],
  ])("reads %j as %j", (text, expected) => {
    expect(speechText(text)).toBe(expected);
  });

  it("speaks only with reading aloud on (or forced), a Korean voice and something left to say", () => {
    expect(speakText("안녕하세요")).toBe(false);
    expect(speakText("안녕하세요", { force: true })).toBe(true);
    expect(speakText("https://example.test/only", { force: true })).toBe(false);
    expect(speakText("가".repeat(300), { force: true })).toBe(true);
    expect(spoken.at(-1)).toHaveLength(200);
    voices = [{ lang: "en-US", name: "English" }];
    expect(speakText("안녕하세요", { force: true })).toBe(false);
  });
});

describe("the AI picks of server replies", () => {
  it("keeps only new picks, and announces one at most every 8 seconds", () => {
    localStorage.setItem("tolvek-user.ai-voice", "on");
    expect(acceptPicks([pick("r1"), pick("r1"), { aiId: "x" }])).toHaveLength(1);
    expect(acceptPicks([pick("r1"), pick("r2")]).map((p) => p.roundId)).toEqual(["r2"]);
    expect(currentPicks()).toHaveLength(2);
    const [first] = currentPicks();
    if (!first) throw new Error("no pick");
    expect(announcePick(first, 1_000)).toBe(true);
    expect(spoken.at(-1)).toBe("연습 엇갈림, 뱅커, 2단계 20,000원");
    expect(announcePick({ ...first, mine: true }, 6_000)).toBe(false);
    expect(announcePick({ ...first, mine: true }, 9_000)).toBe(true);
    expect(spoken.at(-1)).toBe("내 AI, 뱅커, 2단계 20,000원");
  });

  it("says nothing of new picks while pick alerts are off", () => {
    localStorage.setItem("tolvek-user.ai-voice", "on");
    localStorage.setItem("tolvek-user.pick-alerts", "off");
    setSoundOn(true);
    notePicks([pick("r9")]);
    expect(spoken).toEqual([]);
    expect(currentPicks()).toHaveLength(1);
  });
});
