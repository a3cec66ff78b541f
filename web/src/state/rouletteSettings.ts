// The operator's roulette choices: the axis the roads read, the policy and its options. Kept on this device.
import { useStore } from "zustand";
import { createStore } from "zustand/vanilla";
import {
  AXES,
  type Axis,
  CUSTOM_PRESETS,
  DEFAULT_POLICY,
  POLICIES,
  type PolicySettings,
  PROGRESSIONS,
  STRAIGHT_PRESETS,
} from "../domain/roulette";
import { readChoice, readJson, writeJson, writeText } from "./storage";

export const ROULETTE_KEYS = {
  axis: "tolvek-user.single.roulette.axis.v1",
  policy: "tolvek-user.single.roulette.policy.v1",
  config: "tolvek-user.single.roulette.policy.config.v1",
} as const;

const pick = <T extends string>(value: unknown, choices: readonly T[], fallback: T): T =>
  (choices as readonly unknown[]).includes(value) ? (value as T) : fallback;

/** Stored options, each field held to its choices. */
export function normaliseConfig(stored: unknown): Omit<PolicySettings, "policy" | "axis"> {
  const raw = (stored && typeof stored === "object" ? stored : {}) as Record<string, unknown>;
  const count = Number(raw.freqCount);
  return {
    progression: pick(raw.progression, PROGRESSIONS, DEFAULT_POLICY.progression),
    customPreset: pick(raw.customPreset, CUSTOM_PRESETS, DEFAULT_POLICY.customPreset),
    zeroHandling: raw.zeroHandling === "bet" ? "bet" : "skip",
    freqDirection: raw.freqDirection === "cold" ? "cold" : "hot",
    freqCount: [2, 4, 6].includes(count) ? count : DEFAULT_POLICY.freqCount,
    freqWindow: DEFAULT_POLICY.freqWindow,
    zoneAlwaysMove: raw.zoneAlwaysMove !== false,
    straightPreset: pick(raw.straightPreset, STRAIGHT_PRESETS, DEFAULT_POLICY.straightPreset),
    straightResetAll: raw.straightResetAll === true,
  };
}

function initial(): PolicySettings {
  return {
    ...normaliseConfig(readJson(ROULETTE_KEYS.config)),
    policy: readChoice(ROULETTE_KEYS.policy, POLICIES, DEFAULT_POLICY.policy),
    axis: readChoice(ROULETTE_KEYS.axis, AXES, DEFAULT_POLICY.axis),
  };
}

export const rouletteSettings = createStore<PolicySettings>(initial);

export function setRouletteSettings(patch: Partial<PolicySettings>): void {
  const next = { ...rouletteSettings.getState(), ...patch };
  rouletteSettings.setState(next);
  writeText(ROULETTE_KEYS.policy, next.policy);
  writeText(ROULETTE_KEYS.axis, next.axis);
  const { policy: _policy, axis: _axis, ...config } = next;
  writeJson(ROULETTE_KEYS.config, config);
}

export const setAxis = (axis: Axis): void => setRouletteSettings({ axis });

export function useRouletteSettings<T>(select: (settings: PolicySettings) => T): T {
  return useStore(rouletteSettings, select);
}
