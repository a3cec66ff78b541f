import type { ProgressionSystem } from "./model";

export type Verdict = "won" | "lost";

/** The step after a won or lost bet. A push, like a round without a bet, leaves the step as it is. */
export function nextStep(system: ProgressionSystem, step: number, verdict: Verdict, maxStep: number): number {
  const won = verdict === "won";
  const climbed = step >= maxStep ? 1 : step + 1;
  switch (system) {
    case "martingale":
      return won ? 1 : climbed;
    case "paroli":
      return won ? climbed : 1;
    case "hkcruise":
      return won && step >= 2 ? 1 : climbed;
    case "dalembert":
      return won ? Math.max(1, step - 1) : Math.min(maxStep, step + 1);
  }
}
