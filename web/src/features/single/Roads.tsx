// The single-room screen's roads, drawn as vector images and held to the newest columns that fit.
import { useLayoutEffect, useRef, useState } from "react";
import type { Outcome } from "../../domain/baccarat";
import { beadPlate, boardBigRoad, type DerivedRoad, derivedRoad, type Placed } from "../../domain/roads";

/** The width of an element, measured on resizes; null before the first measurement. */
export function useWidth<T extends HTMLElement>(): [React.RefObject<T | null>, number | null] {
  const ref = useRef<T>(null);
  const [width, setWidth] = useState<number | null>(null);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    setWidth(element.clientWidth);
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => setWidth(element.clientWidth));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  return [ref, width];
}

export const clampColumns = (
  width: number | null,
  reserve: number,
  cell: number,
  min: number,
  max: number,
  before: number,
) => (width === null ? before : Math.min(max, Math.max(min, Math.floor((width - reserve) / cell))));

function lastColumns<Item>(placed: readonly Placed<Item>[], columns: number): Placed<Item>[] {
  const last = placed.reduce((most, cell) => Math.max(most, cell.x), -1);
  const from = Math.max(0, last - columns + 1);
  return placed.filter((cell) => cell.x >= from).map((cell) => ({ ...cell, x: cell.x - from }));
}

const TONE: Readonly<Record<Outcome, string>> = { B: "b", P: "p", T: "t" };

export function BigRoad({
  history,
  columns,
  cell,
  testId,
  blackPlayer = false,
}: {
  history: readonly Outcome[];
  columns: number;
  cell: number;
  testId?: string;
  blackPlayer?: boolean;
}) {
  const placed = lastColumns(boardBigRoad(history), columns);
  return (
    <svg
      className="sr-road"
      data-testid={testId}
      data-cells={placed.length}
      data-black-player={blackPlayer ? "on" : undefined}
      width={columns * cell}
      height={6 * cell}
      style={{ "--cols": columns } as React.CSSProperties}
      viewBox={`0 0 ${columns * cell} ${6 * cell}`}
      role="img"
      aria-label={`원매 ${placed.length}칸`}
    >
      {placed.map(({ x, y, item }) => (
        <g key={`${x}-${y}`} data-r={item.r}>
          <circle
            cx={x * cell + cell / 2}
            cy={y * cell + cell / 2}
            r={cell * 0.38}
            className="sr-road-ring"
            data-tone={TONE[item.r]}
          />
          {item.ties > 0 && (
            <line
              x1={x * cell + cell * 0.25}
              y1={y * cell + cell * 0.75}
              x2={x * cell + cell * 0.75}
              y2={y * cell + cell * 0.25}
              className="sr-road-tie"
            />
          )}
        </g>
      ))}
    </svg>
  );
}

const DERIVED_NAMES: Readonly<Record<DerivedRoad, string>> = { 1: "1군", 2: "2군", 3: "3군" };

export function DerivedRoadImage({
  history,
  road,
  columns,
  cell,
}: {
  history: readonly Outcome[];
  road: DerivedRoad;
  columns: number;
  cell: number;
}) {
  const placed = lastColumns(derivedRoad(history, road), columns);
  return (
    <svg
      className="sr-road sr-road-derived"
      data-testid={`single-derived-${road}`}
      data-cells={placed.length}
      width={columns * cell}
      height={6 * cell}
      style={{ "--cols": columns } as React.CSSProperties}
      viewBox={`0 0 ${columns * cell} ${6 * cell}`}
      role="img"
      aria-label={`${DERIVED_NAMES[road]} ${placed.length}칸`}
    >
      {placed.map(({ x, y, item }) =>
        road === 1 ? (
          <circle
            key={`${x}-${y}`}
            cx={x * cell + cell / 2}
            cy={y * cell + cell / 2}
            r={cell * 0.36}
            className="sr-road-ring"
            data-tone={item === "R" ? "b" : "p"}
          />
        ) : road === 2 ? (
          <circle
            key={`${x}-${y}`}
            cx={x * cell + cell / 2}
            cy={y * cell + cell / 2}
            r={cell * 0.36}
            className="sr-road-dot"
            data-tone={item === "R" ? "b" : "p"}
          />
        ) : (
          <line
            key={`${x}-${y}`}
            x1={x * cell + cell * 0.2}
            y1={y * cell + cell * 0.8}
            x2={x * cell + cell * 0.8}
            y2={y * cell + cell * 0.2}
            className="sr-road-slash"
            data-tone={item === "R" ? "b" : "p"}
          />
        ),
      )}
    </svg>
  );
}

export function BeadPlate({ history, columns, cell }: { history: readonly Outcome[]; columns: number; cell: number }) {
  const all = beadPlate(history);
  const shown = all.slice(-columns);
  return (
    <svg
      className="sr-road sr-bead"
      data-testid="single-bead-plate"
      width={columns * cell}
      height={6 * cell}
      style={{ "--cols": columns } as React.CSSProperties}
      viewBox={`0 0 ${columns * cell} ${6 * cell}`}
      role="img"
      aria-label="6매"
    >
      {shown.map((column, x) =>
        column.map((outcome, y) =>
          outcome ? (
            <g key={`${x}-${y}`}>
              <circle
                cx={x * cell + cell / 2}
                cy={y * cell + cell / 2}
                r={cell * 0.42}
                className="sr-bead-cell"
                data-tone={TONE[outcome]}
              />
              <text x={x * cell + cell / 2} y={y * cell + cell * 0.66} textAnchor="middle" className="sr-bead-text">
                {outcome}
              </text>
            </g>
          ) : null,
        ),
      )}
    </svg>
  );
}
