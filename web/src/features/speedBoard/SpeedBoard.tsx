import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { useStore as useZustandStore } from "zustand";
import { SIDE_LABELS, type Side } from "../../domain/baccarat";
import type { TableState } from "../../domain/feed";
import { followPace } from "../../state/ai/liveLinks";
import { shownTables } from "../../state/live/derived";
import { useLive, useLiveController, useReal, useStore } from "../../state/providers";
import { dashActions } from "../../ui/dashboardUi";
import { InfoTip } from "../../ui/InfoTip";
import { playSound } from "../../ui/sounds";
import { TID } from "../../ui/testIds";
import {
  cellLock,
  distBadge,
  footBadge,
  type OrderView,
  orderViews,
  roomBadge,
  statusLine,
  stepControlsHeld,
} from "../dashboard/grid/cardModel";
import { confirmRealManual, openRoundOf, useDistributionLock } from "../dashboard/grid/manualBet";
import { FootAction, StepButtons, useResetQuestion } from "../dashboard/grid/StepControls";
import { BeadPlate, BigRoad, type RoadLook, useWidth } from "../single/Roads";
import { browserPlatform } from "../video/platform";
import { type RoomStatus, STATE_LABELS, StreamReceiver } from "../video/receiver";
import {
  BOARD_CHIPS,
  type BoardView,
  boardHistory,
  boardStatus,
  boardView,
  chipLabel,
  moveAnswerText,
  nextStepNote,
  paceLine,
  parseSpeedRound,
  type RoomRow,
  roomRows,
  stageHeight,
} from "./board";
import "./speedBoard.css";

function useTicking(ms: number): number {
  const [now, setNow] = useState(Date.now);
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), ms);
    return () => clearInterval(timer);
  }, [ms]);
  return now;
}

/** The board over the shown tables, recomputed every second; null keeps the grid. */
export function useSpeedBoard(): BoardView | null {
  const now = useTicking(1_000);
  const bridgeOpen = useStore((state) => state.auth.status === "connected");
  // The view as a text, so that the screen redraws only when it changes.
  const key = useLive((state) => {
    const view = boardView(shownTables(state, now), Object.values(state.speedRoads), bridgeOpen, now);
    return view ? `${view.state}|${view.table?.id ?? ""}` : "";
  });
  const [state, tableId] = key.split("|");
  const table = useLive((live) => (tableId ? (live.tables.find((each) => each.id === tableId) ?? null) : null));
  return useMemo(() => (state ? { state: state as BoardView["state"], table } : null), [state, table]);
}

/** The rooms to move to, one move at a time, each answer shown for 10 s. */
export function SpeedRooms({ inBoard, placement }: { inBoard: boolean; placement: "band" | "board" | "lobby" }) {
  const live = useLiveController();
  const now = useTicking(30_000);
  const roads = useLive((state) => state.speedRoads);
  const tables = useLive((state) => state.tables);
  const [moving, setMoving] = useState(false);
  const [answer, setAnswer] = useState<{ room: number; text: string } | null>(null);
  const bridgeOpen = useStore((state) => state.auth.status === "connected");
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);
  const rows = roomRows(Object.values(roads), tables, now, inBoard);
  if (!rows || (!inBoard && !bridgeOpen)) return null;
  const move = async (row: RoomRow) => {
    if (moving) return;
    setMoving(true);
    const reply = await live.speedEnter(String(row.number));
    setMoving(false);
    setAnswer({ room: row.number, text: moveAnswerText(reply) });
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setAnswer(null), 10_000);
  };
  return (
    <section className="hb-speed-rooms" data-placement={placement} data-testid={TID.speedRooms}>
      <h3>방 고르기</h3>
      <p className="hb-speed-explain">
        로비에 있을 때 모든 방의 결과판을 읽습니다. 방을 고르면 프로그램이 그 방으로 옮겨 갑니다(걸린 판이 끝난 뒤).
        사이트 규칙상 한 번에 한 방만 걸 수 있습니다.
      </p>
      {inBoard && rows.length < 2 && <p className="hb-speed-explain">로비에 가면 다른 방 결과판도 보입니다</p>}
      <ul>
        {rows.map((row) => (
          <li
            key={row.tableId}
            data-current={row.current ? "on" : undefined}
            data-stale={row.stale ? "on" : undefined}
            data-testid={TID.speedRoom(row.number)}
          >
            <strong>{row.label}</strong>
            <span className="hb-speed-beads">
              {row.beads.map((bead, index) => (
                <i key={`${index}-${bead}`} data-r={bead}>
                  {bead}
                </i>
              ))}
            </span>
            {row.current ? (
              <span className="hb-speed-here">지금 방</span>
            ) : (
              <button
                type="button"
                disabled={moving}
                onClick={() => void move(row)}
                data-testid={TID.speedRoomGo(row.number)}
              >
                이 방으로
              </button>
            )}
            {answer?.room === row.number && <span className="hb-speed-answer">{answer.text}</span>}
          </li>
        ))}
      </ul>
    </section>
  );
}

