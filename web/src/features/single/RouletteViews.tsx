import type { TableState } from "../../domain/feed";
import {
  AXIS_QUESTIONS,
  AXIS_SIDES,
  amountAt,
  colourStreak,
  mapNumbers,
  POLICY_LABELS,
  PROGRESSION_LABELS,
  progressionLadder,
  type RouletteBet,
} from "../../domain/roulette";
import { isSiblingEdition } from "../../state/edition";
import type { RouletteTableView } from "../../state/live/liveState";
import { useLive, useLiveController } from "../../state/providers";
import { useRouletteSettings } from "../../state/rouletteSettings";
import { dashActions } from "../../ui/dashboardUi";
import { TID } from "../../ui/testIds";
import { BigRoad, clampColumns, DerivedRoadImage, NumberPlate, useWidth } from "./Roads";
import { AskRows, RoomVideo } from "./RoomPieces";
import { useNow, useWindowHeight } from "./roomHooks";
import {
  betExplanation,
  clockText,
  coinTier,
  decisionTargets,
  flowRoadCell,
  heightBand,
  restReason,
} from "./roulette/display";
import {
  AxisTabs,
  Felt,
  FrequencyGraph,
  LiveBar,
  NumberChip,
  NumberStrip,
  PolicyPanel,
  RouletteStatsBlock,
  Wheel,
} from "./roulette/RouletteParts";

/** The flow road draws the player side, black on the colour axis, as black marks. */
const PLAYER_BLACK = "#050505";

const NO_VIEW: RouletteTableView = { decision: null, step: 1, onWinLine: false, straightClimbed: false };

function useRouletteRoom(table: TableState) {
  const view = useLive((state) => state.roulette[table.id] ?? NO_VIEW);
  const running = useLive((state) => state.run === "running");
  const pending = useLive((state) =>
    state.bets.find((bet) => bet.tableId === table.id && bet.outcome === "pending" && "roulette" in bet),
  );
  const lastWin = useLive((state) => {
    const settled = state.bets.filter((bet) => bet.tableId === table.id && bet.outcome !== "pending");
    const last = settled.at(-1);
    return last && last.outcome === "won" && last.roundId === table.roundId ? last.profit : null;
  });
  const connection = useLive((state) => state.connection);
  return { view, running, pending, lastWin, linkDown: connection === "disconnected" };
}

export function RouletteNextBet({ table, mini = false }: { table: TableState; mini?: boolean }) {
  const { view, running, pending, linkDown } = useRouletteRoom(table);
  const settings = useRouletteSettings((each) => each);
  const ladder = useLive((state) => (state.runStrategy ?? state.strategy).ladder);
  // Outside a run nothing is bet next: the last decision stays only in the policy panel.
  const decision = running ? view.decision : null;
  const steps = progressionLadder(settings.progression, ladder).length;
  const word = decision?.bet ? decision.badge : running ? "쉬기" : "대기";
  const targets = decisionTargets(decision);
  const recent = table.rouletteNumbers.slice(-100);
  const seen = recent.filter((n) => targets.includes(n)).length;
  return (
    <section className={mini ? "sr-mini" : "sr-card"} data-testid={mini ? TID.singleMiniNext : TID.singleNextCard}>
      <div className="sr-labelrow">
        <span className="sr-label">다음 베팅</span>
        <span className="sr-src">{pending ? "정책" : POLICY_LABELS[settings.policy]}</span>
        <span className="sr-chip-step">{view.step}단</span>
      </div>
      <div
        className="sr-pick"
        data-tone={decision?.bet ? (decision.side === "P" && settings.axis === "color" ? "k" : "b") : "rest"}
        data-long={word.length > 2 ? "on" : undefined}
        data-testid={TID.singlePick}
      >
        {word}
      </div>
      {decision?.bet && <div className="sr-amt">{decision.total.toLocaleString("ko-KR")}원</div>}
      {!mini && (
        <div className="sr-rou-bet-stage" data-active={decision?.bet ? "on" : undefined}>
          {targets.slice(0, 6).map((n) => (
            <NumberChip key={n} n={n} small />
          ))}
          {decision?.bet && (
            <span
              key={`${table.roundId}-${decision.unit}`}
              className="sr-tolvek-chip"
              data-tier={coinTier(decision.unit)}
            >
              {decision.unit.toLocaleString("ko-KR")}
            </span>
          )}
        </div>
      )}
      <div className="sr-step">
        <mark>{view.step}단계</mark>
        {steps > 1 && <span className="sr-step-max"> / {steps}단계</span>}
      </div>
      {!mini && (
        <>
          <p className="sr-explain" data-testid={TID.singleRouletteExplain}>
            {betExplanation(decision)}
          </p>
          {isSiblingEdition() && targets.length > 0 && (
            <p className="sr-muted">
              최근 {recent.length}판 {seen}번 나옴
            </p>
          )}
          {running && !decision?.bet && <p className="sr-note">{restReason(decision, linkDown)}</p>}
          <div className="sr-ev">
            <div className="sr-ev-why">
              {POLICY_LABELS[settings.policy]} · {targets.length > 0 ? `${targets.length}곳` : "대기 중"}
            </div>
            {targets.length > 0 && targets.length <= 18 ? (
              <div className="sr-ev-marks">
                {targets.slice(0, 12).map((n) => (
                  <NumberChip key={n} n={n} small />
                ))}
                {targets.length > 12 && <span>외 {targets.length - 12}개</span>}
              </div>
            ) : (
              <div className="sr-ev-text">{decision?.status || "조건에 맞는 번호를 기다리는 중입니다"}</div>
            )}
          </div>
        </>
      )}
    </section>
  );
}

