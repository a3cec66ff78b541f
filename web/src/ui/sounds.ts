// The page's one sound player, kept on the page's global object so that every chunk of the interface shares it.
import { readText, writeText } from "../state/storage";

export type SoundName = "bet" | "cash" | "warning";

export const SOUND_KEYS = {
  on: "tolvek-user.live-sound",
  style: "tolvek-user.live-sound-style",
  pickAlerts: "tolvek-user.pick-alerts",
  aiVoice: "tolvek-user.ai-voice",
} as const;

const SOUND_FILES: Readonly<Record<SoundName, string>> = {
  bet: "sounds/bet.mp3",
  cash: "sounds/cash.mp3",
  warning: "sounds/warning.mp3",
};

const SAME_SOUND_MS = 100;
const WARNING_REPEAT_MS = 3_200;

interface Player {
  cache: Partial<Record<SoundName, HTMLAudioElement>>;
  lastPlayed: Partial<Record<SoundName, number>>;
  warningTimer: ReturnType<typeof setTimeout> | null;
  primed: boolean;
  ctx: AudioContext | null;
}

declare global {
  interface Window {
    __quorvaneSounds?: Player;
  }
}

function player(): Player {
  const host = (typeof window === "undefined" ? globalThis : window) as { __quorvaneSounds?: Player };
  host.__quorvaneSounds ??= { cache: {}, lastPlayed: {}, warningTimer: null, primed: false, ctx: null };
  return host.__quorvaneSounds;
}

export const getSoundOn = (): boolean => readText(SOUND_KEYS.on) !== "0";
export const setSoundOn = (on: boolean): void => writeText(SOUND_KEYS.on, on ? "1" : "0");
export const getWarningStyle = (): "voice" | "beep" => (readText(SOUND_KEYS.style) === "beep" ? "beep" : "voice");
export const setWarningStyle = (style: "voice" | "beep"): void => writeText(SOUND_KEYS.style, style);
export const getPickAlerts = (): boolean => readText(SOUND_KEYS.pickAlerts) !== "off";
export const setPickAlerts = (on: boolean): void => writeText(SOUND_KEYS.pickAlerts, on ? "on" : "off");
export const getAiVoice = (): boolean => readText(SOUND_KEYS.aiVoice) === "on";
export const setAiVoice = (on: boolean): void => writeText(SOUND_KEYS.aiVoice, on ? "on" : "off");

function audio(name: SoundName): HTMLAudioElement | null {
  if (typeof Audio === "undefined") return null;
  const state = player();
  let element = state.cache[name];
  if (!element) {
    element = new Audio(SOUND_FILES[name]);
    element.preload = "auto";
    element.volume = 1;
    state.cache[name] = element;
  }
  return element;
}

function playFile(name: SoundName): void {
  try {
    const element = audio(name);
    if (!element) return;
    element.currentTime = 0;
    void element.play()?.catch(() => {});
  } catch {
    // A sound that cannot start is skipped.
  }
}

/** Two square tones of 880 Hz, the second 0.22 s after the first, each swelling within 10 ms and gone at 160 ms. */
export function doubleBeep(): void {
  try {
    const AudioContextType = (globalThis as { AudioContext?: typeof AudioContext }).AudioContext;
    if (!AudioContextType) return;
    const state = player();
    state.ctx ??= new AudioContextType();
    const ctx = state.ctx;
    for (const offset of [0, 0.22]) {
      const start = ctx.currentTime + offset;
      const oscillator = ctx.createOscillator();
      const gain = ctx.createGain();
      oscillator.type = "square";
      oscillator.frequency.value = 880;
      gain.gain.setValueAtTime(0.0001, start);
      gain.gain.exponentialRampToValueAtTime(0.25, start + 0.01);
      gain.gain.exponentialRampToValueAtTime(0.0001, start + 0.15);
      oscillator.connect(gain).connect(ctx.destination);
      oscillator.start(start);
      oscillator.stop(start + 0.16);
    }
  } catch {
    // A failing audio context plays nothing.
  }
}

export function beepIfSoundOn(): void {
  if (getSoundOn()) doubleBeep();
}

function playWarning(): void {
  if (getWarningStyle() === "beep") doubleBeep();
  else playFile("warning");
}

/** Plays a sound unless sounds are off or the same sound played less than 100 ms ago; a warning repeats once. */
export function playSound(name: SoundName, options: { immediate?: boolean; now?: number } = {}): boolean {
  if (!getSoundOn()) return false;
  const state = player();
  const now = options.now ?? Date.now();
  const last = state.lastPlayed[name];
  if (!options.immediate && last !== undefined && now - last < SAME_SOUND_MS) return false;
  state.lastPlayed[name] = now;
  if (name !== "warning") {
    playFile(name);
    return true;
  }
  playWarning();
  if (state.warningTimer) clearTimeout(state.warningTimer);
  state.warningTimer = setTimeout(() => {
    state.warningTimer = null;
    if (getSoundOn()) playWarning();
  }, WARNING_REPEAT_MS);
  return true;
}

/** Loads the three files at the first press on the page, so that the first real sound starts at once. */
export function primeSounds(): void {
  if (typeof window === "undefined" || player().primed) return;
  const prime = () => {
    window.removeEventListener("pointerdown", prime);
    window.removeEventListener("keydown", prime);
    const state = player();
    if (state.primed) return;
    state.primed = true;
    for (const name of Object.keys(SOUND_FILES) as SoundName[]) audio(name)?.load();
  };
  window.addEventListener("pointerdown", prime, { passive: true });
  window.addEventListener("keydown", prime, { passive: true });
}

/** Forgets the player, for tests. */
export function resetSoundPlayer(): void {
  const state = player();
  if (state.warningTimer) clearTimeout(state.warningTimer);
  state.cache = {};
  state.lastPlayed = {};
  state.warningTimer = null;
  state.primed = false;
}
