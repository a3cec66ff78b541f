import type { ReactNode } from "react";
import type { Chip as ChipText, Tone } from "./texts";

export function Chip({ chip, testId, live }: { chip: ChipText; testId?: string; live?: boolean }) {
  return (
    <span className="mb-chip" data-tone={chip.tone} data-testid={testId} aria-live={live ? "polite" : undefined}>
      {chip.label}
    </span>
  );
}

export function Alert({
  tone,
  kicker,
  title,
  children,
  testId,
}: {
  tone: Tone;
  kicker?: string;
  title?: string;
  children?: ReactNode;
  testId?: string;
}) {
  return (
    <div
      className="mb-alert"
      data-tone={tone}
      role={tone === "warn" || tone === "danger" ? "alert" : "status"}
      data-testid={testId}
    >
      {kicker && <span className="mb-alert-kicker">{kicker}</span>}
      {title && <strong>{title}</strong>}
      {children}
    </div>
  );
}

export function Outcomes({ outcomes, label }: { outcomes: readonly string[]; label: string }) {
  return (
    <span className="mb-outcomes" role="img" aria-label={label}>
      {outcomes.map((outcome, index) => (
        <span key={`${index}-${outcome}`} className="mb-outcome" data-o={outcome}>
          {outcome}
        </span>
      ))}
    </span>
  );
}

export function Kv({ rows }: { rows: readonly (readonly [string, ReactNode])[] }) {
  return (
    <dl className="mb-kv">
      {rows.map(([label, value]) => (
        <div key={label} className="mb-kv-row">
          <dt>{label}</dt>
          <dd>{value}</dd>
        </div>
      ))}
    </dl>
  );
}
