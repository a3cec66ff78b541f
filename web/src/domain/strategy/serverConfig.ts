import { ROOM_LABELS } from "./labels";
import type { LiveStrategy } from "./model";
import { normalise } from "./normalise";
import { hasRules, usesPatterns } from "./patterns";

export type ServerConfig = Omit<LiveStrategy, "patterns" | "stepPresets">;

/** What the server is told of a strategy. The operator's lists, with any pattern lock, never leave the device. */
export function serverConfig(strategy: LiveStrategy): ServerConfig {
  const { patterns: _patterns, stepPresets: _stepPresets, ...config } = normalise(strategy);
  return { ...config, pictureCells: config.pictureCells.some(Boolean) ? config.pictureCells : [] };
}

export function mergeServerConfig(received: object | null | undefined, local: LiveStrategy): LiveStrategy {
  return received ? normalise({ ...local, ...received }) : local;
}

export type ConfigAdoption =
  { kind: "adopted"; strategy: LiveStrategy; text: string } | { kind: "other_room"; text: string } | { kind: "kept" };

/** Decides whether the server's stored settings replace local ones that have no rules of their own yet. */
export function adoptServerConfig(received: object | null | undefined, local: LiveStrategy): ConfigAdoption {
  if (hasRules(local) || local.patterns.length > 0 || !usesPatterns(local)) return { kind: "kept" };
  const strategy = mergeServerConfig(received, local);
  if (strategy.entries.length === 0) return { kind: "kept" };
  const room = ROOM_LABELS[local.roomMode];
  if (strategy.roomMode !== local.roomMode) {
    const stored = ROOM_LABELS[strategy.roomMode];
    const text = `서버에 저장된 설정은 ${stored}이라 이어받지 않았습니다 — 지금 설정(${room})을 그대로 씁니다.`;
    return { kind: "other_room", text };
  }
  return {
    kind: "adopted",
    strategy,
    text: `서버에 저장된 서식 ${strategy.entries.length}개를 이어받았습니다. (${room})`,
  };
}