export function RouletteFlow({ table, video }: { table: TableState; video: boolean }) {
  const { view, lastWin } = useRouletteRoom(table);
  const axis = useRouletteSettings((settings) => settings.axis);
  const band = heightBand(useWindowHeight());
  const [ref, width] = useWidth<HTMLElement>();
  const cell = flowRoadCell(band, video);
  const mapped = mapNumbers(table.rouletteNumbers.slice(-100), axis);
  const streak = colourStreak(table.rouletteNumbers, axis);
  const spinning = table.phase === "closed" || table.phase === "dealing";
  const sibling = isSiblingEdition();
  const pendingPolicy = useLive((state) => {
    const bet = state.bets.find((each) => each.tableId === table.id && each.outcome === "pending");
    return bet && "roulette" in bet ? (bet as RouletteBet).roulette.policy : null;
  });
  return (
    <section className="sr-card sr-flow" ref={ref} data-testid={TID.singleFlowCard}>
      <div className="sr-labelrow">
        <span className="sr-label">{video ? "영상" : "최근 번호"}</span>
        {streak && (
          <span className="sr-streak" data-testid={TID.singleStreak}>
            {streak}
          </span>
        )}
      </div>
      {(!sibling || video) && <LiveBar table={table} profit={lastWin} />}
      {video ? (
        <>
          <RoomVideo table={table} />
          <NumberStrip numbers={table.rouletteNumbers} count={8} won={lastWin !== null} />
        </>
      ) : (
        <div className="sr-rou-top">
          <Wheel numbers={table.rouletteNumbers} targets={decisionTargets(view.decision)} spinning={spinning} />
          <NumberStrip numbers={table.rouletteNumbers} count={12} won={lastWin !== null} />
        </div>
      )}
      {!video && (
        <Felt
          numbers={table.rouletteNumbers}
          targets={decisionTargets(view.decision)}
          unit={view.decision?.unit ?? 0}
        />
      )}
      <div className="sr-labelrow">
        <span className="sr-label">흐름</span>
        <AxisTabs />
      </div>
      <BigRoad
        history={mapped}
        columns={clampColumns(width, 50, cell, 14, 48, 30)}
        cell={cell}
        testId={TID.singleBigRoad}
        variant="dark"
        playerColour={PLAYER_BLACK}
      />
      {!video && (
        <PolicyPanel
          decision={view.decision}
          pendingPolicy={pendingPolicy}
          numbers={table.rouletteNumbers}
          vendor={table.rouletteStats}
        />
      )}
    </section>
  );
}

const CHIP_TONES = ["red", "blue", "green", "purple", "gold"] as const;

export function RouletteMoney({ table }: { table: TableState }) {
  const live = useLiveController();
  const { view } = useRouletteRoom(table);
  const settings = useRouletteSettings((each) => each);
  const ledger = useLive((state) => state.ledger);
  const running = useLive((state) => state.run === "running");
  const ladder = useLive((state) => (state.runStrategy ?? state.strategy).ladder);
  const steps = progressionLadder(settings.progression, ladder);
  const spots = view.decision?.spots ?? 1;
  return (
    <section className="sr-card" data-testid={TID.singleMoneyCard}>
      <span className="sr-label">내 돈</span>
      <div className="sr-money">
        <span>가상 잔액</span>
        <strong className="sr-balance" data-testid={TID.singleBalance}>
          {ledger.balance.toLocaleString("ko-KR")}원
        </strong>
        {running && ledger.profit > 0 && (
          <span className="sr-gain">가상 수익 +{ledger.profit.toLocaleString("ko-KR")}원</span>
        )}
      </div>
      <div className="sr-labelrow">
        <span className="sr-label">금액 단계 · {PROGRESSION_LABELS[settings.progression]}</span>
        <button
          type="button"
          className="sr-step-reset"
          disabled={view.step <= 1 && !view.straightClimbed}
          data-testid={TID.singleStepReset}
          onClick={() => live.resetRouletteStep(table.id)}
        >
          1단계로
        </button>
      </div>
      <ol className="sr-ladder">
        {steps.map((_, index) => {
          const step = index + 1;
          const on = step === view.step;
          const total = amountAt(settings.progression, ladder, step, on && view.onWinLine);
          return (
            <li key={step} data-on={on ? "on" : undefined}>
              <i className="sr-lchip" data-tier={CHIP_TONES[index % CHIP_TONES.length]} />
              <span>{step}단계</span>
              <b>{total.toLocaleString("ko-KR")}원</b>
              {on && spots > 1 && view.decision && (
                <small>
                  {view.decision.unit.toLocaleString("ko-KR")}×{spots}곳
                </small>
              )}
              {on && spots <= 1 && view.onWinLine && <small>승리라인</small>}
            </li>
          );
        })}
      </ol>
    </section>
  );
}

