import { useEffect, useMemo, useRef, useState } from "react";
import { useStore as useZustandStore } from "zustand";
import { SIDE_LABELS } from "../../domain/baccarat";
import type { TableState } from "../../domain/feed";
import { chineseEvidence, DERIVED_MARK_LABELS, type DerivedRoad, streakText } from "../../domain/roads";
import { colourStreak, isRouletteTable } from "../../domain/roulette";
import { followPace } from "../../state/ai/liveLinks";
import { isSiblingEdition, SIBLING_DISPLAY_NAME } from "../../state/edition";
import { shownTables } from "../../state/live/derived";
import { useLive, useLiveController, useReal } from "../../state/providers";
import { useRouletteSettings } from "../../state/rouletteSettings";
import { readText, writeText } from "../../state/storage";
import { useConsoleRoutes } from "../../ui/consoleRoutes";
import { dashActions, useDashUi } from "../../ui/dashboardUi";
import { InfoTip } from "../../ui/InfoTip";
import { TID } from "../../ui/testIds";
import { useAi } from "../ai/aiContext";
import { BottomBar } from "../bottomBar/BottomBar";
import { useHostCanOrder } from "../bottomBar/hostCanOrder";
import { NoticeBands } from "../dashboard/bands/Bands";
import { ResultEffects } from "../dashboard/bands/Effects";
import { statusLine } from "../dashboard/grid/cardModel";
import { useSoundTriggers } from "../dashboard/soundTriggers";
import { WindowButtons } from "../dashboard/top/windowButtons";
import { useVendorFeedWatch } from "../dashboard/vendorFeed";
import { useRemoteStart } from "../phone/useRemoteStart";
import { RealBanner } from "../real/RealBanner";
import { SettingsPanel } from "../settings/SettingsPanel";
import { PanelBoundary } from "../shell/boundaries";
import { useVideoBand, VideoBandContext } from "../video/useVideoBand";
import {
  aiPicks,
  applyBettingRule,
  type BettingRule,
  chosenRoom,
  currentRule,
  ladderWindow,
  type NextBetView,
  nextBetView,
  offeredRooms,
  pickWord,
  roomGroups,
  subjectParticle,
} from "./model";
import { BeadPlate, BigRoad, clampColumns, DerivedRoadImage, DerivedRow, MarkIcon, useWidth } from "./Roads";
import { AskRows, RoomVideo } from "./RoomPieces";
import { RouletteBoard, RouletteFlow, RouletteMoney, RouletteNextBet, RouletteStatusPill } from "./RouletteViews";
import { useNow, useShortWindow } from "./roomHooks";
import "./single.css";

export const SINGLE_KEYS = { view: "tolvek-user.single.view.v1", video: "tolvek-user.single.video.v1" } as const;
type View = "home" | "board";

/** The rooms this screen offers, the received tables and the room chosen among them. */
function useRooms() {
  const sibling = isSiblingEdition();
  const tables = useLive((state) => state.tables);
  const targets = useLive((state) => state.targets);
  // The offered ids as a text, so that the screen redraws only when they change.
  const ids = useLive((state) =>
    offeredRooms(shownTables(state), sibling)
      .map((table) => table.id)
      .join("\n"),
  );
  const offered = useMemo(() => {
    const byId = new Map(tables.map((table) => [table.id, table]));
    return ids ? ids.split("\n").flatMap((id) => byId.get(id) ?? []) : [];
  }, [ids, tables]);
  return { sibling, tables, targets, offered, chosen: chosenRoom(targets, offered, tables) };
}

/** Makes `table` the run's only target, unless it already is, and says so in the log. */
function useChooseRoom(): (table: TableState) => void {
  const live = useLiveController();
  return (table) => {
    const { targets, tables } = live.state;
    if (targets.length === 1 && targets[0] === table.id) return;
    live.setTargets([table.id]);
    live.log("system", `[실행 대상] 새 화면에서 «${table.name}» 한 방만 골랐습니다. (1/${tables.length}개)`);
  };
}

