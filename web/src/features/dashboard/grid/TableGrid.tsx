import { type ReactNode, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { shownTables } from "../../../state/live/derived";
import { useLive, useReal } from "../../../state/providers";
import { dashActions, useDashUi } from "../../../ui/dashboardUi";
import { TID } from "../../../ui/testIds";
import { onWindowEvent, WINDOW_EVENTS } from "../../../ui/windowEvents";
import { realOrderTables } from "./cardModel";
import { BIG_SPARE, denseFill, type Fill, splitSpare } from "./denseFill";
import { TableCard } from "./TableCard";
import "./card.css";

const SINGLE_RESORT_MS = 500;

function useShownIds(): { ids: string[]; received: number } {
  const received = useLive((state) => state.tables.length);
  const armed = useReal((state) => state.armed);
  const orders = useReal((state) => state.orders);
  // The list of ids changes far less often than the tables do; the grid redraws only when it does.
  const idsKey = useLive((state) => {
    const real = armed || (state.run === "running" && state.runMode === "real");
    return shownTables(state, Date.now(), real ? realOrderTables(orders, state.tables) : undefined)
      .map((table) => table.id)
      .join("\n");
  });
  const ids = useMemo(() => (idsKey ? idsKey.split("\n") : []), [idsKey]);
  return { ids, received };
}

/** The middle of the dashboard: what to do next above, then one card per shown table. */
/** In the single room mode the order follows the last 2.5 s of bets and results, so the grid sorts again as time goes. */
function useSingleRoomClock(): boolean {
  const single = useLive((state) => (state.runStrategy ?? state.strategy).roomMode === "single");
  const [, setTick] = useState(0);
  useEffect(() => {
    if (!single) return;
    const timer = setInterval(() => setTick((tick) => tick + 1), SINGLE_RESORT_MS);
    return () => clearInterval(timer);
  }, [single]);
  return single;
}

/**
 * The card grid in its scroll area. Above the cards, in this order and scrolling with them so that the bottom bar and
 * the title bar never leave the window: `lead` (the speed room list, the first-run guide), `band` (the live videos)
 * and `top` (the checklist, the run band, the summary), whose height the dense fill keeps in reserve.
 */
export function TableGrid({ lead, top, band }: { lead?: ReactNode; top?: ReactNode; band?: ReactNode }) {
  const single = useSingleRoomClock();
  const { ids, received } = useShownIds();
  const density = useDashUi((state) => state.density);
  const everRan = useLive((state) => state.run !== "idle" || state.runSummary !== null);
  const scrollRef = useRef<HTMLDivElement>(null);
  const gridRef = useRef<HTMLDivElement>(null);
  const topRef = useRef<HTMLDivElement>(null);
  const bandRef = useRef<HTMLDivElement>(null);
  const leadRef = useRef<HTMLDivElement>(null);
  const fillRef = useRef<{ fill: Fill; spare: number }>({ fill: null, spare: 0 });

  useEffect(
    () =>
      onWindowEvent(WINDOW_EVENTS.scrollToTable, (tableId) => {
        document.getElementById(`table-${tableId}`)?.scrollIntoView({ behavior: "smooth", block: "center" });
        dashActions.highlight(tableId);
      }),
    [],
  );

  useLayoutEffect(() => {
    const scroll = scrollRef.current;
    const grid = gridRef.current;
    if (!scroll || !grid) return;
    const apply = (fill: Fill, spare: number) => {
      fillRef.current = { fill, spare };
      if (fill) scroll.dataset.fill = fill;
      else delete scroll.dataset.fill;
      if (fill) scroll.dataset.spare = spare >= BIG_SPARE ? "big" : "some";
      else delete scroll.dataset.spare;
      const { status, cells } = splitSpare(fill ? spare : 0);
      scroll.style.setProperty("--hb-fill-status", `${status}px`);
      scroll.style.setProperty("--hb-fill-cells", `${cells}px`);
    };
    if (density !== "dense") {
      apply(null, 0);
      return;
    }
    const measure = () => {
      const style = getComputedStyle(grid);
      const scrollStyle = getComputedStyle(scroll);
      const cards = [...grid.children] as HTMLElement[];
      const columns = style.gridTemplateColumns.split(" ").filter(Boolean).length;
      const topBox = topRef.current?.firstElementChild as HTMLElement | null;
      const reserve = topBox
        ? topBox.offsetHeight + (Number.parseFloat(getComputedStyle(topBox).marginBottom) || 0)
        : null;
      const result = denseFill({
        cards: cards.length,
        columns,
        rowGap: Number.parseFloat(style.rowGap) || 0,
        reserve,
        innerHeight:
          scroll.clientHeight -
          (bandRef.current?.offsetHeight ?? 0) -
          (leadRef.current?.offsetHeight ?? 0) -
          (Number.parseFloat(scrollStyle.paddingTop) || 0) -
          (Number.parseFloat(scrollStyle.paddingBottom) || 0),
        gridPaddings: (Number.parseFloat(style.paddingTop) || 0) + (Number.parseFloat(style.paddingBottom) || 0),
        tallestCard: cards.reduce((tallest, card) => Math.max(tallest, card.offsetHeight), 0),
        current: fillRef.current,
      });
      if (result.fill !== fillRef.current.fill || result.spare !== fillRef.current.spare)
        apply(result.fill, result.spare);
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(scroll);
    observer.observe(grid);
    if (bandRef.current) observer.observe(bandRef.current);
    if (leadRef.current) observer.observe(leadRef.current);
    return () => observer.disconnect();
  }, [density, ids.length]);

  return (
    <div
      ref={scrollRef}
      className="hb-grid-scroll"
      onWheel={dashActions.clearHighlight}
      onPointerDown={dashActions.clearHighlight}
      onTouchMove={dashActions.clearHighlight}
    >
      <div ref={leadRef}>{lead}</div>
      <div ref={bandRef}>{band}</div>
      <div ref={topRef}>{top}</div>
      {ids.length === 0 ? (
        <GridEmpty received={received} everRan={everRan} />
      ) : (
        <div ref={gridRef} className="hb-grid" data-testid={TID.grid}>
          {ids.map((id, index) => (
            // In the single room mode the first table is the spotlight table.
            <TableCard key={id} tableId={id} spotlight={single && index === 0} />
          ))}
        </div>
      )}
    </div>
  );
}

function GridEmpty({ received, everRan }: { received: number; everRan: boolean }) {
  if (received > 0) {
    return (
      <div className="hb-grid-empty" data-testid={TID.gridEmpty}>
        <span className="hb-grid-empty-icon" aria-hidden="true">
          🎛️
        </span>
        <p className="hb-grid-empty-title">보여 줄 테이블이 없습니다</p>
        <p className="hb-grid-empty-text">
          수신 중인 테이블 {received}개를 테이블 설정의 숨김·제외 키워드가 전부 걸렀습니다. 연결 문제가 아닙니다.
        </p>
        <button type="button" className="hb-grid-empty-action" onClick={() => dashActions.openSettings("tables")}>
          테이블 설정 열기
        </button>
      </div>
    );
  }
  if (!everRan) return <div className="hb-grid-empty-idle" data-testid={TID.gridEmpty} />;
  return (
    <div className="hb-grid-empty" data-testid={TID.gridEmpty}>
      <span className="hb-grid-empty-icon" aria-hidden="true">
        📡
      </span>
      <p className="hb-grid-empty-title">아직 수신된 테이블이 없습니다</p>
      <p className="hb-grid-empty-text">
        아직 수신된 테이블이 없습니다. 업체 창에서 로그인하고 멀티플레이 화면까지 들어가세요.
      </p>
      <button type="button" className="hb-grid-empty-action" onClick={() => dashActions.openSettings("connect")}>
        업체 창 열기
      </button>
    </div>
  );
}