const TILES: readonly { side: Side | "T"; label: string; odds: string }[] = [
  { side: "P", label: "플레이어", odds: "1 : 1" },
  { side: "T", label: "타이", odds: "8 : 1" },
  { side: "B", label: "뱅커", odds: "0.95 : 1" },
];

function Room({ table, narrow }: { table: TableState; narrow: boolean }) {
  const live = useLiveController();
  const now = useTicking(500);
  const road = useLive((state) => state.speedRoads[table.id]);
  const vendorOpen = useLive((state) => state.vendorState === "open");
  const connection = useLive((state) => state.connection);
  const bets = useLive((state) => state.bets);
  const chip = useLive((state) => state.chip);
  const flash = useLive((state) => state.resultFlash[table.id]);
  const [refusal, setRefusal] = useState<string | null>(null);
  const realRun = useLive((state) => state.run === "running" && state.runMode === "real");
  const armed = useReal((state) => state.armed);
  const real = realRun || armed;
  // The views as one text, so that an order on another table does not redraw the room.
  const orderText = useReal((state) =>
    real ? JSON.stringify(orderViews(state.orders, table.id, table.roundId)) : "[]",
  );
  const views: OrderView[] = useMemo(() => JSON.parse(orderText), [orderText]);
  const stage = useStageHeight();
  const video = useRoomStream(table.id, table.name, vendorOpen);
  const { history, counts } = boardHistory(table, road);
  const seconds =
    table.phase === "betting" && table.betsCloseAt !== null ? Math.max(0, (table.betsCloseAt - now) / 1_000) : null;
  const status = boardStatus({
    vendorOpen,
    view: { state: "room", table },
    connection: connection === "connected" ? null : connection,
    secondsLeft: seconds !== null && seconds > 0 ? seconds : null,
    cardStatus: statusLine(table, null).text,
    realBalance: null,
  });
  const game = parseSpeedRound(table.roundId)?.game;
  const amountOn = (side: Side | "T") =>
    real && side !== "T"
      ? (views.find((view) => view.side === side)?.sent ?? 0)
      : bets
          .filter(
            (bet) =>
              bet.tableId === table.id &&
              bet.roundId === table.roundId &&
              bet.outcome === "pending" &&
              bet.side === side,
          )
          .reduce((sum, bet) => sum + bet.amount, 0);
  const press = async (side: Side) => {
    const roundId = openRoundOf(live, table.id);
    const cancelled = await confirmRealManual(live, table.id, side, roundId);
    const result = cancelled
      ? { ok: false as const, reason: cancelled }
      : await live.placeManualBet(table.id, side, roundId ?? undefined);
    if (!result.ok) {
      setRefusal(result.reason);
      setTimeout(() => setRefusal(null), 2_500);
    }
  };
  const short = useShortWindow();
  // The roads' cells: 22px with 3px between them, 20px and 2px on a narrow board, 18px and 2px in a window 700px
  // high or less; the big road's rings are 4px wide and a tie's stroke 3px.
  const roadCell = short ? 18 : narrow ? 20 : 22;
  const roadLook: RoadLook = { gap: short || narrow ? 2 : 3, ring: 4, tie: 3 };
  return (
    <div className="hb-speed-room" data-testid={TID.speedBoardRoom} ref={stage.roomRef}>
      <div
        className="hb-spdv"
        data-state={vendorOpen ? (video.status?.state ?? "none") : "closed"}
        data-testid={TID.speedVideo}
        ref={stage.videoRef}
      >
        {video.streams && vendorOpen && <video ref={video.bind} muted playsInline autoPlay />}
        {video.status && vendorOpen && (
          <span className="hb-spdv-state" data-state={video.status.state}>
            {STATE_LABELS[video.status.state]}
          </span>
        )}
        {video.status?.state === "blocked" && (
          <p className="hb-spdv-note">
            {video.status.message}
            <button type="button" onClick={video.retry}>
              다시
            </button>
          </p>
        )}
        <div className="hb-spdv-overlay">
          <strong>{table.name}</strong>
          <span
            className="hb-speed-status"
            data-kind={status.kind}
            data-result={status.kind === "result" ? (table.lastResult ?? undefined) : undefined}
            data-testid={TID.speedBoardStatus}
          >
            {status.text}
          </span>
          {game !== undefined && <span>{game}번째 판</span>}
          {table.lastResult && (
            <span className="hb-speed-last" data-r={table.lastResult}>
              마지막 {SIDE_LABELS[table.lastResult]}
            </span>
          )}
          {status.hint && <em>{status.hint}</em>}
        </div>
        {flash?.tone === "win" && (
          <span key={flash.at} className="hb-speed-flash">
            +{flash.delta.toLocaleString("ko-KR")}원
          </span>
        )}
      </div>
      <div className="hb-speed-tiles">
        {TILES.map((tile) => {
          const amount = amountOn(tile.side);
          const result =
            table.phase === "result" && table.lastResult ? (table.lastResult === tile.side ? "on" : "off") : undefined;
          return (
            <button
              key={tile.side}
              type="button"
              className="hb-spd-tile"
              data-side={tile.side}
              data-result={result}
              data-active={amount > 0 ? "on" : undefined}
              data-off={tile.side === "T" ? "on" : undefined}
              disabled={tile.side === "T"}
              title={
                tile.side === "T"
                  ? "타이 걸기는 준비 중입니다. 지금은 플레이어 · 뱅커 칸만 눌러 걸 수 있습니다. AI 보험이 걸린 판에는 그 타이 금액이 여기에 보입니다."
                  : undefined
              }
              data-testid={TID.speedTile(tile.side)}
              onClick={() => tile.side !== "T" && void press(tile.side)}
            >
              <span>{tile.label}</span>
              <small>{tile.odds}</small>
              <b>{amount > 0 ? `${amount.toLocaleString("ko-KR")}원` : "—"}</b>
              {real && tile.side !== "T" && <TileOrderChips view={views.find((view) => view.side === tile.side)} />}
            </button>
          );
        })}
      </div>
      {refusal && <p className="hb-speed-refusal">{refusal}</p>}
      <div className="hb-speed-chips">
        <span>칩</span>
        <InfoTip label="칩 설명">
          {[
            "칩은 플레이어 · 뱅커 칸을 누를 때 거는 금액입니다. 이 사이트는 1만원부터 걸립니다.",
            "단계와 «다음» 금액은 서식이 스스로 걸 때의 금액표입니다. AI 를 따라가면 그 AI 금액표로 겁니다.",
          ].join(" ")}
        </InfoTip>
        {BOARD_CHIPS.map((amount) => (
          <button
            key={amount}
            type="button"
            aria-pressed={chip === amount}
            data-chip={amount}
            data-testid={TID.speedChip(amount)}
            onClick={() => {
              live.setChip(amount);
              playSound("bet", { immediate: true });
            }}
          >
            {chipLabel(amount)}
          </button>
        ))}
        {!(BOARD_CHIPS as readonly number[]).includes(chip) && (
          <span className="hb-speed-chip-now" data-low={chip < 10_000 ? "on" : undefined}>
            지금 {chip.toLocaleString("ko-KR")}원{chip < 10_000 ? " · 1만원부터" : ""}
          </span>
        )}
      </div>
      <StepFooter table={table} seconds={seconds} realWaiting={views.some((view) => view.tone === "pending")} />
      <div className="hb-speed-roads" ref={stage.roadsRef}>
        <div className="hb-speed-roadhead" ref={stage.headRef}>
          <b>구슬판</b>
          <span className="hb-speed-counts" data-testid={TID.speedBoardCounts}>
            <span data-k="p">P{counts.p}</span> <span data-k="b">B{counts.b}</span> <span data-k="t">T{counts.t}</span>{" "}
            · {history.length}판
          </span>
        </div>
        <BeadPlate history={history} columns={20} cell={roadCell} variant="dark" look={roadLook} />
        <div className="hb-speed-roadhead">
          <b>큰길</b>
        </div>
        <BigRoad
          history={history}
          columns={48}
          cell={roadCell}
          testId={TID.speedBigRoad}
          variant="dark"
          layout="card"
          look={roadLook}
        />
        <p className="hb-speed-explain">
          사이트 규칙상 한 번에 한 방만 걸 수 있어, 들어가 있는 방 하나를 크게 보여 줍니다. 칩을 고르고 플레이어 · 뱅커
          칸을 누르면 그 금액이 걸립니다. 구슬판은 판 차례, 큰길은 같은 쪽이 이어지면 아래로 적습니다. P 플레이어 · B
          뱅커 · T 타이.
        </p>
      </div>
    </div>
  );
}