/** The one-room screen: what is bet next and why, the room's flow and roads, the money and the ladder. */
export function SingleRoom() {
  const live = useLiveController();
  useVendorFeedWatch(live.live);
  useSoundTriggers(live);
  useConsoleRoutes();
  useRemoteStart();
  const { sibling, offered, chosen, tables } = useRooms();
  const [view, setView] = useState<View>(() => (readText(SINGLE_KEYS.view) === "board" ? "board" : "home"));
  const [video, setVideo] = useState(() => readText(SINGLE_KEYS.video) === "on");
  const [picking, setPicking] = useState(false);
  const [betKind, setBetKind] = useState<"virtual" | "real">("virtual");
  const settingsOpen = useDashUi((state) => state.settingsOpen);
  const run = useLive((state) => state.run);
  const axis = useRouletteSettings((settings) => settings.axis);
  const table = chosen.kind === "chosen" ? chosen.table : null;
  const roulette = table ? isRouletteTable(table) : false;
  useEffect(() => {
    document.documentElement.dataset.theme = "dark";
    document.title = sibling ? SIBLING_DISPLAY_NAME : "새 화면";
  }, [sibling]);
  const setViewKept = (next: View) => {
    setView(next);
    writeText(SINGLE_KEYS.view, next);
  };
  const roomName = table?.name ?? (chosen.kind === "missing" ? (chosen.name ?? "고른 방") : "방 고르기");
  // The screen sits in the video band, restricted to the chosen room while the video switch is on.
  const videoBand = useVideoBand({ ids: video && table ? [table.id] : [], hidden: view !== "home" });
  return (
    <VideoBandContext.Provider value={videoBand}>
      <div
        className="hb-root sr-root"
        data-testid={TID.singleRoot}
        data-edition={sibling ? "tarnwick" : "baccarat"}
        data-game={table ? (roulette ? "roulette" : "baccarat") : undefined}
        data-room={table?.id}
        data-room-state={chosen.kind}
        data-run={run}
        data-view={view}
        data-roulette-axis={axis}
        data-settings={settingsOpen ? "open" : "closed"}
        data-video={video ? "on" : "off"}
      >
        {!roulette && (
          <PanelBoundary panel="win_effect">
            <ResultEffects />
          </PanelBoundary>
        )}
        <header className="sr-bar" data-drag-region>
          <strong className="sr-room" data-testid={TID.singleRoomName}>
            {roomName}
          </strong>
          {table && (
            <span className="sr-rounds">{roulette ? table.rouletteNumbers.length : table.history.length}판</span>
          )}
          <button type="button" className="sr-btn" data-testid={TID.singlePickRoom} onClick={() => setPicking(true)}>
            <span aria-hidden="true">⇄</span>
            <span className="sr-btn-label">방 바꾸기</span>
          </button>
          {sibling && table && <RouletteStatusPill table={table} />}
          <span className="sr-spacer" />
          <div className="sr-view" role="toolbar" aria-label="화면">
            {(
              [
                ["home", "기본 화면"],
                ["board", "매 크게"],
              ] as const
            ).map(([key, label]) => (
              <button
                key={key}
                type="button"
                aria-pressed={view === key}
                data-testid={TID.singleView(key)}
                onClick={() => setViewKept(key)}
              >
                {label}
              </button>
            ))}
          </div>
          <label className="sr-toggle">
            <input
              type="checkbox"
              checked={video}
              data-testid={TID.singleVideo}
              onChange={(event) => {
                setVideo(event.target.checked);
                writeText(SINGLE_KEYS.video, event.target.checked ? "on" : "off");
              }}
            />
            <span className="sr-toggle-track" aria-hidden="true" />
            영상
          </label>
          <button
            type="button"
            className="sr-btn"
            data-testid={TID.settingsGear}
            onClick={() => dashActions.toggleSettings()}
          >
            <span aria-hidden="true">⚙</span>
            <span className="sr-btn-label">설정</span>
          </button>
          {!sibling && (
            <button
              type="button"
              className="sr-btn"
              data-testid={TID.singleClassic}
              onClick={() => dashActions.setScreen("classic")}
            >
              <span className="sr-btn-label">기존 화면</span>
            </button>
          )}
          <WindowButtons />
        </header>
        {!isSiblingEdition() && (
          <PanelBoundary panel="real_banner">
            <RealBanner />
          </PanelBoundary>
        )}
        <NoticeBands />
        <main className="sr-body">
          <PanelBoundary panel="single_main">
            {table ? (
              view === "board" ? (
                roulette ? (
                  <RouletteBoard table={table} />
                ) : (
                  <BaccaratBoard table={table} />
                )
              ) : (
                <HomeView table={table} roulette={roulette} video={video} />
              )
            ) : (
              <Chooser rooms={offered} missing={chosen.kind === "missing" ? (chosen.name ?? "고른 방") : null} />
            )}
          </PanelBoundary>
          <PanelBoundary panel="settings_panel">
            <SettingsPanel />
          </PanelBoundary>
        </main>
        <footer className="sr-foot" data-pick={!sibling && !roulette ? betKind : "virtual"}>
          <BottomBar />
          {!sibling && !roulette && <BetKindChoice kind={betKind} onKind={setBetKind} />}
        </footer>
        {picking && (
          <Picker
            rooms={offered}
            current={table?.id ?? null}
            received={tables.length}
            onClose={() => setPicking(false)}
          />
        )}
      </div>
    </VideoBandContext.Provider>
  );
}

