import { type CSSProperties, memo, useEffect, useRef, useState } from "react";
import { cardFace, handTotal, SIDE_LABELS, type Side } from "../../../domain/baccarat";
import type { TableState } from "../../../domain/feed";
import { formatAmount } from "../../../domain/format";
import { ROAD_MODES, roadModeLabel } from "../../../domain/roads";
import type { LiveStrategy } from "../../../domain/strategy";
import type { LiveState } from "../../../state/live/liveState";
import { useLive, useLiveController, useReal } from "../../../state/providers";
import { dashActions, useDashUi } from "../../../ui/dashboardUi";
import { TID } from "../../../ui/testIds";
import { toggleCardVideo, useCardVideo } from "../../video/useVideoBand";
import {
  cellLock,
  countdown,
  distBadge,
  followedUntil,
  footBadge,
  lastDots,
  type OrderView,
  offTarget,
  orderViews,
  patternPreview,
  pictureMarkText,
  pictureMarkWord,
  roomBadge,
  statusLine,
  stepControlsHeld,
  UNFOLLOWED_TIP,
} from "./cardModel";
import { useDistributionLock, useManualBet } from "./manualBet";
import { Road } from "./Road";
import { FootAction, StepButtons, useResetQuestion } from "./StepControls";

const FLASH_MS = 2_500;
const CLAMP_TIP =
  "엔진 판단 금액이 한 번에 걸 수 있는 최대를 넘어 줄여서 보냈습니다. 셀의 금액은 실제로 보낸 금액이고, 가상 기록은 판단 금액 그대로 굴러갑니다.";
const ACKED_TIP =
  "업체가 실제로 접수한 금액이 우리가 보낸 금액과 다릅니다. 실베팅 손익은 업체 접수 금액으로 계산합니다.";
const NO_ORDERS = "[]";

function tableOf(state: LiveState, tableId: string): TableState | undefined {
  return state.tables.find((table) => table.id === tableId);
}

/** The pending amounts of the table as one text, so that the card redraws only when they change. */
function pendingKey(state: LiveState, tableId: string): string {
  let p = 0;
  let b = 0;
  let auto = 0;
  for (const bet of state.bets) {
    if (bet.tableId !== tableId || bet.outcome !== "pending") continue;
    if (bet.side === "P") p += bet.amount;
    else b += bet.amount;
    if (bet.origin === "auto") auto = 1;
  }
  return `${p}|${b}|${auto}`;
}

/** The newest settlement of the table: when it came and what it made. */
function settledKey(state: LiveState, tableId: string): string {
  let at = 0;
  let profit = 0;
  for (const bet of state.bets) {
    if (bet.tableId !== tableId || bet.settledAt === null || bet.outcome === "cancelled") continue;
    if (bet.settledAt > at) {
      at = bet.settledAt;
      profit = bet.profit;
    } else if (bet.settledAt === at) profit += bet.profit;
  }
  return `${at}|${profit}`;
}

type LiveStore = ReturnType<typeof useLiveController>["store"];

/** Calls `changed` at each change of the clock skew; gives the function that stops it. */
function onSkewChange(store: LiveStore, changed: () => void): () => void {
  return store.subscribe((state, previous) => {
    if (state.clockSkewMs !== previous.clockSkewMs) changed();
  });
}

// The card reads the skew when it renders and when its timers are set, and renders again for a change of the skew only
// when that moves what it shows now: the skew moves by a step now and then with any table's events, and a render of
// every card for each step would redraw 60 cards that show nothing new. A timer set before the change is set again.

/**
 * Re-renders at the next whole second while the round counts down. The count is taken against the clock of this
 * render: a clock kept from an earlier one would add the time the table was idle to a round that has just opened.
 */