/** A real order's chips on a bet tile: its state, and what a cap cut or the vendor took when those differ. */
function TileOrderChips({ view }: { view: OrderView | undefined }) {
  if (!view) return null;
  return (
    <span className="hb-order-chips" data-real="1">
      <span className="hb-order-chip" data-tone={view.tone} data-testid={TID.orderChip}>
        {view.label}
      </span>
      {view.clampText && (
        <span className="hb-order-chip" data-kind="clamp" data-testid={TID.orderClampChip}>
          {view.clampText}
        </span>
      )}
      {view.ackedText && (
        <span className="hb-order-chip" data-kind="acked" data-testid={TID.orderAckChip}>
          {view.ackedText}
        </span>
      )}
    </span>
  );
}

/** The room's step footer: the card's badge, and the ladder's next amount where the ladder alone decides it. */
function StepFooter({
  table,
  seconds,
  realWaiting,
}: {
  table: TableState;
  seconds: number | null;
  realWaiting: boolean;
}) {
  const distLocked = useDistributionLock(table.id);
  const reset = useResetQuestion(table.id);
  const step = useLive((state) => state.tableStates[table.id]?.step ?? 1);
  const stop = useLive((state) => state.tableStates[table.id]?.stop ?? null);
  const running = useLive((state) => state.run === "running");
  const strategy = useLive((state) => state.runStrategy ?? state.strategy);
  const cohort = useLive((state) => state.roomBadges[table.id] ?? null);
  const dist = useLive((state) => distBadge(state.distribution, table.id));
  const room = useLive((state) => JSON.stringify(state.tableStates[table.id]?.room ?? null));
  const followsAi = useZustandStore(followPace, (state) => state.paces.length > 0);
  const badge = roomBadge(strategy, table.history, JSON.parse(room) ?? undefined);
  const foot = footBadge({
    stop,
    group: cohort,
    realWaiting,
    distBadge: dist,
    roomBadge: badge,
    system: strategy.system,
    step,
    running,
    autoPending: false,
  });
  const note = nextStepNote({
    followsAi,
    stopped: stop !== null,
    cohort: cohort !== null,
    distBadge: dist !== null,
    realWaiting,
    roomBadge: badge !== null,
    roomMode: strategy.roomMode,
    carryStep: strategy.carryStep,
    ladder: strategy.ladder,
    step,
  });
  const lock = cellLock({ seconds, stopped: stop !== null, distLocked, running });
  const controlsDisabled = stepControlsHeld({ phase: table.phase, distLocked, windowOpen: lock.windowOpen });
  return (
    <footer className="hb-foot hb-speed-foot" data-testid={TID.stepFooter}>
      <span className="hb-foot-left">
        <span
          className="hb-foot-badge"
          data-kind={foot.kind}
          data-system={foot.kind === "step" ? strategy.system : undefined}
          style={foot.colour ? ({ "--hb-cohort": foot.colour } as React.CSSProperties) : undefined}
          data-testid={TID.stepBadge}
        >
          {foot.text}
        </span>
        <FootAction tableId={table.id} stopped={stop !== null} running={running} />
        {note && (
          <span className="hb-speed-next" data-testid={TID.speedNextStep} data-low={note.low ? "on" : undefined}>
            {note.text}
          </span>
        )}
      </span>
      {!stop && (
        <StepButtons className="hb-speed-steps" tableId={table.id} disabled={controlsDisabled} onReset={reset.ask} />
      )}
      {reset.question}
    </footer>
  );
}