/** Which start button the bottom bar presents; it starts nothing itself and is fixed while a run mode is set. */
function BetKindChoice({ kind, onKind }: { kind: "virtual" | "real"; onKind: (kind: "virtual" | "real") => void }) {
  const runMode = useLive((state) => state.runMode);
  const canOrder = useHostCanOrder();
  const locked = runMode !== null;
  return (
    <div className="sr-seg" role="toolbar" aria-label="베팅 종류" data-testid={TID.singleBetKind}>
      <button type="button" aria-pressed={kind === "virtual"} disabled={locked} onClick={() => onKind("virtual")}>
        가상
      </button>
      <button type="button" aria-pressed={kind === "real"} disabled={locked} onClick={() => onKind("real")}>
        {canOrder ? "실베팅" : "🔒 실베팅"}
      </button>
    </div>
  );
}

function RoomButton({ room, pressed, onPick }: { room: TableState; pressed: boolean; onPick: () => void }) {
  const ref = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (pressed) ref.current?.focus();
  }, [pressed]);
  const axis = useRouletteSettings((settings) => settings.axis);
  const roulette = isRouletteTable(room);
  const streak = roulette ? colourStreak(room.rouletteNumbers, axis) : streakText(room.history);
  const count = roulette ? room.rouletteNumbers.length : room.history.length;
  return (
    <button
      type="button"
      className="sr-roombtn"
      aria-pressed={pressed}
      data-testid={TID.singleRoom(room.id)}
      onClick={onPick}
      ref={ref}
    >
      <span className="sr-roombtn-name">{room.name}</span>
      <span className="sr-badge" data-kind={roulette ? "roulette" : "baccarat"}>
        {roulette ? "룰렛" : "바카라"}
      </span>
      {streak && <span className="sr-streak">{streak}</span>}
      <span className="sr-count">{count}판</span>
    </button>
  );
}

function RoomList({
  rooms,
  current,
  onPick,
}: {
  rooms: readonly TableState[];
  current: string | null;
  onPick: (room: TableState) => void;
}) {
  return (
    <div className="sr-rooms">
      {roomGroups(rooms).map((group) => (
        <section key={group.title ?? "all"}>
          {group.title && <h3 className="sr-rooms-h">{group.title}</h3>}
          <div className="sr-rooms-list">
            {group.rooms.map((room) => (
              <RoomButton key={room.id} room={room} pressed={room.id === current} onPick={() => onPick(room)} />
            ))}
          </div>
        </section>
      ))}
    </div>
  );
}

function Chooser({ rooms, missing }: { rooms: readonly TableState[]; missing: string | null }) {
  const choose = useChooseRoom();
  const sibling = isSiblingEdition();
  const running = useLive((state) => state.run === "running");
  const targets = useLive((state) => state.targets.length);
  const all = useLive((state) => state.tables.length);
  return (
    <div className="sr-choose" data-testid={TID.singleChooser}>
      <h2 data-testid={TID.singleChooserHeading}>
        {missing !== null ? `지금 목록에 없는 방: «${missing}» · 다른 방을 고르세요` : "어느 방에 걸까요?"}
      </h2>
      {running && targets !== 1 && (
        <p className="sr-note" data-testid={TID.singleChooserRunning}>
          지금 {targets > 0 ? targets : all}개 방에 거는 중 · 고르면 그 방에만 겁니다
        </p>
      )}
      {rooms.length > 0 ? (
        <RoomList rooms={rooms} current={null} onPick={choose} />
      ) : (
        <p className="sr-empty">{sibling ? "룰렛 방이 아직 없습니다" : "방이 아직 없습니다"}</p>
      )}
    </div>
  );
}