function useSeconds(table: TableState, store: LiveStore): number | null {
  const seconds = countdown(table, Date.now(), store.getState().clockSkewMs);
  // The count last shown, as state: a timer or a change of the skew hands in the count of its moment, and a count
  // equal to the one shown renders nothing, also when the skew has dipped and come back before the render. A timer
  // that fires before its second has turned only sets itself again.
  const [shown, setShown] = useState(seconds);
  if (shown !== seconds) setShown(seconds);
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const schedule = () => {
      clearTimeout(timer);
      const skewMs = store.getState().clockSkewMs;
      const now = countdown(table, Date.now(), skewMs);
      setShown(now);
      if (now !== seconds || seconds === null || seconds <= 0) return;
      const close = table.betsCloseAt ?? 0;
      const wait = ((close - (Date.now() + skewMs)) % 1_000) + 10;
      timer = setTimeout(schedule, wait > 0 ? wait : 1_000);
    };
    schedule();
    const stop = onSkewChange(store, schedule);
    return () => {
      clearTimeout(timer);
      stop();
    };
  }, [seconds, table, store]);
  return seconds;
}

/**
 * Whether the table still tells its rounds; re-renders when its silence grows too long. The table's times are the
 * vendor page's, on whose clock the skew puts this one.
 */
function useFollowed(table: TableState, store: LiveStore): boolean {
  const [, setTick] = useState(0);
  const until = followedUntil(table);
  const followed = until === null || Date.now() + store.getState().clockSkewMs < until;
  useEffect(() => {
    if (until === null || !followed) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const render = () => setTick((tick) => tick + 1);
    const schedule = () => {
      clearTimeout(timer);
      timer = setTimeout(render, until - (Date.now() + store.getState().clockSkewMs) + 10);
    };
    schedule();
    const stop = onSkewChange(store, schedule);
    return () => {
      clearTimeout(timer);
      stop();
    };
  }, [until, followed, store]);
  return followed;
}

function useFlash(key: string): { delta: number; tone: "win" | "lose" | "tie" } | null {
  const [at, profit] = key.split("|").map(Number);
  const fresh = (at ?? 0) > 0 && Date.now() - (at ?? 0) < FLASH_MS;
  const [, setExpired] = useState(0);
  useEffect(() => {
    if (!fresh) return;
    const timer = setTimeout(() => setExpired((value) => value + 1), FLASH_MS - (Date.now() - (at ?? 0)));
    return () => clearTimeout(timer);
  }, [fresh, at]);
  if (!fresh) return null;
  const delta = profit ?? 0;
  return { delta, tone: delta > 0 ? "win" : delta < 0 ? "lose" : "tie" };
}

const signed = (delta: number) => `${delta > 0 ? "+" : delta < 0 ? "−" : ""}${formatAmount(Math.abs(delta))}`;

export const TableCard = memo(function TableCard({
  tableId,
  spotlight = false,
}: {
  tableId: string;
  spotlight?: boolean;
}) {
  const live = useLiveController();
  const table = useLive((state) => tableOf(state, tableId));
  const step = useLive((state) => state.tableStates[tableId]?.step ?? 1);
  const stop = useLive((state) => state.tableStates[tableId]?.stop ?? null);
  // As one text, so that a new state of another table does not redraw this card.
  const room = useLive((state) => JSON.stringify(state.tableStates[tableId]?.room ?? null));
  const pending = useLive((state) => pendingKey(state, tableId));
  const settled = useLive((state) => settledKey(state, tableId));
  const running = useLive((state) => state.run === "running");
  // A run that the server records and decides: its picture marks are the server's to choose.
  const serverDecides = useLive((state) => state.run === "running" && state.mode === "server" && !!state.sessionId);
  const strategy = useLive((state) => state.runStrategy ?? state.strategy);
  const ownRoad = useDashUi((state) => state.cardRoads[tableId]);
  const road = useLive((state) => state.roadView);
  const mode = ownRoad ?? road;
  const group = useLive((state) => state.roomBadges[tableId] ?? null);
  const distLocked = useDistributionLock(tableId);
  const dense = useDashUi((state) => state.density === "dense");
  const highlighted = useDashUi((state) => state.highlighted === tableId) || spotlight;
  const off = useLive((state) => offTarget(state.targets, tableId));
  const dist = useLive((state) => distBadge(state.distribution, tableId));
  const realRun = useLive((state) => state.run === "running" && state.runMode === "real");
  const armed = useReal((state) => state.armed);
  const roundId = table?.roundId ?? null;
  // The views as one text, so that an order elsewhere does not redraw this card.
  const orders = useReal((state) => JSON.stringify(orderViews(state.orders, tableId, roundId)));
  if (!table) return null;
  return (
    <CardBody
      live={live}
      table={table}
      step={step}
      stop={stop}
      room={room}
      pending={pending}
      settled={settled}
      running={running}
      serverDecides={serverDecides}
      strategy={strategy}
      mode={mode}
      group={group}
      distLocked={distLocked}
      dense={dense}
      highlighted={highlighted}
      offTarget={off}
      distBadge={dist}
      real={realRun || armed}
      orders={realRun || armed ? orders : NO_ORDERS}
    />
  );
});

