import { type ReactNode, useEffect, useRef, useState } from "react";
import { formatAmount, formatDuration, formatSignedWon, formatTime } from "../../../domain/format";
import { realSplit } from "../../../domain/real";
import { ROAD_MODES, roadModeLabel } from "../../../domain/roads";
import { hasRules, ROOM_LABELS, SYSTEM_LABELS } from "../../../domain/strategy";
import { nextTargetFrom, trackerFrom } from "../../../state/live/derived";
import { tableShown } from "../../../state/live/scope";
import { useLive, useLiveController, useReal, useReview } from "../../../state/providers";
import { type DashboardUi, dashActions, useDashUi } from "../../../ui/dashboardUi";
import { InfoTip } from "../../../ui/InfoTip";
import { ModeBadge } from "../../../ui/ModeBadge";
import { TID } from "../../../ui/testIds";
import { VideoMenu } from "../../video/VideoMenu";
import { providerCountText } from "../grid/cardModel";
import { useVendorFeed, type VendorFeed } from "../vendorFeed";
import { useOperatorStop } from "./operatorStop";
import { realTotals } from "./realStats";
import { runStatus, STATUS_TEXTS, stopRequesting, targetMode } from "./runStatus";
import { Logo, WindowButtons } from "./windowButtons";

function useTick(ms: number, on: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!on) return;
    const timer = setInterval(() => setNow(Date.now()), ms);
    return () => clearInterval(timer);
  }, [ms, on]);
  return now;
}

function RunChip() {
  const run = useLive((state) => state.run);
  const runMode = useLive((state) => state.runMode);
  const mode = useLive((state) => state.mode);
  const stopConfirm = useLive((state) => state.stopConfirm);
  const startedAt = useLive((state) => state.runStartedAt);
  const strategy = useLive((state) => state.runStrategy ?? state.strategy);
  const feed = useLive((state) => state.connection);
  const cycleWaiting = useLive((state) => state.distribution.cycle !== null);
  const targets = useLive((state) => {
    const hiddenSet = new Set(state.hidden);
    const shown = state.tables.filter((table) => tableShown(table.id, table.name, hiddenSet, state.keywords));
    const filtered = state.hidden.length > 0 || state.keywords.length > 0;
    const kind = targetMode({
      tables: state.tables.length,
      shown: shown.map((table) => table.id),
      targets: state.targets,
      filtered,
    });
    return `${kind}:${shown.length}`;
  });
  const armed = useReal((state) => state.armed);
  const resuming = useReal((state) => state.resuming);
  const localHeld = useReview((state) => state.feed.localHold);
  const protection = useReview((state) => state.feed.status);
  const arming = useReal((state) => state.arming);
  const running = run === "running";
  const now = useTick(1_000, running || stopConfirm !== null);
  const real = runMode === "real";
  // The operator's stop ends the follows too, as the bottom bar's does.
  const { busy, stop } = useOperatorStop({ disarm: real, endFollows: true });
  const serverBlocks = protection?.enabled === true;
  // While real play is being armed the run is not one whose real play is off; one that waits to arm again is.
  const status = runStatus({
    running,
    real,
    armed: armed || arming,
    stopConfirm,
    feed,
    localHeld,
    protected: serverBlocks,
    now,
  });
  const shielded = (serverBlocks && protection?.mode === "settlement_only") || localHeld;
  if (!status.active) return null;
  const text = STATUS_TEXTS[status.primary];
  const requesting = stopRequesting(stopConfirm, now);
  const [targetKind, shownCount] = targets.split(":");
  return (
    <div
      className="hb-title-mode"
      data-testid={TID.titleMode}
      data-mode={real ? "real" : requesting ? "stopping" : "virtual"}
      data-engine={mode === "local" ? "local" : undefined}
      data-primary={status.primary}
      data-cycle={cycleWaiting ? "pending" : undefined}
      data-room={
        strategy.roomMode === "picture" || strategy.roomMode === "start" || strategy.roomMode === "distribution"
          ? strategy.roomMode
          : undefined
      }
      title={[text.action, ...status.others].filter(Boolean).join(" · ") || undefined}
    >
      {!running ? (
        <span className="hb-title-mode-primary" data-tone={text.tone}>
          {text.label}
        </span>
      ) : (
        <>
          <span className="hb-title-mode-dot" aria-hidden="true">
            ●
          </span>
          {status.primary !== "real_running" && status.primary !== "virtual_running" && (
            <span className="hb-title-mode-primary" data-tone={text.tone}>
              {text.label}
            </span>
          )}
          <span className="hb-title-mode-room" data-testid={TID.titleRoomBadge}>
            {ROOM_LABELS[strategy.roomMode]}
            {mode === "local" ? " · 이 PC 판단" : ""}
            {cycleWaiting ? " · 분배 확인 대기" : ""}
          </span>
          <span className="hb-title-mode-session" data-testid={TID.titleModeSession}>
            {real ? "실베팅" : "가상 실행중"} {formatDuration(startedAt ? now - startedAt : 0)}
          </span>
          {!real && <ModeBadge />}
          {targetKind === "none" && (
            <span className="hb-title-mode-targets" data-testid={TID.titleZeroTargets}>
              🎯 대상 0개 ·{" "}
              <button
                type="button"
                className="hb-title-mode-link"
                onClick={() => dashActions.openSettings(shownCount === "0" ? "tables" : "conditions")}
              >
                다시 고르기
              </button>
            </span>
          )}
          {real && (
            <span className="hb-title-mode-arm" data-testid={TID.titleModeArm} data-armed={armed ? "1" : undefined}>
              {armed ? "실베팅 켜짐" : resuming ? "실베팅 다시 켜는 중" : "실베팅 꺼짐"}
            </span>
          )}
          {shielded && (
            <span className="hb-title-mode-targets" data-testid={TID.titleModeShield}>
              🛡️ 새 주문 막는 중
            </span>
          )}
          <button
            type="button"
            className="hb-title-mode-stop"
            data-testid={TID.titleModeStop}
            disabled={busy || (requesting && !real)}
            aria-busy={busy ? "true" : undefined}
            onClick={() => void stop()}
          >
            {busy ? "중지 요청 중…" : "즉시 중지"}
          </button>
        </>
      )}
    </div>
  );
}