function Picker({
  rooms,
  current,
  onClose,
}: {
  rooms: readonly TableState[];
  current: string | null;
  received: number;
  onClose: () => void;
}) {
  const choose = useChooseRoom();
  useEffect(() => {
    const key = (event: KeyboardEvent) => event.key === "Escape" && onClose();
    window.addEventListener("keydown", key);
    return () => window.removeEventListener("keydown", key);
  }, [onClose]);
  return (
    // biome-ignore lint/a11y/noStaticElementInteractions: the veil closes the dialog as Escape does.
    // biome-ignore lint/a11y/useKeyWithClickEvents: Escape is handled on the window.
    <div className="sr-veil" onClick={(event) => event.target === event.currentTarget && onClose()}>
      <div className="sr-dialog" role="dialog" aria-modal="true" aria-label="방 바꾸기" data-testid={TID.singlePicker}>
        <header>
          <h2>방 바꾸기</h2>
          <button type="button" className="sr-close" aria-label="닫기" onClick={onClose}>
            ✕
          </button>
        </header>
        <RoomList
          rooms={rooms}
          current={current}
          onPick={(room) => {
            onClose();
            choose(room);
          }}
        />
      </div>
    </div>
  );
}

/** The room's next bet, step and ladder, as the live engine holds them. */
function useNextBet(table: TableState): { view: NextBetView; ladder: readonly number[]; betsOpen: boolean } {
  const running = useLive((state) => state.run === "running");
  const realRun = useLive((state) => state.run === "running" && state.runMode === "real");
  const bets = useLive((state) => state.bets);
  const orders = useReal((state) => state.orders);
  const entries = useAi((state) => state.entries);
  const follows = useAi((state) => state.follows);
  const picks = useMemo(
    () => aiPicks({ entries, follows }, table.id, table.roundId),
    [entries, follows, table.id, table.roundId],
  );
  const strategy = useLive((state) => state.runStrategy ?? state.strategy);
  const step = useLive((state) => state.tableStates[table.id]?.step ?? 1);
  const betsOpen = table.phase === "betting" || table.phase === "closing_soon";
  const view = nextBetView({ running, table, bets, strategy, step, betsOpen, real: realRun ? orders : null, picks });
  return { view, ladder: strategy.ladder, betsOpen };
}

function Clock({ table }: { table: TableState }) {
  const now = useNow(250);
  const skewMs = useLive((state) => state.clockSkewMs);
  const seconds =
    table.phase === "betting" && table.betsCloseAt !== null
      ? Math.max(0, Math.ceil((table.betsCloseAt - (now + skewMs)) / 1_000))
      : null;
  if (seconds === null) return <span className="sr-clock">{statusLine(table, null).text}</span>;
  const full =
    table.betsOpenAt !== null && table.betsCloseAt !== null ? (table.betsCloseAt - table.betsOpenAt) / 1_000 : 12;
  const urgency = seconds <= 5 ? "hot" : seconds <= 10 ? "warm" : "calm";
  return (
    <span className="sr-clock" data-urgency={urgency} data-testid={TID.singleClock}>
      <svg viewBox="0 0 36 36" aria-hidden="true">
        <circle cx="18" cy="18" r="15" className="sr-clock-track" />
        <circle
          cx="18"
          cy="18"
          r="15"
          className="sr-clock-bar"
          strokeDasharray={`${(Math.min(1, seconds / Math.max(1, full)) * 94.2).toFixed(1)} 94.2`}
        />
      </svg>
      {seconds}
    </span>
  );
}

const RULES: readonly (readonly [BettingRule, string])[] = [
  ["pattern", "서식"],
  ["majority", "종합"],
  ["1", "1군"],
  ["2", "2군"],
  ["3", "3군"],
];

function RuleSwitch() {
  const live = useLiveController();
  const strategy = useLive((state) => state.strategy);
  const rule = currentRule(strategy);
  return (
    <div className="sr-rules" role="toolbar" aria-label="거는 기준">
      {RULES.map(([key, label]) => (
        <button
          key={key}
          type="button"
          aria-pressed={rule === key}
          data-testid={TID.singleRule(key)}
          onClick={() => {
            const patch = applyBettingRule(live.state.strategy, key, isSiblingEdition());
            if (patch) live.setStrategy(patch);
          }}
        >
          {label}
        </button>
      ))}
    </div>
  );
}