/** «영상»: pins the room in the video band, or unpins it; only for rooms the band can show. */
function CardVideoButton({ tableId }: { tableId: string }) {
  const video = useCardVideo(tableId);
  if (!video) return null;
  return (
    <button
      type="button"
      className="hb-card-video"
      data-testid={TID.cardVideo(tableId)}
      aria-pressed={video.pinned}
      onClick={() => toggleCardVideo(tableId)}
    >
      🎬 {video.shown ? "보는 중" : "영상"}
    </button>
  );
}

function OrderChips({ views }: { views: readonly OrderView[] }) {
  return (
    <div className="hb-order-chips" data-real="1">
      {(["P", "B"] as const).map((side) => {
        const view = views.find((entry) => entry.side === side);
        return (
          <span key={side} className="hb-order-chips-side" data-side={side.toLowerCase()}>
            {view && (
              <>
                <span className="hb-order-chip" data-tone={view.tone} data-testid={TID.orderChip}>
                  {view.label}
                </span>
                {view.clampText && (
                  <span className="hb-order-chip" data-kind="clamp" title={CLAMP_TIP} data-testid={TID.orderClampChip}>
                    {view.clampText}
                  </span>
                )}
                {view.ackedText && (
                  <span className="hb-order-chip" data-kind="acked" title={ACKED_TIP} data-testid={TID.orderAckChip}>
                    {view.ackedText}
                  </span>
                )}
              </>
            )}
          </span>
        );
      })}
    </div>
  );
}

interface BodyProps {
  live: ReturnType<typeof useLiveController>;
  table: TableState;
  step: number;
  stop: LiveState["tableStates"][string]["stop"];
  /** The engine's room facts of the table as one text, or "null". */
  room: string;
  pending: string;
  settled: string;
  running: boolean;
  serverDecides: boolean;
  strategy: LiveStrategy;
  mode: (typeof ROAD_MODES)[number];
  group: { text: string; colorIndex: number } | null;
  distLocked: boolean;
  dense: boolean;
  highlighted: boolean;
  offTarget: boolean;
  distBadge: string | null;
  real: boolean;
  /** The card's real order views as one text (see `orderViews`). */
  orders: string;
}