/**
 * The room's own video stream from the vendor window: one receiver for the one room played, while the window is
 * open. Without the host's video streams the box keeps its placeholder.
 */
function useRoomStream(tableId: string, name: string, shown: boolean) {
  const invoke = typeof window === "undefined" ? undefined : window.__quorvaneHost?.invoke;
  const streams = invoke !== undefined && window.__quorvaneLive?.videoStream === "v1";
  const receiver = useMemo(
    () => (streams && invoke ? new StreamReceiver(browserPlatform(invoke)) : null),
    [streams, invoke],
  );
  const [status, setStatus] = useState<RoomStatus | null>(null);
  const element = useRef<HTMLVideoElement | null>(null);
  useEffect(() => () => receiver?.destroy(), [receiver]);
  useEffect(() => {
    if (!receiver) return;
    const unsubscribe = receiver.subscribe((statuses) =>
      setStatus(statuses.find((each) => each.tableId === tableId) ?? null),
    );
    receiver.sync([{ id: tableId, name }], shown);
    // The element was bound before the room was known to the receiver.
    if (element.current) receiver.attach(tableId, element.current);
    return unsubscribe;
  }, [receiver, tableId, name, shown]);
  const bind = useCallback(
    (video: HTMLVideoElement | null) => {
      element.current = video;
      receiver?.attach(tableId, video);
    },
    [receiver, tableId],
  );
  return { streams, status, bind, retry: () => receiver?.retryNow(tableId) };
}