export function ViewMenu({ inTitle = false }: { inTitle?: boolean }) {
  const [open, setOpen] = useState(false);
  const [place, setPlace] = useState<{ top: number; right: number }>({ top: 0, right: 8 });
  const button = useRef<HTMLButtonElement>(null);
  const pop = useRef<HTMLDivElement>(null);
  const keyboard = useRef(false);
  const live = useLiveController();
  const ui = useDashUi((state) => state);
  const sortKey = useLive((state) => state.sortKey);
  const roadView = useLive((state) => state.roadView);
  const mixed = Object.keys(ui.cardRoads).length > 0;

  useEffect(() => {
    if (!open) return;
    const placeIt = () => {
      const rect = button.current?.getBoundingClientRect();
      const bar = document.querySelector(".hb-titlebar")?.getBoundingClientRect();
      if (!rect) return;
      setPlace({
        top: Math.max(rect.bottom, bar?.bottom ?? 0) + 6,
        right: Math.max(8, window.innerWidth - rect.right),
      });
    };
    placeIt();
    // Its first control is the first choice; the explanations' buttons beside the headings come after it.
    if (keyboard.current) pop.current?.querySelector<HTMLElement>(".hb-view-option")?.focus();
    const outside = (event: PointerEvent) => {
      if (!pop.current?.contains(event.target as Node) && !button.current?.contains(event.target as Node))
        setOpen(false);
    };
    const onEscape = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      setOpen(false);
      button.current?.focus();
    };
    window.addEventListener("pointerdown", outside);
    window.addEventListener("keydown", onEscape);
    window.addEventListener("resize", placeIt);
    return () => {
      window.removeEventListener("pointerdown", outside);
      window.removeEventListener("keydown", onEscape);
      window.removeEventListener("resize", placeIt);
    };
  }, [open]);

  const group = (title: string, tip: string | null, children: ReactNode) => (
    <fieldset className="hb-view-group">
      <legend className="hb-view-group-title">
        {title}
        {tip && <InfoTip label={`${title} 설명`}>{tip}</InfoTip>}
      </legend>
      <span className="hb-view-options">{children}</span>
    </fieldset>
  );
  const option = <K extends keyof DashboardUi>(key: K, value: DashboardUi[K], label: string, act: () => void) => (
    // biome-ignore lint/a11y/useSemanticElements: a button group read as one choice, as radios are, without native inputs
    <button
      key={String(value)}
      type="button"
      className="hb-view-option"
      role="radio"
      aria-checked={ui[key] === value}
      onClick={act}
    >
      {label}
    </button>
  );
  return (
    <>
      <button
        ref={button}
        type="button"
        className="hb-view-menu"
        data-in-title={inTitle ? "true" : undefined}
        data-testid={TID.viewMenu}
        aria-expanded={open}
        aria-haspopup="dialog"
        onKeyDown={(event) => {
          keyboard.current = event.key === "Enter" || event.key === " ";
        }}
        onPointerDown={() => {
          keyboard.current = false;
        }}
        onClick={() => setOpen((was) => !was)}
      >
        🖥 보기 ▾
      </button>
      {open && (
        <div
          ref={pop}
          className="hb-view-pop"
          role="dialog"
          aria-label="보기"
          data-testid={TID.viewMenuPanel}
          style={{ top: place.top, right: place.right }}
        >
          {group(
            "화면",
            "새 화면은 방 하나를 크게 보고, 고른 방에만 서식으로 겁니다. 돌아올 때는 새 화면 위 줄의 «기존 화면». 이 기기에만 저장됩니다.",
            <>
              {option("screen", "classic", "기존 화면", () => dashActions.setScreen("classic"))}
              {option("screen", "single", "새 화면", () => dashActions.setScreen("single"))}
            </>,
          )}
          {group(
            "테이블 정렬",
            null,
            (
              [
                ["name", "가나다 순"],
                ["step", "단계 순"],
                ["newest", "시작 순"],
              ] as const
            ).map(([key, label]) => (
              // biome-ignore lint/a11y/useSemanticElements: a button group read as one choice, as radios are, without native inputs
              <button
                key={key}
                type="button"
                className="hb-view-option"
                role="radio"
                aria-checked={sortKey === key}
                data-testid={`${TID.sortSelect}-${key}`}
                onClick={() => {
                  live.setSortKey(key);
                  dashActions.clearHighlight();
                }}
              >
                {label}
              </button>
            )),
          )}
          {group(
            `보기 전환${mixed ? " · 혼합" : ""}`,
            "B 는 원매, 3~6 은 결과를 그 줄 수로 다시 세운 로드맵입니다. 여기서 고르면 모든 카드가 바뀌고, 카드의 B 3 4 5 6 은 그 카드만 바꿉니다.",
            ROAD_MODES.map((road) => (
              // biome-ignore lint/a11y/useSemanticElements: a button group read as one choice, as radios are, without native inputs
              <button
                key={road}
                type="button"
                className="hb-view-option"
                role="radio"
                aria-checked={!mixed && roadView === road}
                data-testid={`${TID.roadSelect}-${road}`}
                onClick={() => {
                  live.setRoadView(road);
                  dashActions.clearCardRoads();
                }}
              >
                {roadModeLabel(road)}
              </button>
            )),
          )}
          {group(
            "카드 밀도",
            "밀집은 펠트와 로드맵을 얇은 결과 띠로 줄여 한 화면에 카드를 더 많이 봅니다. 이 기기에만 저장됩니다.",
            <>
              {option("density", "reference", "기본", () => dashActions.setDensity("reference"))}
              {option("density", "dense", "밀집", () => dashActions.setDensity("dense"))}
            </>,
          )}
        </div>
      )}
    </>
  );
}

