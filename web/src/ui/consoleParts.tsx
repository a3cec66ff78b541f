// Small presentational pieces of the console views (session records, start records, rule snapshots), drawn by the
// unprefixed console classes of the entry sheet.
import type { ReactNode } from "react";

export type ConsoleTone = "neutral" | "info" | "ok" | "warn" | "danger";

/** The tone class of a profit: ok for a gain, danger for a loss, neutral for none. */
export const profitTone = (profit: number): string =>
  profit < 0 ? "tone-danger" : profit > 0 ? "tone-ok" : "tone-neutral";

/** An inline notice; warn and danger carry an alert mark before the text. */
export function Notice({
  tone = "info",
  role,
  testId,
  children,
}: {
  tone?: ConsoleTone;
  role?: "alert" | "status";
  testId?: string;
  children: ReactNode;
}) {
  return (
    <div className={`notice tone-${tone}`} role={role} data-testid={testId}>
      {(tone === "warn" || tone === "danger") && (
        <span className="notice-icon" aria-hidden="true">
          ⚠
        </span>
      )}
      <div>{children}</div>
    </div>
  );
}

export function EmptyState({ title, children }: { title: string; children?: ReactNode }) {
  return (
    <div className="empty-state">
      <strong>{title}</strong>
      {children && <p>{children}</p>}
    </div>
  );
}

/** A segmented choice: the chosen button is marked pressed. */
export function Segmented<T extends string>({
  label,
  value,
  choices,
  onChange,
}: {
  label: string;
  value: T;
  choices: readonly { value: T; text: string }[];
  onChange: (value: T) => void;
}) {
  return (
    <fieldset className="segmented" aria-label={label}>
      {choices.map((choice) => (
        <button
          key={choice.value}
          type="button"
          className={choice.value === value ? "active" : undefined}
          aria-pressed={choice.value === value}
          onClick={() => onChange(choice.value)}
        >
          {choice.text}
        </button>
      ))}
    </fieldset>
  );
}

const SIDE_NAMES: Readonly<Record<string, string>> = { P: "플레이어", B: "뱅커", T: "타이" };

/** A row of small result beads for a pattern of P, B and T, each read aloud by its side's name. */
export function Beads({ pattern, size = "s" }: { pattern: string; size?: "s" | "m" }) {
  return (
    <span className="roadmap">
      {[...pattern].map((letter, index) =>
        letter in SIDE_NAMES ? (
          <span key={index} className={`bead bead-${size} bead-${letter}`} role="img" aria-label={SIDE_NAMES[letter]}>
            {letter}
          </span>
        ) : (
          <span key={index} className="roadmap-text">
            {letter}
          </span>
        ),
      )}
    </span>
  );
}
