// The drawn roads: vector images on a grid of thin lines, in one palette, held to the newest columns that fit.
import { useLayoutEffect, useRef, useState } from "react";
import type { Outcome } from "../../domain/baccarat";
import {
  beadPlate,
  boardBigRoad,
  cardBigRoad,
  type DerivedMark,
  type DerivedRoad,
  derivedMarks,
  derivedRoad,
  newestColumns,
  type Placed,
  ROAD_ROWS,
  type RoadCell,
} from "../../domain/roads";
import { colourOf } from "../../domain/roulette";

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

export type RoadVariant = "light" | "dark";

export const ROAD_COLOURS = {
  red: "#DD2440",
  blue: "#1F5FE0",
  green: "#0E9C62",
  black: "#16181D",
  empty: "#CBD1D9",
  tie: "#10B981",
  muted: "#94A3B8",
  bankerFill: "rgba(221,36,64,0.22)",
  otherFill: "rgba(148,163,184,0.16)",
} as const;

const GROUNDS: Readonly<Record<RoadVariant, { background: string; grid: string }>> = {
  light: { background: "#FFFFFF", grid: "#E5E9EE" },
  dark: { background: "#0B141C", grid: "rgba(255, 255, 255, 0.08)" },
};

/** "B" and a red mark draw red, "P" and a blue one blue. */
const sideColour = (side: "B" | "P" | "R" | "U"): string =>
  side === "B" || side === "R" ? ROAD_COLOURS.red : ROAD_COLOURS.blue;

/**
 * A road drawn with room between its cells: `gap` pixels between neighbours, rings `ring` pixels wide and the tie's
 * stroke `tie` pixels wide, from 12% to 88% of the cell. Without one the cells touch and their strokes scale.
 */
export type RoadLook = { gap: number; ring: number; tie: number };

/** The centre of column `x` or row `y` of a road whose cells lie `pitch` pixels apart. */
const centre = (index: number, pitch: number) => index * pitch + pitch / 2;

/** The board's ground and its grid of thin lines, one cell of `cell` pixels per column and row. */
function Grid({ columns, rows, cell, variant }: { columns: number; rows: number; cell: number; variant: RoadVariant }) {
  const ground = GROUNDS[variant];
  const width = columns * cell;
  const height = rows * cell;
  const lines: string[] = [];
  for (let x = 0; x <= columns; x += 1) lines.push(`M${x * cell} 0V${height}`);
  for (let y = 0; y <= rows; y += 1) lines.push(`M0 ${y * cell}H${width}`);
  return (
    <>
      <rect width={width} height={height} fill={ground.background} />
      <path d={lines.join("")} stroke={ground.grid} strokeWidth={1} fill="none" shapeRendering="crispEdges" />
    </>
  );
}

function Board({
  className,
  testId,
  columns,
  cell,
  variant,
  label,
  cells,
  children,
  extra,
}: {
  className: string;
  testId?: string;
  columns: number;
  /** The distance between the centres of neighbouring cells. */
  cell: number;
  variant: RoadVariant;
  label: string;
  cells: number;
  children: React.ReactNode;
  extra?: Record<string, string | undefined>;
}) {
  return (
    <svg
      className={className}
      data-testid={testId}
      data-cells={cells}
      data-variant={variant}
      width={columns * cell}
      height={ROAD_ROWS * cell}
      style={{ "--cols": columns } as React.CSSProperties}
      viewBox={`0 0 ${columns * cell} ${ROAD_ROWS * cell}`}
      role="img"
      aria-label={label}
      {...extra}
    >
      <Grid columns={columns} rows={ROAD_ROWS} cell={cell} variant={variant} />
      {children}
    </svg>
  );
}

/** A diagonal from the lower left to the upper right of the cell, `span` of the cell wide and high, centred. */
function diagonal(x: number, y: number, cell: number, span: number) {
  const from = (1 - span) / 2;
  return {
    x1: x * cell + cell * from,
    y1: y * cell + cell * (1 - from),
    x2: x * cell + cell * (1 - from),
    y2: y * cell + cell * from,
  };
}

/** A tie's stroke across a cell `cell` pixels wide centred in its `pitch`: from 12% to 88% of the cell each way. */
function tieStroke(x: number, y: number, cell: number, pitch: number) {
  const left = x * pitch + (pitch - cell) / 2;
  const top = y * pitch + (pitch - cell) / 2;
  return { x1: left + cell * 0.12, y1: top + cell * 0.88, x2: left + cell * 0.88, y2: top + cell * 0.12 };
}

// A tie's stroke is 0.6 of the cell long, so it spans 0.6 / √2 of the cell each way.
const TIE_SPAN = 0.6 / Math.SQRT2;

