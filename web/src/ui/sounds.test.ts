// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { playSound, resetSoundPlayer, SOUND_KEYS, setSoundOn, setWarningStyle } from "./sounds";

const played: string[] = [];

class FakeAudio {
  preload = "";
  volume = 0;
  currentTime = 0;
  constructor(readonly src: string) {}
  play() {
    played.push(this.src);
    return Promise.resolve();
  }
  load() {}
}

const beeps = vi.fn();

class FakeContext {
  currentTime = 0;
  destination = {};
  createOscillator() {
    beeps();
    return { type: "", frequency: { value: 0 }, connect: (node: unknown) => node, start() {}, stop() {} };
  }
  createGain() {
    return { gain: { setValueAtTime() {}, exponentialRampToValueAtTime() {} }, connect: (node: unknown) => node };
  }
}

describe("the sound player", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.stubGlobal("Audio", FakeAudio);
    vi.stubGlobal("AudioContext", FakeContext);
    localStorage.clear();
    resetSoundPlayer();
    played.length = 0;
    beeps.mockClear();
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it("plays nothing with the master switch off, not even a warning repeat already pending", () => {
    expect(playSound("warning", { now: 0 })).toBe(true);
    setSoundOn(false);
    expect(playSound("bet", { now: 500 })).toBe(false);
    vi.advanceTimersByTime(5_000);
    expect(played).toEqual(["sounds/warning.mp3"]);
  });

  it("drops the same sound within 100 ms unless it is asked for at once", () => {
    expect(playSound("bet", { now: 1_000 })).toBe(true);
    expect(playSound("bet", { now: 1_050 })).toBe(false);
    expect(playSound("bet", { now: 1_060, immediate: true })).toBe(true);
    expect(playSound("cash", { now: 1_070 })).toBe(true);
    expect(played).toEqual(["sounds/bet.mp3", "sounds/bet.mp3", "sounds/cash.mp3"]);
  });

  it("ends a burst of warnings with one repeat, 3.2 s after the last", () => {
    for (const now of [0, 400, 800, 1_200, 1_600]) playSound("warning", { now });
    expect(played).toHaveLength(5);
    vi.advanceTimersByTime(3_199);
    expect(played).toHaveLength(5);
    vi.advanceTimersByTime(1);
    vi.advanceTimersByTime(10_000);
    expect(played).toHaveLength(6);
  });

  it("beeps twice for a warning in the beep style, and again for its repeat", () => {
    setWarningStyle("beep");
    expect(localStorage.getItem(SOUND_KEYS.style)).toBe("beep");
    playSound("warning", { now: 0 });
    expect(beeps).toHaveBeenCalledTimes(2);
    vi.advanceTimersByTime(3_200);
    expect(beeps).toHaveBeenCalledTimes(4);
    expect(played).toEqual([]);
  });
});