const TONE = { B: "b", P: "p" } as const;

function BaccaratNextBet({ table, mini = false }: { table: TableState; mini?: boolean }) {
  const { view, ladder } = useNextBet(table);
  const strategy = useLive((state) => state.strategy);
  const word = pickWord(view);
  const evidence = view.side ? chineseEvidence(table.history, strategy.chineseRoad || "majority", view.side) : null;
  const followsAi = useZustandStore(followPace, (state) => state.paces.length > 0);
  return (
    <section className={mini ? "sr-mini" : "sr-card"} data-testid={mini ? TID.singleMiniNext : TID.singleNextCard}>
      <div className="sr-labelrow">
        <span className="sr-label">다음 베팅</span>
        <span className="sr-src">{view.ai ? `🤖 ${view.source}` : view.source}</span>
        <Clock table={table} />
      </div>
      {!mini && <RuleSwitch />}
      <div
        className="sr-pick"
        data-tone={view.side ? TONE[view.side] : "rest"}
        data-long={word.length > 2 ? "on" : undefined}
        data-kind={view.kind}
        data-testid={TID.singlePick}
      >
        {word}
      </div>
      {(view.kind === "bet" || view.kind === "pattern" || view.kind === "pick") && (
        <div className="sr-amt">{view.amount > 0 ? `${view.amount.toLocaleString("ko-KR")}원` : "AI 픽"}</div>
      )}
      {!view.ai && (
        <div className="sr-step">
          <mark>{view.step}단계</mark>
          <span className="sr-step-max"> / {Math.max(1, ladder.length)}단계</span>
        </div>
      )}
      {followsAi && !mini && (
        <div className="sr-ai-note" data-testid={TID.singleAiNote}>
          🤖 AI 따라가기는 다른 방에도 겁니다{" "}
          <InfoTip label="AI 따라가기 설명">
            서식은 고른 방에만 겁니다. AI 따라가기는 AI 가 고른 방에 겁니다 — 그 방들은 기존 화면에서 보입니다.
          </InfoTip>
        </div>
      )}
      {evidence && view.side && !mini && (
        <div className="sr-ev">
          <div className="sr-ev-why">
            {SIDE_LABELS[view.side]}
            {subjectParticle(SIDE_LABELS[view.side])} 나오면
          </div>
          <div className="sr-ev-marks">
            {evidence.marks.map((mark, index) => (
              <span key={index} data-mark={mark ?? "none"}>
                {mark && <MarkIcon road={(index + 1) as DerivedRoad} mark={mark} size={16} />}
                {index + 1}군 {mark ? DERIVED_MARK_LABELS[mark] : "-"}
              </span>
            ))}
          </div>
          <div className="sr-ev-text">
            {strategy.chineseRoad ? "중국매 " : "중국매 참고 · "}
            {evidence.text}
          </div>
        </div>
      )}
    </section>
  );
}

function Counts({ table }: { table: TableState }) {
  return (
    <div className="sr-cnt" data-testid={TID.singleCounts}>
      <span data-c="b">뱅커 {table.counts.b}</span>
      <span data-c="p">플레이어 {table.counts.p}</span>
      <span data-c="t">타이 {table.counts.t}</span>
    </div>
  );
}

function BaccaratFlow({ table, video }: { table: TableState; video: boolean }) {
  const [ref, width] = useWidth<HTMLElement>();
  const cell = video ? 26 : 30;
  const columns = video ? clampColumns(width, 50, 26, 8, 34, 13) : clampColumns(width, 50, 30, 8, 30, 11);
  const marks = clampColumns(width, 124, 30, 5, 24, 9);
  return (
    <section className="sr-card" ref={ref} data-testid={TID.singleFlowCard}>
      <div className="sr-labelrow">
        <span className="sr-label">{video ? "영상" : "흐름"}</span>
        <Counts table={table} />
      </div>
      {video && <RoomVideo table={table} />}
      <BigRoad history={table.history} columns={columns} cell={cell} testId={TID.singleBigRoad} />
      {!video && (
        <div className="sr-cn">
          <span className="sr-label">중국매</span>
          {table.history.length < 3 ? (
            <span className="sr-muted">아직 없음</span>
          ) : (
            ([1, 2, 3] as const).map((road) => (
              <div key={road} className="sr-cn-row">
                <span className="sr-muted">{road}군</span>
                <DerivedRow history={table.history} road={road} count={marks} cell={30} />
              </div>
            ))
          )}
        </div>
      )}
    </section>
  );
}