function CardBody(props: BodyProps) {
  const { live, table, step, stop, running, strategy, mode, group, distLocked, dense, highlighted } = props;
  const followed = useFollowed(table, live.store);
  const seconds = useSeconds(table, live.store);
  const flash = useFlash(props.settled);
  const { refusal, bet } = useManualBet(table.id, distLocked);
  const [controlsOpen, setControlsOpen] = useState(false);
  const reset = useResetQuestion(table.id);
  const cardRef = useRef<HTMLElement>(null);
  const [p, b, auto] = props.pending.split("|").map(Number);
  const views: OrderView[] = JSON.parse(props.orders);
  const sentOf = (side: Side) => views.find((view) => view.side === side)?.sent ?? 0;
  const amounts: Record<Side, number> = props.real ? { P: sentOf("P"), B: sentOf("B") } : { P: p ?? 0, B: b ?? 0 };
  const lock = cellLock({ seconds, stopped: stop !== null, distLocked, running });
  const status = statusLine(table, seconds, followed);
  const badge = roomBadge(strategy, table.history, JSON.parse(props.room) ?? undefined, props.serverDecides);
  const foot = footBadge({
    stop,
    group,
    realWaiting: views.some((view) => view.tone === "pending"),
    distBadge: props.distBadge,
    roomBadge: badge,
    system: strategy.system,
    step,
    running,
    autoPending: auto === 1,
  });
  const preview = strategy.roomMode === "picture" ? null : patternPreview(strategy, table.history);
  const ladderLength = Math.max(1, strategy.ladder.length);
  const compact = table.history.length === 0;
  const controlsDisabled = stepControlsHeld({ phase: table.phase, distLocked, windowOpen: lock.windowOpen });

  useEffect(() => {
    if (!controlsOpen) return;
    const close = (event: PointerEvent) => {
      if (!cardRef.current?.contains(event.target as Node)) setControlsOpen(false);
    };
    window.addEventListener("pointerdown", close);
    return () => window.removeEventListener("pointerdown", close);
  }, [controlsOpen]);

  const cell = (side: Side) => {
    const amount = amounts[side];
    const name = `${SIDE_LABELS[side]} 베팅${amount > 0 ? ` 현재 ${formatAmount(amount)}원` : ""}${lock.locked && lock.reason ? ` · ${lock.reason}` : ""}`;
    return (
      <button
        type="button"
        className="hb-cell"
        data-side={side.toLowerCase()}
        data-active={amount > 0 ? "on" : undefined}
        data-locked={lock.locked ? "on" : undefined}
        data-real={props.real ? "1" : undefined}
        data-testid={side === "P" ? TID.betCellP : TID.betCellB}
        aria-label={name}
        onClick={() => void bet(side)}
      >
        <span className="hb-cell-side">{side}</span>
        <span className="hb-cell-amount">₩ {formatAmount(amount)}</span>
      </button>
    );
  };

  const playerCards = [...table.cards.player].reverse();
  const hasCards = table.cards.player.length + table.cards.banker.length > 0;
  const scores =
    table.score ?? (hasCards ? { player: handTotal(table.cards.player), banker: handTotal(table.cards.banker) } : null);

  return (
    <article
      ref={cardRef}
      id={`table-${table.id}`}
      className="hb-card"
      data-testid={TID.card(table.id)}
      data-highlight={highlighted ? "on" : undefined}
      data-flash={flash?.tone}
      data-compact={compact ? "on" : undefined}
      data-controls={controlsOpen ? "open" : undefined}
      data-target={props.offTarget ? "off" : undefined}
      aria-label={`${table.name} 테이블 · ${ladderLength}단계 중 ${step}단계`}
    >
      <header className="hb-card-head">
        <span aria-hidden="true">🎲</span>
        <span className="hb-card-name" title={table.name}>
          {table.name}
        </span>
        {flash && flash.delta !== 0 && (
          <span key={props.settled} className="hb-card-head-delta hb-num" data-tone={flash.tone}>
            {signed(flash.delta)}
          </span>
        )}
        {props.offTarget && (
          <span className="hb-card-offtarget" data-testid={TID.cardOffTarget(table.id)}>
            ⛔ 대상 아님
          </span>
        )}
        <span className="hb-card-head-tools">
          <CardVideoButton tableId={table.id} />
          {!dense && (
            <span className="hb-card-roadbtns" role="radiogroup" aria-label="로드맵 보기">
              {ROAD_MODES.map((option) => (
                // biome-ignore lint/a11y/useSemanticElements: a button group read as one choice, as radios are, without native inputs
                <button
                  key={option}
                  type="button"
                  role="radio"
                  className="hb-card-roadbtn"
                  aria-checked={option === mode}
                  aria-label={roadModeLabel(option)}
                  data-testid={TID.cardRoadMode(table.id, option)}
                  onClick={() => dashActions.setCardRoad(table.id, option)}
                >
                  {option}
                </button>
              ))}
            </span>
          )}
        </span>
      </header>
      {dense ? (
        <>
          {/* Hidden in the dense density unless the grid's fill layout has room to draw it again. */}
          <Road history={table.history} mode={mode} testId={TID.cardRoad(table.id)} />
          <div className="hb-card-strip" data-testid={TID.cardStrip(table.id)}>
            <span className="hb-card-strip-n">#{table.history.length}</span>
            {table.history.length === 0 ? (
              <span className="hb-card-strip-none">결과 없음</span>
            ) : (
              // Newest first: the list draws from the right edge and drops whole dots where the strip ends.
              <span className="hb-card-strip-dots">
                {lastDots(table.history).map((outcome, index) => (
                  <span key={`${table.history.length}-${index}`} className="hb-dot" data-r={outcome}>
                    {outcome}
                  </span>
                ))}
              </span>
            )}
          </div>
        </>
      ) : (
        <>
          <Road history={table.history} mode={mode} testId={TID.cardRoad(table.id)} />
          <div className="hb-card-stats" data-testid={TID.cardStats(table.id)}>
            <span className="hb-card-count" data-k="n">
              #{table.history.length}
            </span>
            <span className="hb-card-count" data-k="p">
              P{table.counts.p}
            </span>
            <span className="hb-card-count" data-k="b">
              B{table.counts.b}
            </span>
            <span className="hb-card-count" data-k="t">
              T{table.counts.t}
            </span>
            <span
              className="hb-card-preview"
              data-testid={TID.cardPreview(table.id)}
              data-match={preview ? "on" : badge?.kind === "picture" ? "picture" : undefined}
            >
              {badge?.kind === "picture" ? (
                <>
                  🎨 다음 마킹: <b data-mark={pictureMarkWord(badge.next)}>{pictureMarkText(badge.next)}</b>
                </>
              ) : preview ? (
                <>
                  <b>{preview.condition.slice(0, preview.matched)}</b>
                  {preview.condition.slice(preview.matched)} ▶ {preview.full ? <b>{preview.target}</b> : preview.target}
                </>
              ) : (
                "탐색 중"
              )}
            </span>
          </div>
          <div className="hb-felt" data-testid={TID.felt(table.id)}>
            {compact && !hasCards ? (
              <span className="hb-felt-wait">첫 결과 대기</span>
            ) : (
              <>
                <div className="hb-hand" data-side="p">
                  {playerCards.map((code, index) => (
                    <PlayingCard key={`${code}${index}`} code={code} />
                  ))}
                  {scores && (
                    <span className="hb-score hb-num" data-side="p">
                      {scores.player}
                    </span>
                  )}
                </div>
                <div className="hb-hand" data-side="b">
                  {scores && (
                    <span className="hb-score hb-num" data-side="b">
                      {scores.banker}
                    </span>
                  )}
                  {table.cards.banker.map((code, index) => (
                    <PlayingCard key={`${code}${index}`} code={code} />
                  ))}
                </div>
              </>
            )}
          </div>
        </>
      )}
      <div
        className="hb-card-status hb-num"
        data-state={status.state}
        data-result={status.state === "result" ? table.lastResult : undefined}
        data-testid={TID.statusBand(table.id)}
        title={followed ? undefined : UNFOLLOWED_TIP}
      >
        {status.text}
        {flash && flash.delta !== 0 && (
          <span key={props.settled} className="hb-card-flash" data-tone={flash.tone}>
            {flash.delta > 0 ? "+" : "−"}₩{formatAmount(Math.abs(flash.delta))}
          </span>
        )}
      </div>
      {props.real && <OrderChips views={views} />}
      <div className="hb-cells">
        {cell("P")}
        {cell("B")}
        {refusal && (
          <div className="hb-cells-refusal" role="status">
            {refusal}
          </div>
        )}
      </div>
      <footer className="hb-foot" data-testid={TID.stepFooter} onPointerDown={() => setControlsOpen(true)}>
        <span className="hb-foot-left">
          <span
            className="hb-foot-badge"
            data-kind={foot.kind}
            data-system={foot.kind === "step" ? strategy.system : undefined}
            style={foot.colour ? ({ "--hb-cohort": foot.colour } as CSSProperties) : undefined}
            data-testid={TID.stepBadge}
          >
            {foot.text}
          </span>
          <FootAction tableId={table.id} stopped={stop !== null} running={running} />
        </span>
        {!stop && (
          <StepButtons
            className="hb-card-controls"
            tableId={table.id}
            disabled={controlsDisabled}
            onReset={reset.ask}
          />
        )}
      </footer>
      {reset.question}
    </article>
  );
}

function PlayingCard({ code }: { code: string }) {
  const face = cardFace(code);
  return (
    <span className="hb-pcard" data-red={face.red ? "on" : undefined}>
      <span className="hb-pcard-rank">{face.rank}</span>
      <span className="hb-pcard-suit">{face.suit}</span>
    </span>
  );
}
