// What the older sign-in screens kept on this device: the view settings, and the rules that a version before the
// server kept them stayed in the browser. Those rules are offered as drafts until they are saved to the server or
// thrown away; the key goes with the last of them.
import { KEYS, readJson, removeKey, writeJson } from "./storage";

export interface StoredView {
  /** Table ids pinned to the top. */
  pinned: string[];
  density: string;
  roadmap: string;
  selectedRuleId: string | null;
}

export const DEFAULT_VIEW: StoredView = { pinned: [], density: "comfortable", roadmap: "beads", selectedRuleId: null };

export interface LegacyRule {
  id: string;
  name: string;
  description: string;
  /** Each a condition of outcomes and the side it bets. */
  entries: { pattern: ("P" | "B" | "T")[]; bet: "P" | "B" | "T" }[];
  ladder: { step: number; amount: number }[];
  onWin: "reset" | "stay";
  onLoss: "next" | "stay";
  updatedAt: string | null;
}

type Fields = Record<string, unknown>;
const isObject = (value: unknown): value is Fields => typeof value === "object" && value !== null;
const word = (value: unknown, fallback: string) =>
  typeof value === "string" && /^[a-z_-]{1,32}$/.test(value) ? value : fallback;
const SIDES = ["P", "B", "T"] as const;
const isSide = (value: unknown): value is "P" | "B" | "T" => (SIDES as readonly unknown[]).includes(value);

export function readView(): StoredView {
  const stored = readJson(KEYS.view);
  if (!isObject(stored)) return { ...DEFAULT_VIEW };
  return {
    pinned: Array.isArray(stored.pinned)
      ? stored.pinned.filter((id): id is string => typeof id === "string" && id.length > 0 && id.length <= 64)
      : [],
    density: word(stored.density, DEFAULT_VIEW.density),
    roadmap: word(stored.roadmap, DEFAULT_VIEW.roadmap),
    selectedRuleId: typeof stored.selectedRuleId === "string" && stored.selectedRuleId ? stored.selectedRuleId : null,
  };
}

export const writeView = (view: StoredView): void => writeJson(KEYS.view, view);

function legacyRule(value: unknown): LegacyRule | null {
  if (!isObject(value) || typeof value.id !== "string" || !value.id || typeof value.name !== "string") return null;
  if (!Array.isArray(value.entries) || !Array.isArray(value.ladder)) return null;
  const entries = value.entries.filter(
    (entry): entry is LegacyRule["entries"][number] =>
      isObject(entry) &&
      isSide(entry.bet) &&
      Array.isArray(entry.pattern) &&
      entry.pattern.length > 0 &&
      entry.pattern.every(isSide),
  );
  const ladder = value.ladder.filter(
    (step): step is LegacyRule["ladder"][number] =>
      isObject(step) && Number.isInteger(step.step) && Number.isInteger(step.amount) && (step.amount as number) > 0,
  );
  if (entries.length === 0 || ladder.length === 0) return null;
  return {
    id: value.id,
    name: value.name.trim().slice(0, 60) || "이름 없는 규칙",
    description: typeof value.description === "string" ? value.description.slice(0, 500) : "",
    entries: entries.map((entry) => ({ pattern: [...entry.pattern], bet: entry.bet })),
    ladder: ladder.map((step) => ({ step: step.step, amount: step.amount })),
    onWin: value.onWin === "stay" ? "stay" : "reset",
    onLoss: value.onLoss === "stay" ? "stay" : "next",
    updatedAt: typeof value.updatedAt === "string" ? value.updatedAt : null,
  };
}

/** The rules an older version kept; a stored value of the wrong shape reads as none, a broken rule is left out. */
export function readLegacyRules(): LegacyRule[] {
  const stored = readJson(KEYS.legacyRules);
  const rules = isObject(stored) && Array.isArray(stored.rules) ? stored.rules : [];
  return rules.map(legacyRule).filter((rule): rule is LegacyRule => rule !== null);
}

/** Keeps the remaining drafts; the last one gone takes the key with it. */
export function writeLegacyRules(rules: readonly LegacyRule[]): void {
  if (rules.length === 0) removeKey(KEYS.legacyRules);
  else writeJson(KEYS.legacyRules, { rules });
}

/** A draft as the server takes a new rule. */
export const ruleBody = (rule: LegacyRule) => ({
  name: rule.name,
  description: rule.description,
  entries: rule.entries,
  ladder: rule.ladder,
  onWin: rule.onWin,
  onLoss: rule.onLoss,
});