function MoneyCard({ table }: { table: TableState }) {
  const live = useLiveController();
  const ledger = useLive((state) => state.ledger);
  const running = useLive((state) => state.run === "running");
  const runMode = useLive((state) => state.runMode);
  const realBalance = useLive((state) => state.realBalance?.amount ?? null);
  const today = useReal((state) => state.today?.result ?? null);
  const { view, ladder } = useNextBet(table);
  const step = view.step;
  // The vendor's money in a real run, or before any run once its balance is known; the virtual book otherwise.
  const real = runMode === "real" || (runMode === null && realBalance !== null);
  return (
    <section className="sr-card" data-testid={TID.singleMoneyCard}>
      <span className="sr-label">내 돈</span>
      {real ? (
        <div className="sr-money" data-mode="real">
          <span>잔액</span>
          <strong className="sr-balance">
            {realBalance === null ? "—" : `${realBalance.toLocaleString("ko-KR")}원`}
          </strong>
          {today !== null && today > 0 && <span className="sr-gain">오늘 +{today.toLocaleString("ko-KR")}원</span>}
        </div>
      ) : (
        <div className="sr-money">
          <span>가상 잔액</span>
          <strong className="sr-balance">{ledger.balance.toLocaleString("ko-KR")}원</strong>
          {running && runMode === "virtual" && ledger.profit > 0 && (
            <span className="sr-gain">가상 수익 +{ledger.profit.toLocaleString("ko-KR")}원</span>
          )}
        </div>
      )}
      <div className="sr-labelrow">
        <span className="sr-label">금액 단계</span>
        <button
          type="button"
          className="sr-step-reset"
          disabled={step <= 1}
          data-testid={TID.singleStepReset}
          onClick={() => void live.resetTableStep(table.id)}
        >
          1단계로
        </button>
      </div>
      {ladder.length === 0 ? (
        <p className="sr-muted">금액표 없음</p>
      ) : (
        <ol className="sr-ladder">
          {ladderWindow(ladder.length, step).map((each) => (
            <li key={each} data-on={each === step ? "on" : undefined}>
              <span>{each}단계</span>
              <b>{(ladder[each - 1] ?? 0).toLocaleString("ko-KR")}원</b>
            </li>
          ))}
        </ol>
      )}
    </section>
  );
}

function HomeView({ table, roulette, video }: { table: TableState; roulette: boolean; video: boolean }) {
  return (
    <div className="sr-cards" data-testid={TID.singleHome}>
      {roulette ? <RouletteNextBet table={table} /> : <BaccaratNextBet table={table} />}
      {roulette ? <RouletteFlow table={table} video={video} /> : <BaccaratFlow table={table} video={video} />}
      {roulette ? <RouletteMoney table={table} /> : <MoneyCard table={table} />}
    </div>
  );
}

function BaccaratBoard({ table }: { table: TableState }) {
  const short = useShortWindow();
  const [ref, width] = useWidth<HTMLDivElement>();
  const cells = short ? { big: 22, derived: 11, bead: 20 } : { big: 28, derived: 14, bead: 26 };
  return (
    <div className="sr-boardwrap" ref={ref} data-testid={TID.singleBoard}>
      <div className="sr-board">
        <div className="sr-blk">
          <div className="sr-h">
            원매 <Counts table={table} />
          </div>
          <BigRoad
            history={table.history}
            columns={clampColumns(width, 2, cells.big, 12, 70, 30)}
            cell={cells.big}
            testId={TID.singleBigRoad}
          />
        </div>
        <div className="sr-three">
          {([1, 2, 3] as const).map((road) => (
            <div key={road} className="sr-blk">
              <div className="sr-h">{road}군</div>
              <DerivedRoadImage
                history={table.history}
                road={road}
                columns={clampColumns(width === null ? null : width / 3, 2, cells.derived, 8, 50, 20)}
                cell={cells.derived}
              />
            </div>
          ))}
        </div>
        <div className="sr-last">
          <div className="sr-blk">
            <div className="sr-h">6매</div>
            <BeadPlate history={table.history} columns={12} cell={cells.bead} />
          </div>
          <AskRows history={table.history} labels={{ B: "뱅커면", P: "플레이어면" }} />
          <BaccaratNextBet table={table} mini />
        </div>
      </div>
    </div>
  );
}
