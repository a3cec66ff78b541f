import { memo, type PointerEvent, useEffect, useRef } from "react";
import type { Outcome } from "../../../domain/baccarat";
import { cardRoad, type RoadMode } from "../../../domain/roads";

const SCROLL_GAIN = 2;

/** A card's road, scrolled to its newest column and dragged sideways at twice the pointer's travel. */
export const Road = memo(function Road({
  history,
  mode,
  testId,
}: {
  history: readonly Outcome[];
  mode: RoadMode;
  testId?: string;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const drag = useRef<{ x: number; left: number } | null>(null);
  const columns = cardRoad(history, mode);
  // At the next frame, whose layout the browser makes in any case: reading the width at once would lay out the whole
  // dashboard inside the task of the live event that changed this road.
  useEffect(() => {
    const frame = requestAnimationFrame(() => {
      const element = ref.current;
      if (element) element.scrollLeft = element.scrollWidth;
    });
    return () => cancelAnimationFrame(frame);
  });
  const recent = history.slice(-20).join(" ");
  const down = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0 || !ref.current) return;
    drag.current = { x: event.clientX, left: ref.current.scrollLeft };
    ref.current.dataset.dragging = "on";
    ref.current.setPointerCapture?.(event.pointerId);
  };
  const move = (event: PointerEvent<HTMLDivElement>) => {
    if (!drag.current || !ref.current) return;
    ref.current.scrollLeft = drag.current.left - (event.clientX - drag.current.x) * SCROLL_GAIN;
  };
  const up = () => {
    drag.current = null;
    if (ref.current) delete ref.current.dataset.dragging;
  };
  return (
    <div
      ref={ref}
      className="hb-road"
      data-mode={mode}
      data-testid={testId}
      role="img"
      aria-label={`최근 결과 ${recent || "없음"}`}
      onPointerDown={down}
      onPointerMove={move}
      onPointerUp={up}
      onPointerCancel={up}
    >
      {columns.map((column, x) => (
        <div key={x} className="hb-road-col">
          {column.map((cell, y) =>
            cell ? (
              <span
                key={y}
                className="hb-road-cell"
                data-r={cell.r}
                data-tie={mode === "B" && cell.ties > 0 ? cell.ties : undefined}
              />
            ) : (
              <span key={y} className="hb-road-cell" />
            ),
          )}
        </div>
      ))}
    </div>
  );
});