/** Columns of the card road as placed items, for drawing them like the board's. */
function placedOf(columns: readonly (readonly (RoadCell | null)[])[]): Placed<RoadCell>[] {
  return columns.flatMap((column, x) => column.flatMap((item, y) => (item ? [{ x, y, item }] : [])));
}

/**
 * The big road. `layout` "card" is the table card's road, which drops the ties before the first result; "board"
 * writes them on the first cell. In the dark variant "P" is drawn in a muted grey and every ring is filled faintly;
 * a `playerColour` draws "P" as a disc of that colour.
 */
export function BigRoad({
  history,
  columns,
  cell,
  testId,
  variant = "light",
  playerColour,
  layout = "board",
  look,
}: {
  history: readonly Outcome[];
  columns: number;
  cell: number;
  testId?: string;
  variant?: RoadVariant;
  playerColour?: string;
  layout?: "board" | "card";
  look?: RoadLook;
}) {
  const pitch = cell + (look?.gap ?? 0);
  const all = layout === "card" ? placedOf(cardBigRoad(history)) : boardBigRoad(history);
  const placed = newestColumns(all, columns);
  const muted = variant === "dark" || playerColour !== undefined;
  return (
    <Board
      className="sr-road"
      testId={testId}
      columns={columns}
      cell={pitch}
      variant={variant}
      cells={placed.length}
      label={`원매 ${placed.length}칸`}
    >
      {placed.map(({ x, y, item }) => {
        const stroke = item.r === "P" && muted ? (playerColour ?? ROAD_COLOURS.muted) : sideColour(item.r);
        const fill = !muted
          ? "none"
          : item.r === "B"
            ? ROAD_COLOURS.bankerFill
            : item.r === "P" && playerColour !== undefined
              ? playerColour
              : ROAD_COLOURS.otherFill;
        return (
          <g key={`${x}-${y}`} data-r={item.r} data-ties={item.ties || undefined}>
            <circle
              cx={centre(x, pitch)}
              cy={centre(y, pitch)}
              r={look ? (cell - look.ring) / 2 : cell * 0.35}
              fill={fill}
              stroke={stroke}
              strokeWidth={look ? look.ring : cell * 0.13}
            />
            {item.ties > 0 && (
              <line
                {...(look ? tieStroke(x, y, cell, pitch) : diagonal(x, y, cell, TIE_SPAN))}
                stroke={ROAD_COLOURS.tie}
                strokeWidth={look ? look.tie : cell * 0.12}
                strokeLinecap="round"
              />
            )}
            {item.ties > 1 && (
              <text
                x={centre(x, pitch)}
                y={centre(y, pitch)}
                dominantBaseline="central"
                textAnchor="middle"
                fill={ROAD_COLOURS.tie}
                fontSize={cell * 0.42}
                fontWeight={800}
              >
                {item.ties}
              </text>
            )}
          </g>
        );
      })}
    </Board>
  );
}

const DERIVED_NAMES: Readonly<Record<DerivedRoad, string>> = { 1: "1군", 2: "2군", 3: "3군" };

/** One derived road's glyph: road 1 a ring, road 2 a filled disc, road 3 a diagonal. */
export function DerivedGlyph({
  road,
  mark,
  x = 0,
  y = 0,
  cell,
}: {
  road: DerivedRoad;
  mark: "R" | "U";
  x?: number;
  y?: number;
  cell: number;
}) {
  const colour = sideColour(mark);
  const cx = x * cell + cell / 2;
  const cy = y * cell + cell / 2;
  if (road === 1) {
    return <circle cx={cx} cy={cy} r={cell * 0.32} fill="none" stroke={colour} strokeWidth={cell * 0.15} />;
  }
  if (road === 2) return <circle cx={cx} cy={cy} r={cell * 0.36} fill={colour} />;
  return <line {...diagonal(x, y, cell, 0.6)} stroke={colour} strokeWidth={cell * 0.17} strokeLinecap="round" />;
}

export function DerivedRoadImage({
  history,
  road,
  columns,
  cell,
  variant = "light",
}: {
  history: readonly Outcome[];
  road: DerivedRoad;
  columns: number;
  cell: number;
  variant?: RoadVariant;
}) {
  const placed = newestColumns(derivedRoad(history, road), columns);
  return (
    <Board
      className="sr-road sr-road-derived"
      testId={`single-derived-${road}`}
      columns={columns}
      cell={cell}
      variant={variant}
      cells={placed.length}
      label={`${DERIVED_NAMES[road]} ${placed.length}칸`}
    >
      {placed.map(({ x, y, item }) => (
        <g key={`${x}-${y}`} data-mark={item}>
          <DerivedGlyph road={road} mark={item} x={x} y={y} cell={cell} />
        </g>
      ))}
    </Board>
  );
}