/** Whether the window is 700px high or less, followed as it changes. */
function useShortWindow(): boolean {
  const query = "(max-height: 700px)";
  const [short, setShort] = useState(() => typeof matchMedia === "function" && matchMedia(query).matches);
  useEffect(() => {
    if (typeof matchMedia !== "function") return;
    const media = matchMedia(query);
    const change = () => setShort(media.matches);
    media.addEventListener("change", change);
    return () => media.removeEventListener("change", change);
  }, []);
  return short;
}

/** The nearest ancestor that scrolls, else the document's. */
function scrollArea(element: HTMLElement): HTMLElement {
  for (let node = element.parentElement; node; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY;
    if (overflow === "auto" || overflow === "scroll") return node;
  }
  return document.documentElement;
}

/**
 * Fits the room's video to the grid's scroll area, recomputed on resizes and added children at most once a frame,
 * and applied when it moves by 2 px or more.
 */
function useStageHeight() {
  const roomRef = useRef<HTMLDivElement>(null);
  const videoRef = useRef<HTMLDivElement>(null);
  const roadsRef = useRef<HTMLDivElement>(null);
  const headRef = useRef<HTMLDivElement>(null);
  const [height, setHeight] = useState<number | null>(null);
  useLayoutEffect(() => {
    const room = roomRef.current;
    const video = videoRef.current;
    const roads = roadsRef.current;
    const head = headRef.current;
    const area = room ? scrollArea(room) : null;
    if (!room || !video || !roads || !head || !area) return;
    let frame = 0;
    const measure = () => {
      frame = 0;
      const areaBox = area.getBoundingClientRect();
      const videoBox = video.getBoundingClientRect();
      const areaStyle = getComputedStyle(area);
      const padding = Number.parseFloat(areaStyle.paddingBottom) || 0;
      const below = (element: Element) => element.getBoundingClientRect().bottom - videoBox.bottom;
      const next = stageHeight({
        videoWidth: videoBox.width,
        room: area.clientHeight - (videoBox.top - areaBox.top + area.scrollTop),
        areaBottomPadding: padding,
        roadsNeed: below(roads) + padding + 8,
        tilesNeed: below(head),
      });
      setHeight((known) => (known !== null && Math.abs(known - next) < 2 ? known : next));
    };
    const soon = () => {
      if (frame === 0) frame = requestAnimationFrame(measure);
    };
    soon();
    const resizes = new ResizeObserver(soon);
    resizes.observe(area);
    for (const child of room.children) resizes.observe(child);
    const added = new MutationObserver(soon);
    added.observe(room, { childList: true, subtree: true });
    return () => {
      if (frame) cancelAnimationFrame(frame);
      resizes.disconnect();
      added.disconnect();
    };
  }, []);
  // The board carries the fitted height, and its sheet sizes the stage from it.
  useLayoutEffect(() => {
    const board = roomRef.current?.closest<HTMLElement>(".hb-speed-board");
    if (!board || height === null) return;
    board.style.setProperty("--spd-stage-h", `${height}px`);
    board.dataset.fit = "on";
    return () => {
      board.style.removeProperty("--spd-stage-h");
      delete board.dataset.fit;
    };
  }, [height]);
  return { roomRef, videoRef, roadsRef, headRef, height };
}

