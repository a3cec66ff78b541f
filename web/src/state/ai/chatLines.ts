// What the AI conversation shows: its lines with their cards and choices, the setup under way, the assistant's
// status, and the kind each line is logged as.
import { type AssistantStatus, GOAL_CHOICES, LOSS_CHOICES, type Proposal } from "../../domain/ai";

export interface Line {
  id: string;
  author: "me" | "ai";
  at: number;
  text: string;
  source?: string;
  proposals?: Proposal[];
  settled?: number[];
  cardIndex?: number[];
  outcomes?: { index: number; accepted: boolean }[];
  logId?: number;
  logged?: boolean;
  pick?: { aiName: string; mine: boolean; real: boolean };
  pickIds?: string[];
  /** The setup's choices under its question. */
  choices?: "goal" | "loss";
}

export type SetupStep = "goal" | "loss" | "plan" | "start" | "done" | "declined";

export interface SetupState {
  step: SetupStep;
  goal: number | null;
  loss: number | null;
  lineId: string | null;
  cards: Proposal[];
  settled: number[];
  accepted: number[];
  day: string;
  text: string;
}

export interface ConversationState {
  userId: string;
  lines: Line[];
  waiting: boolean;
  status: AssistantStatus;
  pickAlerts: boolean;
  voice: boolean;
  setup: SetupState | null;
  /** What the operator has typed but not sent. */
  draft: string;
  /** Cards being carried out, by line and index. */
  running: string[];
}

/** The amounts offered under the setup's two questions. */
export const GOALS = GOAL_CHOICES;
export const LOSSES = LOSS_CHOICES;

/** What the setup's line shows under its text: the amount choices while asking, else the plan's or start's cards. */
export const setupExtras = (setup: SetupState): Partial<Line> =>
  setup.step === "goal" || setup.step === "loss"
    ? { choices: setup.step }
    : { proposals: setup.cards, settled: setup.settled, cardIndex: setup.cards.map((_, i) => i) };

export const setupActive = (setup: SetupState | null) =>
  setup !== null && setup.step !== "done" && setup.step !== "declined";
export const setupAsking = (setup: SetupState | null) => setup?.step === "goal" || setup?.step === "loss";

export const emptyStatus = (): AssistantStatus => ({
  known: false,
  available: false,
  reason: null,
  errorCode: null,
  usedToday: 0,
});

/** A line's kind for the log: its id's kind, else its source, else who wrote it. */
export function messageKind(line: Pick<Line, "id" | "source" | "author">): string {
  for (const kind of ["daily", "nudge", "setup"]) if (line.id.startsWith(`${kind}:`)) return kind;
  return line.source ?? (line.author === "me" ? "typed" : "app");
}