/** A derived road's glyph on its own, `size` pixels square, as the legend and the evidence show it. */
export function MarkIcon({ road, mark, size = 14 }: { road: DerivedRoad; mark: DerivedMark; size?: number }) {
  return (
    <svg className="sr-mark-icon" width={size} height={size} viewBox={`0 0 ${size} ${size}`} aria-hidden="true">
      <DerivedGlyph road={road} mark={mark} cell={size} />
    </svg>
  );
}

/** The last `count` marks of one derived road in a single row, oldest first. */
export function DerivedRow({
  history,
  road,
  count,
  cell,
}: {
  history: readonly Outcome[];
  road: DerivedRoad;
  count: number;
  cell: number;
}) {
  const marks = derivedMarks(history, road).slice(-count);
  return (
    <svg
      className="sr-road sr-road-row"
      data-testid={`single-derived-row-${road}`}
      data-cells={marks.length}
      width={count * cell}
      height={cell}
      viewBox={`0 0 ${count * cell} ${cell}`}
      role="img"
      aria-label={`${DERIVED_NAMES[road]} 최근 ${marks.length}개`}
    >
      <Grid columns={count} rows={1} cell={cell} variant="light" />
      {marks.map((mark, x) => (
        <g key={x} data-mark={mark}>
          <DerivedGlyph road={road} mark={mark} x={x} cell={cell} />
        </g>
      ))}
    </svg>
  );
}

const BEAD: Readonly<Record<Outcome, { colour: string; word: string }>> = {
  B: { colour: ROAD_COLOURS.red, word: "뱅" },
  P: { colour: ROAD_COLOURS.blue, word: "플" },
  T: { colour: ROAD_COLOURS.green, word: "타" },
};

/** The bead plate: every result, ties included, in columns of six, the newest column last. */
export function BeadPlate({
  history,
  columns,
  cell,
  variant = "light",
  look,
}: {
  history: readonly Outcome[];
  columns: number;
  cell: number;
  variant?: RoadVariant;
  look?: RoadLook;
}) {
  const shown = beadPlate(history).slice(-columns);
  const pitch = cell + (look?.gap ?? 0);
  return (
    <Board
      className="sr-road sr-bead"
      testId="single-bead-plate"
      columns={columns}
      cell={pitch}
      variant={variant}
      cells={shown.flat().filter(Boolean).length}
      label="6매"
    >
      {shown.map((column, x) =>
        column.map((outcome, y) =>
          outcome ? (
            <g key={`${x}-${y}`} data-r={outcome}>
              <circle
                cx={centre(x, pitch)}
                cy={centre(y, pitch)}
                r={look ? cell / 2 : cell * 0.42}
                fill={BEAD[outcome].colour}
              />
              <text
                x={centre(x, pitch)}
                y={centre(y, pitch)}
                dominantBaseline="central"
                textAnchor="middle"
                fill="#fff"
                fontSize={cell * 0.45}
                fontWeight={800}
              >
                {BEAD[outcome].word}
              </text>
            </g>
          ) : null,
        ),
      )}
    </Board>
  );
}

const NUMBER_FILLS = { green: "#0E9C62", red: "#C82338", black: "#1E2633" } as const;

/** A wheel's last `rows` × `columns` numbers in columns of six, oldest first, the newest ringed in gold. */
export function NumberPlate({
  numbers,
  columns,
  cell,
  variant = "dark",
  testId,
}: {
  numbers: readonly number[];
  columns: number;
  cell: number;
  variant?: RoadVariant;
  testId?: string;
}) {
  const shown = numbers.slice(-(ROAD_ROWS * columns));
  return (
    <Board
      className="sr-road sr-number-plate"
      testId={testId}
      columns={columns}
      cell={cell}
      variant={variant}
      cells={shown.length}
      label={`최근 번호 ${shown.length}개`}
    >
      {shown.map((n, index) => {
        const x = Math.floor(index / ROAD_ROWS);
        const y = index % ROAD_ROWS;
        const newest = index === shown.length - 1;
        return (
          <g key={`${x}-${y}`} data-n={n} data-newest={newest ? "on" : undefined}>
            <circle
              cx={x * cell + cell / 2}
              cy={y * cell + cell / 2}
              r={cell * 0.42}
              fill={NUMBER_FILLS[colourOf(n)]}
              stroke={newest ? "#F1CF72" : "none"}
              strokeWidth={newest ? cell * 0.1 : 0}
            />
            <text
              x={x * cell + cell / 2}
              y={y * cell + cell / 2}
              dominantBaseline="central"
              textAnchor="middle"
              fill="#fff"
              fontSize={cell * 0.42}
              fontWeight={700}
            >
              {n}
            </text>
          </g>
        );
      })}
    </Board>
  );
}