export function RouletteBoard({ table }: { table: TableState }) {
  const axis = useRouletteSettings((settings) => settings.axis);
  const [ref, width] = useWidth<HTMLDivElement>();
  const band = heightBand(useWindowHeight());
  const cells =
    band === "780"
      ? { big: 20, derived: 11, plate: 20 }
      : band === "860"
        ? { big: 22, derived: 12, plate: 22 }
        : { big: 27, derived: 15, plate: 27 };
  const mapped = mapNumbers(table.rouletteNumbers.slice(-100), axis);
  // The roulette edition sets the board as a desk: tighter, with the last numbers in three even columns.
  const desk = isSiblingEdition() ? "on" : undefined;
  return (
    <div className="sr-boardwrap" ref={ref} data-testid={TID.singleBoard}>
      <div className="sr-board" data-desk={desk}>
        <div className="sr-blk">
          <div className="sr-h">
            최근 번호 <b>60판</b>
          </div>
          <NumberPlate numbers={table.rouletteNumbers} columns={10} cell={cells.plate} testId={TID.singleNumberPlate} />
        </div>
        <div className="sr-blk">
          <div className="sr-h">
            흐름판 <AxisTabs />
          </div>
          <BigRoad
            history={mapped}
            columns={clampColumns(width, 2, cells.big, 12, 34, 30)}
            cell={cells.big}
            testId={TID.singleBigRoad}
            variant="dark"
          />
          <div className="sr-three">
            {([1, 2, 3] as const).map((road) => (
              <DerivedRoadImage
                key={road}
                history={mapped}
                road={road}
                columns={clampColumns(width === null ? null : width / 3, 2, cells.derived, 8, 50, 20)}
                cell={cells.derived}
                variant="dark"
              />
            ))}
          </div>
        </div>
        <div className="sr-last" data-desk={desk}>
          <RouletteStatsBlock numbers={table.rouletteNumbers} />
          <AskRows
            history={mapped}
            labels={{ B: AXIS_QUESTIONS[axis].B, P: AXIS_QUESTIONS[axis].P }}
            sides={`${AXIS_SIDES[axis].B} · ${AXIS_SIDES[axis].P}`}
          />
          <RouletteNextBet table={table} mini />
        </div>
        <div className="sr-blk">
          <FrequencyGraph numbers={table.rouletteNumbers} vendor={table.rouletteStats} />
        </div>
      </div>
    </div>
  );
}

/** The roulette edition's round status in the bar. */
export function RouletteStatusPill({ table }: { table: TableState }) {
  const vendor = useLive((state) => state.vendorState);
  const connection = useLive((state) => state.connection);
  const running = useLive((state) => state.run === "running");
  const { lastWin } = useRouletteRoom(table);
  const now = useNow(500);
  if (vendor !== "open") {
    return (
      <div className="sr-rstatus">
        <span className="sr-rstatus-pill" data-tone="warn">
          {vendor === "opening" ? "업체 창 여는 중" : "업체 창 닫힘"}
        </span>
        <button type="button" className="sr-rstatus-act" onClick={() => dashActions.openSettings("connect")}>
          업체 창 열기
        </button>
      </div>
    );
  }
  if (connection === "disconnected" && now - table.lastEventAt >= 20_000) {
    return (
      <div className="sr-rstatus">
        <span className="sr-rstatus-pill" data-tone="warn">
          게임 연결 끊김
        </span>
        <button type="button" className="sr-rstatus-act" onClick={() => dashActions.openSettings("connect")}>
          업체 창 보기
        </button>
      </div>
    );
  }
  const open = table.phase === "betting";
  const seconds = open && table.betsCloseAt !== null ? Math.max(0, Math.ceil((table.betsCloseAt - now) / 1_000)) : null;
  return (
    <div className="sr-rstatus" data-testid={TID.singleRouletteStatusPill}>
      <span className="sr-rstatus-pill" data-tone={open ? "open" : "result"}>
        <i aria-hidden="true" />
        {open ? "베팅" : "결과"}
      </span>
      <span className="sr-rstatus-clock">{seconds !== null ? `${seconds}초` : clockText(table)}</span>
      {lastWin ? (
        <span className="sr-rstatus-win">적중 +{lastWin.toLocaleString("ko-KR")}</span>
      ) : (
        <span className="sr-rstatus-run" data-on={running ? "on" : undefined}>
          {running ? "실행 중" : "멈춤"}
        </span>
      )}
      {!running && <span className="sr-rstatus-act">아래 시작</span>}
    </div>
  );
}