const PACE_REFRESH_MS = 15_000;

/** The followed AIs with their pace, or the way to choose one. */
function FollowCard() {
  const paces = useZustandStore(followPace, (state) => state.paces);
  const [now, setNow] = useState(Date.now);
  useEffect(() => {
    if (paces.length === 0) return;
    const timer = setInterval(() => setNow(Date.now()), PACE_REFRESH_MS);
    return () => clearInterval(timer);
  }, [paces.length]);
  const only = paces.length === 1 ? paces[0] : undefined;
  if (paces.length === 0) {
    return (
      <section className="hb-speed-card" data-testid={TID.speedFollowCard}>
        <h3>AI 따라가기</h3>
        <p>따라가는 AI 없음</p>
        <button type="button" className="hb-set-secondary" onClick={() => dashActions.openRailTab("top10")}>
          🤖 AI 고르기
        </button>
      </section>
    );
  }
  return (
    <section className="hb-speed-card" data-testid={TID.speedFollowCard}>
      <h3>따라가는 AI</h3>
      <p>{paces.map((pace) => pace.name).join(" · ")}</p>
      {paces.map((pace) => (
        <p key={pace.aiId} className="hb-speed-explain">
          {paceLine(pace, now)}
        </p>
      ))}
      {only?.everyMinutes ? <p>보통 {Math.round(only.everyMinutes)}분에 한 번</p> : null}
    </section>
  );
}

/** The second vendor's board: the one room played, or the lobby with the rooms to move to. */
export function SpeedBoard({ view }: { view: BoardView }) {
  const vendorOpen = useLive((state) => state.vendorState === "open");
  if (view.state === "lobby" || !view.table) {
    const status = boardStatus({
      vendorOpen,
      view,
      connection: null,
      secondsLeft: null,
      cardStatus: "",
      realBalance: null,
    });
    return (
      <div className="hb-speed-board" data-state="lobby" data-testid={TID.speedBoard}>
        <h2>{view.table?.name ?? "SPEED 바카라"}</h2>
        <p data-testid={TID.speedBoardStatus}>{status.text}</p>
        <p className="hb-speed-explain">{status.hint}</p>
        <SpeedRooms inBoard placement="lobby" />
      </div>
    );
  }
  return <RoomBoard table={view.table} />;
}

/** A board this wide or narrower draws its side column narrower and its roads' cells smaller. */
const NARROW_BOARD_PX = 980;

/** The board of the one room played: the room, and beside it the followed AIs and the rooms to move to. */
function RoomBoard({ table }: { table: TableState }) {
  const [board, width] = useWidth<HTMLDivElement>();
  return (
    <div className="hb-speed-board" data-state="room" data-testid={TID.speedBoard} ref={board}>
      <Room table={table} narrow={width !== null && width <= NARROW_BOARD_PX} />
      <aside className="hb-speed-side">
        <FollowCard />
        <SpeedRooms inBoard placement="board" />
        <section className="hb-speed-card">
          <h3>여러 방 동시</h3>
          <p>사이트가 허용하면 2~4방을 같이 봅니다</p>
        </section>
      </aside>
    </div>
  );
}