function Tile({
  label,
  basis,
  children,
  sub,
  tip,
  testId,
  group,
  stale,
}: {
  label: string;
  /** A short mark of what the figure counts from, beside the label. */
  basis?: string;
  children: ReactNode;
  /** Small lines under the figure. */
  sub?: ReactNode;
  tip?: ReactNode;
  testId?: string;
  group?: string;
  /** An old balance reading: "1", or "2" once it is too old to be trusted. */
  stale?: "1" | "2";
}) {
  return (
    <div className="hb-tile" data-testid={testId} data-kind={group} data-stale={stale}>
      <span className="hb-tile-label">
        {label}
        {basis && <span className="hb-tile-basis">{basis}</span>}
      </span>
      <span className="hb-tile-value">{children}</span>
      {sub && <span className="hb-tile-sub">{sub}</span>}
      {tip}
    </div>
  );
}

const FOCUS_FRAMES = 30;

/** Opens the conditions tab and focuses its reset target, waiting up to 30 frames for the tab to draw it. */
function editResetTarget(): void {
  dashActions.openSettings("conditions");
  let frames = 0;
  const look = () => {
    const field = document.querySelector<HTMLInputElement>(`[data-testid="${TID.condField("resetTargetProfit")}"]`);
    if (field) field.focus();
    else if (++frames < FOCUS_FRAMES) requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
}

const SOURCE_NAMES: Readonly<Record<string, string>> = { socket: "업체 연결", http: "HTTP", dom: "화면(DOM)" };
/** Currencies in the operator's words; any other shows its code. */
const CURRENCY_NAMES: Readonly<Record<string, string>> = { KRW: "원" };

const currencyName = (code: string): string => CURRENCY_NAMES[code] ?? code;

function balanceTip(
  balance: { amount: number; at: number } | null,
  facts: VendorFeed["balance"],
  startReal: number | null,
  age: { level: string; text: string } | null,
): string[] {
  if (!balance) return ["업체 브리지가 읽어 준 값(읽기 전용). 브리지 미연결·미리보기에서는 —"];
  const source = SOURCE_NAMES[facts?.source ?? ""] ?? "브리지";
  const jump = facts?.jump ? " · ⚠️ 표시 불연속(베팅과 무관) — 손익·잔액 하한 계산에서 제외한 값입니다" : "";
  const late = age && age.level !== "fresh" ? ` · ⏳ ${age.text} 판독` : "";
  const lines = [
    `브리지 읽기 전용 · 출처 ${source} · ${currencyName(facts?.currency ?? "KRW")} · ${formatTime(balance.at)} 기준${jump}${late}`,
    `업체 창에서 ${formatTime(balance.at)} 읽음`,
  ];
  if (startReal !== null) lines.push(`실베팅 시작 대비 ${formatSignedWon(balance.amount - startReal)}`);
  // One line each: none of them ends in a full stop, at which the tip would part them by itself.
  return lines;
}

/** Each real run's settled profit by its run id, for the profit since the page started. */
const profitByRun = new Map<string, number>();

function useRealSinceStart(sessionId: string | null, runSettled: number): number {
  if (sessionId) profitByRun.set(sessionId, runSettled);
  let total = 0;
  for (const profit of profitByRun.values()) total += profit;
  return total;
}

/**
 * The run's real money as the real banner splits it: the settled profit, what the vendor took and is still open,
 * and what went out without a confirmation. The real profit itself counts the open and unconfirmed money as lost.
 */
function useRealMoney(): ReturnType<typeof realSplit> {
  const orders = useReal((state) => state.orders);
  const profit = useReal((state) => state.realProfit);
  const unconfirmed = useReal((state) => state.unconfirmedTotal);
  const wins = useReal((state) => state.wins);
  const server = useReal((state) => state.serverFigures);
  // Only the round each table is in matters here, not every change of a table.
  const rounds = useLive((state) =>
    state.tables.map((table) => `${table.id}\u0000${table.roundId ?? ""}`).join("\u0001"),
  );
  const roundOf = new Map(rounds.split("\u0001").map((row) => row.split("\u0000") as [string, string]));
  return realSplit(orders, profit, unconfirmed, {
    currentRound: (tableId) => roundOf.get(tableId) || null,
    wins,
    server,
  });
}

/** The first balance read in real mode, kept until the run and its summary are over. */
function useRealStartBalance(real: boolean, summaryShown: boolean, balance: number | null): number | null {
  const [start, setStart] = useState<number | null>(null);
  useEffect(() => {
    if (real && start === null && balance !== null) setStart(balance);
    else if (!real && !summaryShown && start !== null) setStart(null);
  }, [real, summaryShown, balance, start]);
  return start;
}

function TopStats({ narrow }: { narrow: boolean }) {
  const tables = useLive((state) => state.tables);
  const hidden = useLive((state) => state.hidden);
  const keywords = useLive((state) => state.keywords);
  const ledger = useLive((state) => state.ledger);
  const run = useLive((state) => state.run);
  const runMode = useLive((state) => state.runMode);
  const summary = useLive((state) => state.runSummary);
  const strategy = useLive((state) => state.strategy);
  const feed = useLive((state) => state.connection);
  const settingsOpen = useDashUi((state) => state.settingsOpen);
  const startBalance = useDashUi((state) => state.startBalance);
  const now = useTick(15_000, true);
  const running = run === "running";
  const hiddenSet = new Set(hidden);
  const shown = tables.filter((table) => tableShown(table.id, table.name, hiddenSet, keywords));
  const filtered = tables.length - shown.length;
  const countText = providerCountText(tables, now);
  // As one text, so that the tiles redraw only when the watched table or its step changes.
  const trackedKey = useLive((state) => {
    const tracker = trackerFrom(state);
    return tracker ? [tracker.tableId, tracker.step, tracker.name, tracker.system].join("\n") : "";
  });
  const [trackedId = "", trackedStep = "1", trackedName = "", trackedSystem = ""] = trackedKey.split("\n");
  const tracked = trackedKey
    ? {
        tableId: trackedId,
        step: Number(trackedStep),
        name: trackedName,
        system: SYSTEM_LABELS[trackedSystem as keyof typeof SYSTEM_LABELS] ?? "",
      }
    : null;
  const nextTarget = useLive(nextTargetFrom);
  const ladderLength = Math.max(1, strategy.ladder.length);
  const trackerAlert = tracked !== null && tracked.step >= Math.max(3, Math.ceil(ladderLength / 2));
  const noPatterns = !hasRules(strategy);
  const balanceValue = running ? ledger.balance : startBalance || ledger.startBalance;
  const profitSign = ledger.profit > 0 ? "pos" : ledger.profit < 0 ? "neg" : "zero";
  const real = running && runMode === "real";
  const realOrders = useReal((state) => state.orders);
  const realProfit = useReal((state) => state.realProfit);
  const sentTotal = useReal((state) => state.sessionTotal);
  const unconfirmedCount = useReal((state) => state.unconfirmedCount);
  const unconfirmedTotal = useReal((state) => state.unconfirmedTotal);
  const armed = useReal((state) => state.armed);
  const realSession = useReal((state) => state.sessionId);
  const money = useRealMoney();
  const sinceStart = useRealSinceStart(realSession, money.settled);
  const realBalance = useLive((state) => state.realBalance);
  const balanceFacts = useVendorFeed((state) => state.balance);
  const afterReal = !running && summary?.mode === "real";
  const afterVirtual = !running && summary?.mode === "virtual";
  const totals = realTotals(realOrders);
  const startReal = useRealStartBalance(real, summary !== null, realBalance?.amount ?? null);
  const screenPending = useReal((state) => state.screenPending);
  const balanceAgeNow = useReal((state) => state.balanceAge);
  const showProgress = running || real || ledger.pending > 0 || ledger.totalStaked > 0;
  const showRealBalance = realBalance !== null || real || afterReal || armed;
  const signOf = (amount: number) => (amount > 0 ? "pos" : amount < 0 ? "neg" : "zero");
  return (
    <div className="hb-topstats" data-testid={TID.topStats} data-filtered={filtered}>
      <div className="hb-topstats-head">
        <h1 className="hb-topstats-title" data-testid={TID.topTitle}>
          📊 멀티 베팅 대시보드
        </h1>
        <span className="hb-topstats-line" data-testid={TID.topTableCount}>
          총 연결 테이블 <b className="hb-tc-count">{tables.length}</b>개
          {feed !== "connected" && feed !== null && " · 연결 끊김(마지막 값)"}
          {countText && (
            <span data-testid={TID.topTableStale}>
              {" · 지금 "}
              {countText}
            </span>
          )}
          {filtered > 0 && (
            <span data-testid={TID.topTableShown}>
              {" · 표시 "}
              {shown.length}개 · 숨김 <b className="hb-tc-warn">{filtered}</b>개
            </span>
          )}
          {(filtered > 0 || countText) && (
            <InfoTip label="표시 테이블 수 설명">
              {filtered > 0
                ? "받은 테이블 수와 지금 그리드에 보이는 수입니다. 차이는 테이블 설정 탭의 숨김·제외 키워드 때문입니다."
                : "총 연결 테이블은 켠 뒤 소식이 온 방을 모두 더한 수입니다. «지금» 은 3분 안에 소식이 온 방입니다 — 사이트마다 내주는 방이 다르고, 에볼루션은 업체 화면 목록에 보이는 방을 읽습니다."}
            </InfoTip>
          )}
        </span>
      </div>
      {showProgress && (
        <div className="hb-topstats-group" data-group="progress" data-run-tiles="1">
          {real ? (
            <>
              <Tile label="진행 중 실주문" testId={TID.realPendingStat}>
                <span className="hb-num" data-kind="pending">
                  {totals.openCount}건 · {formatAmount(totals.openAmount)}
                </span>
                원
              </Tile>
              <Tile
                label="총 실주문"
                testId={TID.realTotalStat}
                group="real"
                sub={
                  (sentTotal !== totals.total || unconfirmedCount > 0) && (
                    <>
                      {sentTotal !== totals.total && (
                        <span data-testid={TID.realOrderMix}>전송 {formatAmount(sentTotal)}원 </span>
                      )}
                      {unconfirmedCount > 0 && (
                        <span data-testid={TID.realUnconfirmed}>
                          확인 안 됨 {unconfirmedCount}건 · {formatAmount(unconfirmedTotal)}원
                        </span>
                      )}
                    </>
                  )
                }
                tip={
                  <InfoTip label="총 실주문 설명">
                    {[
                      "업체가 접수한 판돈 + 확인 안 된 판돈 + 결과를 기다리는 전송분입니다. 이번 실행 누적이라 뒤로 줄어들지 않습니다.",
                      "전송 = 업체로 보낸 금액의 합계(실베팅 띠 ⓘ 의 «사용» 과 같은 값). 업체가 거절한 몫이 들어 있어 판돈과 다를 때만 적습니다.",
                      "확인 안 됨 = 「업체 응답 없음」 상태의 주문. 나갔지만 업체 확인이 오지 않아 쓴 돈으로 셉니다. 업체 화면에서 잔액을 직접 확인하세요.",
                    ].join("\n")}
                  </InfoTip>
                }
              >
                <span className="hb-num">{formatAmount(totals.total)}</span>원
              </Tile>
            </>
          ) : (
            <>
              <Tile label="진행중인 베팅" testId={TID.pending}>
                <span className="hb-num" data-kind="pending">
                  {formatAmount(ledger.pending)}
                </span>
                원
              </Tile>
              <Tile label="총 베팅" testId={TID.totalBet}>
                <span className="hb-num">{formatAmount(ledger.totalStaked)}</span>원
              </Tile>
            </>
          )}
        </div>
      )}
      <div className="hb-topstats-group" data-group="money">
        {showRealBalance && (
          <Tile
            label="실제 보유잔액"
            testId={TID.realBalance}
            group="real"
            stale={
              balanceAgeNow?.level === "degraded"
                ? "2"
                : balanceAgeNow && balanceAgeNow.level !== "fresh"
                  ? "1"
                  : undefined
            }
            sub={
              screenPending.count > 0 && (
                <span data-testid={TID.realScreenPending}>
                  화면에 안 빠진 진 판 {screenPending.count}건 −{formatAmount(screenPending.amount)}
                  <InfoTip label="화면에 안 빠진 진 판 설명">
                    {[
                      "업체 화면은 프로그램이 건 판이 지면 그 돈을 바로 빼지 않고, 다음에 맞힌 판 때 같이 뺄 때가 있습니다. 돈은 맞게 계산됩니다.",
                      `그래서 지금 화면 잔액이 ${formatAmount(screenPending.amount)}원 많게 보입니다. 실제 잔액은 약 ${formatAmount((realBalance?.amount ?? 0) - screenPending.amount)}원입니다.`,
                    ].join("\n")}
                  </InfoTip>
                </span>
              )
            }
            tip={
              <InfoTip label="실제 보유잔액 설명">
                {balanceTip(realBalance, balanceFacts, startReal, balanceAgeNow).map((line) => (
                  <p key={line}>{line}</p>
                ))}
              </InfoTip>
            }
          >
            {balanceFacts?.jump && <span title="표시 불연속">⚠️</span>}
            {balanceAgeNow && balanceAgeNow.level !== "fresh" && (
              <span
                className="hb-tile-badge"
                data-level={balanceAgeNow.level}
                role="img"
                aria-label={`갱신 지연 · ${balanceAgeNow.text}`}
                title={`갱신 지연 · ${balanceAgeNow.text}`}
              >
                ⏳
              </span>
            )}
            <span className="hb-num">{realBalance ? formatAmount(realBalance.amount) : "—"}</span>원
          </Tile>
        )}
        {real ? (
          <Tile
            label="실베팅 손익"
            basis="켠 뒤"
            testId={TID.realProfitStat}
            sub={
              (money.open > 0 || money.unconfirmed > 0) && (
                <span data-testid={TID.realOpen}>
                  열린 판돈 {formatAmount(money.open)}원 · 확인 안 됨 {formatAmount(money.unconfirmed)}원
                </span>
              )
            }
            tip={
              <InfoTip label="실베팅 손익 설명">
                {[
                  `앱을 켠 뒤부터 셉니다 — 다시 켜면 0부터.${
                    sinceStart !== money.settled ? ` 이번 실행 전체는 ${formatSignedWon(money.settled)}입니다.` : ""
                  }`,
                  "결과가 확정된 실베팅 손익입니다. 아직 테이블 위에 있는 돈과 확인 안 된 돈은 들어 있지 않습니다.",
                  "열린 판돈 = 업체가 접수했고 아직 결과가 안 온 돈. 확인 안 됨 = 나갔지만 업체 확인이 오지 않은 돈.",
                  `손실 상한은 정산 손익에 이 둘을 더해 잽니다(지금 ${formatSignedWon(realProfit)}).`,
                ].join("\n")}
              </InfoTip>
            }
          >
            <span className="hb-num" data-sign={signOf(sinceStart)}>
              {formatSignedWon(sinceStart)}
            </span>
          </Tile>
        ) : (
          <Tile
            label={afterVirtual ? "가상 시작 잔액" : "가상 잔액"}
            testId={TID.virtualBalance}
            tip={
              <InfoTip label={afterVirtual ? "가상 시작 잔액 설명" : "가상 잔액 설명"}>
                {afterVirtual
                  ? `다음 가상 실행의 시작 잔액입니다. 지난 실행 종료 잔액 ${formatAmount(ledger.balance)}원은 요약 카드·기록 탭이 기준입니다.`
                  : "정지 중에만 고칠 수 있습니다. 숫자만 입력하면 바로 반영됩니다."}
              </InfoTip>
            }
          >
            {running && <span aria-hidden="true">🔒</span>}
            <input
              className="hb-balance-input hb-num"
              data-testid={TID.virtualBalanceInput}
              inputMode="numeric"
              aria-label="가상 시작 잔액"
              disabled={running}
              value={formatAmount(balanceValue)}
              onChange={(event) => dashActions.setStartBalance(Number(event.target.value.replace(/\D/g, "")) || 0)}
            />
            원
          </Tile>
        )}
        {!real &&
          (afterReal ? (
            <Tile
              label="지난 실베팅 손익"
              testId={TID.profit}
              tip={
                <InfoTip label="지난 실베팅 손익 설명">
                  방금 끝난 실베팅의 정산 손익입니다(업체 확인 기준). 가상 손익이 아닙니다. 다음 실행을 시작하면 이 칸은
                  원래대로 돌아갑니다.
                </InfoTip>
              }
            >
              <span className="hb-num" data-sign={signOf(money.settled)}>
                {formatSignedWon(money.settled)}
              </span>
            </Tile>
          ) : (
            <Tile label="실시간 손익" testId={TID.profit}>
              <span className="hb-num" data-sign={profitSign}>
                {formatSignedWon(ledger.profit)}
              </span>
            </Tile>
          ))}
      </div>
      <div className="hb-topstats-group" data-group="progress">
        <Tile
          label="단계 초기화 기준"
          testId={TID.nextTarget}
          tip={
            <InfoTip label="단계 초기화 기준 설명">
              {real ? "실베팅 수익 기준 다음 목표입니다." : "최고 손익 기준 다음 목표입니다."} 손익이 이 금액에 닿으면
              모든 테이블과 AI 따라가기가 1단계로 돌아갑니다.
              {real ? "" : " 손익이 내려가도 목표는 내려가지 않습니다(0 이면 미설정)."}{" "}
              <button type="button" className="hb-tip-action" onClick={editResetTarget}>
                금액 바꾸기
              </button>
            </InfoTip>
          }
        >
          <span className="hb-num" data-kind="target" data-empty={nextTarget === null ? "true" : undefined}>
            {nextTarget === null ? "미설정" : `${formatAmount(nextTarget)}원`}
          </span>
        </Tile>
        <div
          className="hb-tile hb-tracker"
          data-testid={narrow ? TID.trackerCompact : TID.tracker}
          data-alert={trackerAlert ? "true" : undefined}
          data-compact={narrow ? "true" : undefined}
        >
          {/* The narrow layout's tile has the width of its heading alone: the system goes to its tooltip there. */}
          <span
            className="hb-tile-label"
            title={narrow && tracked?.system ? `최고 단계 추적 (${tracked.system})` : undefined}
          >
            최고 단계 추적{!narrow && tracked?.system ? ` (${tracked.system})` : ""}
          </span>
          <span className="hb-tile-value">
            {/* The tile keeps its width: a long table name gives way, the step never does. */}
            <span
              className="hb-tracker-text"
              title={tracked && !narrow ? `${tracked.name} | ${tracked.step}단계` : undefined}
            >
              {tracked && !narrow && <span className="hb-tracker-name">{tracked.name}</span>}
              {tracked ? `${narrow ? "" : " | "}${tracked.step}단계` : "–"}
            </span>
            <button
              type="button"
              className="hb-tracker-go"
              data-testid={TID.trackerGo}
              disabled={!tracked}
              aria-label={tracked ? `${tracked?.name} 카드로 이동` : "이동할 테이블 없음"}
              onClick={() =>
                tracked && window.dispatchEvent(new CustomEvent("scroll_to_table", { detail: tracked.tableId }))
              }
            >
              🎯 이동
            </button>
          </span>
        </div>
      </div>
      <div className="hb-topstats-group" data-group="control">
        {!narrow && <VideoMenu />}
        {!narrow && <ViewMenu />}
        <button
          type="button"
          className="hb-tile-gear"
          data-testid={TID.settingsGear}
          aria-pressed={settingsOpen}
          aria-label={noPatterns ? "설정 (서식 미설정)" : "설정"}
          data-attention={noPatterns ? "true" : undefined}
          onClick={() => dashActions.toggleSettings()}
        >
          ⚙️ 설정
        </button>
      </div>
    </div>
  );
}

/**
 * The top strip of the window: logo, run chip, statistics, view controls and the window buttons. In the narrow
 * layout the statistics are merged into the strip, with the view controls beside them; a wide window gives the
 * statistics a row of their own under the strip, holding the view controls.
 */
export function TitleBar({ narrow }: { narrow: boolean }) {
  return (
    <>
      <header className="hb-titlebar" data-testid={TID.titleBar} data-drag-region>
        <Logo />
        <RunChip />
        {narrow && <TopStats narrow />}
        {narrow && (
          <span className="hb-title-view" title="보기 제어" data-testid={TID.titleViewControls}>
            <VideoMenu inTitle />
            <ViewMenu inTitle />
          </span>
        )}
        <WindowButtons />
      </header>
      {!narrow && <TopStats narrow={false} />}
    </>
  );
}
