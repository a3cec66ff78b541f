import { type MouseEvent, useCallback, useEffect, useRef, useState } from "react";
import { formatDateTime, formatHourMinute } from "../../domain/format";
import { SESSION_STOP_LABELS } from "../../domain/run/stopReasons";
import { type StrategyPattern, setPatterns } from "../../domain/strategy";
import { isSiblingEdition as isSibling } from "../../state/edition";
import { useLive, useLiveController, useSessionController } from "../../state/providers";
import { SESSION_STATES } from "../../state/sessionTexts";
import { readChoice, writeText } from "../../state/storage";
import { EmptyState, Notice, profitTone, Segmented } from "../../ui/consoleParts";
import { useSessionsRoute } from "../../ui/consoleRoutes";
import { useDashUi } from "../../ui/dashboardUi";
import { InfoTip } from "../../ui/InfoTip";
import { TID } from "../../ui/testIds";
import { RecoveryBanner } from "../settings/connect/RecoveryBanner";
import { lockOpens } from "../settings/patterns/lock";
import { PanelModal, Pills } from "../settings/widgets/settingsWidgets";
import {
  appendPage,
  type BetRange,
  type BetRow,
  copyShare,
  HISTORY_KEYS,
  type HistoryView,
  type LinePattern,
  listUnsupported,
  lockedHolders,
  mergeFresh,
  nextPageNumber,
  OUTCOME_LABELS,
  originText,
  ownCounts,
  patternsInUse,
  RANGE_LABELS,
  RANGE_NAMES,
  RANGES,
  type ReportLine,
  RUN_STATE_LABELS,
  type RunItem,
  rateSteps,
  refusedLabel,
  reportLinePattern,
  runFigureTone,
  runItemOf,
  SIDE_LABELS,
  screenTip,
  signedAmount,
  stepRateText,
  VIEW_LABELS,
  VIEWS,
  viewUnsupported,
  withoutSequence,
} from "./historyModel";
import { LegacyDetail } from "./LegacyDetail";
import { legacyRunOf, stopReasonText } from "./legacyModel";
import "./history.css";

type Kind = "virtual" | "real";
const KINDS: readonly Kind[] = ["virtual", "real"];
const BET_REFRESH_MS = 10_000;
const MOVED_NOTE_MS = 6_000;

/** A run id of a link; one that does not decode names the list. */
const decoded = (text: string): string | null => {
  try {
    return decodeURIComponent(text);
  } catch {
    return null;
  }
};

const messageOf = (failure: unknown, fallback: string): string =>
  failure instanceof Error && failure.message !== "" ? failure.message : fallback;

/** The "📚 기록" tab: what the server recorded of runs and bets, and the seven-day report. */
export function HistoryTab() {
  const [view, setView] = useState<HistoryView>(() => readChoice(HISTORY_KEYS.view, VIEWS, "live"));
  // Each press of a moved link counts, so that the note stays its full time after the last one.
  const [moved, setMoved] = useState(0);
  const [detail, setDetail] = useState<string | null>(null);
  // The report's lines switched off here stay marked while the tab is shown, whichever view is on.
  const [offLines, setOffLines] = useState<ReadonlySet<string>>(new Set());
  const root = useRef<HTMLDivElement>(null);
  const sibling = isSibling();

  useEffect(() => {
    if (moved === 0) return;
    const timer = setTimeout(() => setMoved(0), MOVED_NOTE_MS);
    return () => clearTimeout(timer);
  }, [moved]);

  const toTop = () => root.current?.closest(".hb-panel-body")?.scrollTo({ top: 0 });
  const choose = (next: HistoryView) => {
    setView(next);
    writeText(HISTORY_KEYS.view, next);
    toTop();
  };
  const open = (id: string | null) => {
    setDetail(id);
    toTop();
  };
  // A link of another tab to the session records shows the older runs, or the one it names.
  const showSessions = useCallback((session: string | null) => {
    setView("legacy");
    writeText(HISTORY_KEYS.view, "legacy");
    setDetail(session);
    root.current?.closest(".hb-panel-body")?.scrollTo({ top: 0 });
  }, []);
  useSessionsRoute(showSessions);
  // Links of the older screens lead to the views that hold them now.
  const onClick = (event: MouseEvent<HTMLDivElement>) => {
    const link = (event.target as HTMLElement).closest("a");
    const href = link?.getAttribute("href") ?? "";
    if (!href.startsWith("#/")) return;
    event.preventDefault();
    const legacy = /^#\/sessions(?:\/([^/]+))?$/.exec(href);
    if (legacy) {
      choose("legacy");
      open(legacy[1] ? decoded(legacy[1]) : null);
    } else setMoved((count) => count + 1);
  };

  return (
    // biome-ignore lint/a11y/noStaticElementInteractions: the clicks are the links' own, caught on their way up
    // biome-ignore lint/a11y/useKeyWithClickEvents: a link is opened by the keyboard as a click
    <div className="hb-hist" ref={root} onClick={onClick}>
      <h2 className="hb-set-tab-title">
        📚 기록
        <InfoTip label="기록 설명">
          {sibling
            ? "베팅 내역은 베팅 하나하나입니다. 실행별 결과와 지난 실행(옛 방식)은 실행마다의 결과입니다. 모든 손익은 가상 포인트 기록입니다. 진행 중인 실행은 현황판 탭에서 봅니다."
            : "베팅 내역은 베팅 하나하나(실베팅 · 가상)입니다. 실행별 결과와 지난 실행(옛 방식)은 실행마다의 결과입니다 — 실베팅이면 큰 숫자가 실제 돈(업체가 받은 주문)이고, «가상(참고)» 은 서식이 낸 판단 기록입니다. 실주문 금액은 현황판 탭의 실주문 기록에서도 봅니다."}
        </InfoTip>
      </h2>
      <RecoveryBanner />
      {!(view === "legacy" && detail) && (
        <Pills
          label="기록 종류"
          value={view}
          choices={VIEWS.map((id) => ({ value: id, text: VIEW_LABELS[id], testId: `history-view-${id}` }))}
          onChange={choose}
        />
      )}
      {moved > 0 && (
        <p className="hb-set-hint" data-testid="history-moved-note">
          이 화면은 이제 설정 패널의 서식 관리 · 단계 설정 · 베팅 조건 탭에 있습니다.
        </p>
      )}
      {view === "live" && <RunResults />}
      {view === "bets" && <BetHistory />}
      {view === "real" && (
        <Report off={offLines} onOff={(key) => setOffLines((current) => new Set([...current, key]))} />
      )}
      {view === "legacy" &&
        (detail ? (
          // A detail is one run's: another run gets a detail of its own, not this one's timeline and cursor.
          <LegacyDetail key={detail} id={detail} onBack={() => open(null)} />
        ) : (
          <LegacyRuns onOpen={open} />
        ))}
    </div>
  );
}

// Results per run ----------------------------------------------------------------------------------------------

function RunResults() {
  const session = useSessionController();
  const run = useLive((state) => state.run);
  const sessionId = useLive((state) => state.sessionId);
  const mode = useLive((state) => state.mode);
  const [page, setPage] = useState(1);
  const [items, setItems] = useState<RunItem[] | null>(null);
  const [total, setTotal] = useState(0);
  const [pageSize, setPageSize] = useState(PAGE_SIZE);
  const [failure, setFailure] = useState<unknown>(null);
  const [loading, setLoading] = useState(false);
  const sequence = useRef(0);

  const load = useCallback(async () => {
    const client = session.client;
    if (!client) return;
    const mine = ++sequence.current;
    setLoading(true);
    try {
      const reply = (await client.liveList(page)) as { items?: unknown[]; total?: number; pageSize?: unknown };
      if (mine !== sequence.current) return;
      setItems((reply.items ?? []).map(runItemOf).filter((item): item is RunItem => item !== null));
      setTotal(reply.total ?? 0);
      setPageSize(pageSizeOf(reply.pageSize));
      setFailure(null);
    } catch (error) {
      if (mine === sequence.current) setFailure(error);
    } finally {
      if (mine === sequence.current) setLoading(false);
    }
  }, [session, page]);

  // A run that starts or stops, or a new run, is read again.
  useEffect(() => {
    void load();
  }, [load, run, sessionId]);

  const sibling = isSibling();
  return (
    <section className="hb-hist-section" data-testid="history-live">
      <header className="hb-hist-head">
        <h3 className="hb-set-title">
          실행별 결과
          <InfoTip label="실행별 결과 설명">
            {sibling
              ? "서버에 기록된 실행입니다. 적중 · 미적중 · 손익을 실행마다 보여 줍니다."
              : "서버에 기록된 실행입니다. 적중 · 미적중은 내 베팅만 셉니다. «AI 복사» 는 AI 따라가기로 건 수이고, 손익은 둘을 합친 값입니다."}
          </InfoTip>
        </h3>
        <button type="button" className="hb-set-secondary" disabled={loading} onClick={() => void load()}>
          {loading ? "읽는 중…" : "새로 고침"}
        </button>
      </header>
      {mode === "local" && run === "running" && (
        <p className="hb-set-hint">
          지금은 이 PC 에서만 계산합니다(서버 기록 없음).
          <InfoTip label="이 PC 계산 설명">
            서버 기록이 만들어지지 않아 여기에는 남지 않습니다. 진행 상황은 현황판 탭에서 봅니다.
          </InfoTip>
        </p>
      )}
      {failure !== null && listUnsupported(failure) ? (
        <div className="hb-set-empty">
          <strong>서버 실행 기록 목록을 제공하지 않습니다</strong>
          <p>
            PC 연결 프로그램 또는 서버가 실행 기록 조회(0.19)를 지원하면 이 자리에 기록이 표시됩니다. 예시 기록은 만들지
            않습니다.
          </p>
        </div>
      ) : (
        failure !== null && (
          <p className="hb-set-error" role="alert">
            {items ? "최근 조회에 실패했습니다. 아래는 이전 조회 결과입니다. " : ""}
            {messageOf(failure, "실행 기록을 불러오지 못했습니다.")}
          </p>
        )
      )}
      {items?.length === 0 && failure === null && (
        <div className="hb-set-empty">
          <strong>실행 기록이 없습니다</strong>
          <p>하단바의 ▶ 가상베팅 시작으로 실행을 시작하면 여기에 결과가 남습니다.</p>
        </div>
      )}
      <ul className="hb-hist-runs">
        {(items ?? []).map((item) => (
          <RunCard key={item.id} run={item} current={item.id === sessionId} />
        ))}
      </ul>
      <Pager total={total} page={page} pageSize={pageSize} onPage={setPage} />
    </section>
  );
}

/** The runs a page asks for; the server's reply says how many it put on a page. */
const PAGE_SIZE = 20;
const pageSizeOf = (value: unknown): number =>
  Number.isInteger(value) && (value as number) > 0 ? (value as number) : PAGE_SIZE;

/** The pages of a list: shown only when there is more than one. */
function Pager({
  total,
  page,
  pageSize,
  onPage,
}: {
  total: number;
  page: number;
  pageSize: number;
  onPage: (page: number) => void;
}) {
  const pages = Math.max(1, Math.ceil(total / pageSize));
  if (pages <= 1) return null;
  return (
    <nav className="hb-hist-pager">
      총 {total}건 · {page}/{pages} 페이지
      <button type="button" disabled={page <= 1} onClick={() => onPage(page - 1)}>
        이전
      </button>
      <button type="button" disabled={page >= pages} onClick={() => onPage(page + 1)}>
        다음
      </button>
    </nav>
  );
}

function RunCard({ run, current }: { run: RunItem; current: boolean }) {
  const real = run.real;
  const own = ownCounts(run);
  const share = copyShare(run);
  const showOwn = !(share && own.wins + own.losses + own.pushes === 0);
  let figure = signedAmount(run.profit);
  if (real) figure = real.updatedAt ? signedAmount(real.profit) : "미집계";
  const counts = (
    <p className="hb-hist-run-line">
      {showOwn && `적중 ${own.wins} · 미적중 ${own.losses} · 무 ${own.pushes}`}
      {share && (
        <span data-testid={TID.historyCopyShare}>
          {" "}
          AI 복사 {share.count}건{share.profit > 0 ? ` · +${share.profit.toLocaleString("ko-KR")}` : ""}
        </span>
      )}
    </p>
  );
  const tail = (
    <>
      {run.strategyVersion !== null && ` · 전략 v${run.strategyVersion}`}
      {run.endedAt && ` · 종료 ${formatDateTime(run.endedAt)}`}
      {run.stopReason && ` · 사유 ${SESSION_STOP_LABELS[run.stopReason] ?? run.stopReason}`}
    </>
  );
  return (
    <li
      className={`hb-hist-run${current ? " is-cur" : ""}`}
      data-testid={`history-run-${run.id}`}
      data-real={real ? "1" : undefined}
    >
      <div className="hb-hist-run-head">
        <span>{run.startedAt ? formatDateTime(run.startedAt) : "—"}</span>
        <span
          className={`hb-hist-tag${run.state === "running" ? " is-run" : run.state === "stopped" ? " is-stop" : ""}`}
          data-state={run.state}
        >
          {RUN_STATE_LABELS[run.state] ?? run.state}
        </span>
        {real && <span className="hb-hist-tag is-real">실베팅</span>}
        {current && <span className="hb-hist-tag is-cur">현재</span>}
        <span className="hb-hist-source">{run.source === "bridge" ? "PC 연결 프로그램" : "미리보기"}</span>
      </div>
      <strong className={`hb-hist-figure hb-num hb-hist-${runFigureTone(run)}`}>{figure}</strong>
      {real ? (
        <>
          {counts}
          <p className="hb-hist-run-line">
            {real.updatedAt ? (
              `실주문 판돈 ${real.staked.toLocaleString("ko-KR")}`
            ) : (
              <>
                실주문 손익 미집계
                <InfoTip label="미집계 설명">이 실행은 실주문 손익을 서버가 세기 전에 끝났습니다.</InfoTip>
              </>
            )}{" "}
            · 가상(참고) {signedAmount(run.profit)}
            {tail}
          </p>
        </>
      ) : (
        <>
          <p className="hb-hist-run-line">
            시작 {run.startBalance.toLocaleString("ko-KR")} → 잔액 {run.balance.toLocaleString("ko-KR")}
          </p>
          {counts}
          <p className="hb-hist-run-line">
            총 베팅 {run.staked.toLocaleString("ko-KR")}
            {tail}
          </p>
        </>
      )}
    </li>
  );
}

// The bet history ----------------------------------------------------------------------------------------------

interface BetPage {
  items?: BetRow[];
  total?: number;
  totals?: { bets: number; won: number; lost: number; push: number; pending: number; profit: number };
  steps?: { step: number; won: number; lost: number }[];
  stepsSince?: string | null;
  refused?: number;
  refusedReasons?: { code: string; count: number }[];
}

/** A kind kept on this device; the sibling edition knows only virtual play. */
function useStoredKind(key: string, fallback: Kind): [Kind, (kind: Kind) => void] {
  const [kind, setKind] = useState<Kind>(() => (isSibling() ? "virtual" : readChoice(key, KINDS, fallback)));
  const choose = (next: Kind) => {
    setKind(next);
    writeText(key, next);
  };
  return [kind, choose];
}

function KindSwitch({
  value,
  onChange,
  order,
}: {
  value: Kind;
  onChange: (kind: Kind) => void;
  order: readonly Kind[];
}) {
  if (isSibling()) return null;
  return (
    <Pills
      label="종류"
      value={value}
      choices={order.map((kind) => ({ value: kind, text: kind === "real" ? "실베팅" : "가상" }))}
      onChange={onChange}
    />
  );
}

function BetHistory() {
  const session = useSessionController();
  const open = useDashUi((state) => state.settingsOpen);
  const [kind, setKind] = useStoredKind(HISTORY_KEYS.betKind, "real");
  const [range, setRange] = useState<BetRange>("today");
  const [rows, setRows] = useState<BetRow[] | null>(null);
  const [head, setHead] = useState<BetPage | null>(null);
  const [failure, setFailure] = useState<unknown>(null);
  const [more, setMore] = useState(false);
  const rowsRef = useRef<BetRow[]>([]);
  const failureRef = useRef<unknown>(null);
  failureRef.current = failure;
  const sequence = useRef(0);

  const read = useCallback(
    async (merge: boolean) => {
      const client = session.client;
      if (!client) return;
      const mine = ++sequence.current;
      try {
        const reply = ((await client.betHistory({ range, kind, page: 1 })) ?? {}) as BetPage;
        if (mine !== sequence.current) return;
        const fresh = reply.items ?? [];
        const next = merge ? mergeFresh(rowsRef.current, fresh) : fresh;
        rowsRef.current = next;
        setRows(next);
        setHead(reply);
        setFailure(null);
      } catch (error) {
        if (mine === sequence.current) setFailure(error);
      }
    },
    [session, range, kind],
  );

  // A page asked for under another kind, range or opening belongs to that list and is not appended to this one.
  const listing = useRef(0);

  // The kind and range of the rows held: a reopened panel reads the same list again and keeps the rows until then,
  // another list starts empty and without the error of the last.
  const heldList = useRef("");

  useEffect(() => {
    listing.current += 1;
    setMore(false);
    if (!open) return;
    if (heldList.current !== `${kind}/${range}`) {
      heldList.current = `${kind}/${range}`;
      rowsRef.current = [];
      setRows(null);
      setFailure(null);
    }
    void read(false);
    if (range === "yesterday") return;
    const timer = setInterval(() => {
      if (document.visibilityState === "visible" && !viewUnsupported(failureRef.current)) void read(true);
    }, BET_REFRESH_MS);
    return () => clearInterval(timer);
  }, [open, read, range, kind]);

  const loadMore = async () => {
    const client = session.client;
    if (!client) return;
    const mine = listing.current;
    setMore(true);
    try {
      const page = nextPageNumber(rowsRef.current.length);
      const reply = ((await client.betHistory({ range, kind, page })) ?? {}) as BetPage;
      if (mine !== listing.current) return;
      const next = appendPage(rowsRef.current, reply.items ?? []);
      rowsRef.current = next;
      setRows(next);
    } catch (error) {
      if (mine === listing.current) setFailure(error);
    } finally {
      if (mine === listing.current) setMore(false);
    }
  };

  const rangeName = RANGE_NAMES[range];
  const totals = head?.totals;
  const steps = rateSteps(head?.steps ?? []);
  const reasons = head?.refusedReasons ?? [];
  const total = head?.total ?? 0;
  return (
    <section className="hb-hist-section" data-testid="history-bets">
      <header className="hb-hist-head">
        <h3 className="hb-set-title">
          베팅 내역
          <InfoTip label="베팅 내역 설명">
            {[
              "베팅 하나하나를 최근 것부터 보여 줍니다. 손익은 결과가 난 판만 셉니다.",
              ...(isSibling()
                ? []
                : [
                    "실베팅은 업체가 받은 주문입니다. 업체가 받지 않은 주문은 돈이 나가지 않아 줄에 넣지 않고, 몇 건인지만 따로 적습니다.",
                    "«→ 상한» 은 금액표나 AI 금액이 한 번에 걸 수 있는 최대(금액표 꼭대기 · AI 따라가기는 1,000만원)보다 커서, 그 금액까지만 건 판입니다.",
                  ]),
              "열어 두면 10초마다 새로 읽습니다.",
            ].join("\n")}
          </InfoTip>
        </h3>
      </header>
      <KindSwitch value={kind} order={["real", "virtual"]} onChange={setKind} />
      <Pills
        label="기간"
        value={range}
        choices={RANGES.map((id) => ({ value: id, text: RANGE_LABELS[id] }))}
        onChange={setRange}
      />
      {failure !== null && (
        <p className="hb-set-error" role="alert">
          {viewUnsupported(failure)
            ? "이 화면에서는 볼 수 없습니다."
            : messageOf(failure, "베팅 내역을 불러오지 못했습니다.")}
        </p>
      )}
      {rows === null && failure === null && <p className="hb-set-hint">베팅 내역을 불러오는 중입니다</p>}
      {(head?.refused ?? 0) > 0 && (
        <p className="hb-hist-refused">
          🔕 안 걸린 주문 {head?.refused}건 — 돈은 나가지 않았습니다
          <InfoTip label="안 걸린 주문 설명">
            {[
              reasons.map((reason) => `${refusedLabel(reason.code)} ${reason.count}건`).join(" · "),
              ...(reasons.some((reason) => reason.code === "vendor_login")
                ? [
                    "업체 로그인이 풀린 동안은 업체가 주문을 받지 않습니다. 업체 창에서 다시 로그인하면 그대로 이어집니다.",
                  ]
                : []),
              ...(reasons.some((reason) => reason.code === "vendor_funds")
                ? ["업체 잔액이 모자라 받지 않은 주문입니다. 충전하면 이어집니다."]
                : []),
              "안 걸린 판은 단계를 그대로 두고 다음 판을 같은 단계로 겁니다. «AI 그대로» 는 «안 걸린 판은 단계 그대로» 를 켰을 때입니다.",
            ].join("\n")}
          </InfoTip>
        </p>
      )}
      {rows !== null && rows.length === 0 && failure === null && (
        <p className="hb-set-empty">
          {rangeName} {kind === "real" ? "실베팅이 없습니다." : "가상 베팅이 없습니다."}
        </p>
      )}
      {totals && rows !== null && rows.length > 0 && (
        <p className="hb-hist-totals" data-testid="history-bet-totals">
          {totals.bets}판 · 맞힘 {totals.won} · 틀림 {totals.lost}
          {totals.push > 0 && ` · 무 ${totals.push}`}
          {totals.pending > 0 && ` · 결과 대기 ${totals.pending}`} · {rangeName} 손익 {signedAmount(totals.profit)}
        </p>
      )}
      {steps.length > 0 && (
        <p className="hb-hist-steps">
          단계별{head?.stepsSince ? ` ${formatHourMinute(head.stepsSince)}~` : ""}{" "}
          {steps.map((step) => stepRateText(step)).join(" · ")}
          <InfoTip label="단계별 설명">
            {[
              "마지막 실행만, 금액표의 단계마다 결과가 난 판 가운데 맞힌 비율입니다. 무승부 · 결과 대기 · 직접 건 판은 세지 않습니다.",
              "AI 그대로는 AI 의 단계로 셉니다 — 방마다 따로라 다른 방으로 가면 1단계부터입니다.",
              "AI 보험의 타이는 메인과 같은 판이라 따로 세지 않습니다.",
            ].join("\n")}
          </InfoTip>
        </p>
      )}
      {rows !== null && rows.length > 0 && (
        <table className="hb-hist-table hb-bh-table" data-testid="history-bet-rows">
          <thead>
            <tr>
              <th>시간</th>
              <th>테이블</th>
              <th>걸기</th>
              <th>결과</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((row) => (
              <BetLine key={row.id} row={row} week={range === "week"} />
            ))}
          </tbody>
        </table>
      )}
      {rows !== null && total > rows.length && (
        <button type="button" className="hb-set-secondary" disabled={more} onClick={() => void loadMore()}>
          {more ? "불러오는 중…" : `더 보기 (${total - rows.length})`}
        </button>
      )}
    </section>
  );
}

const seoulDayText = (at: string) =>
  new Intl.DateTimeFormat("ko-KR", { timeZone: "Asia/Seoul", month: "numeric", day: "numeric" })
    .formatToParts(new Date(at))
    .filter((part) => part.type === "month" || part.type === "day")
    .map((part) => part.value)
    .join("/");

function BetLine({ row, week }: { row: BetRow; week: boolean }) {
  const amount = Number(row.amount) || 0;
  const wanted = Number(row.wanted) || 0;
  const profit = typeof row.profit === "number" ? row.profit : null;
  const tip = screenTip(row.screen, (at) => formatHourMinute(Date.parse(at)));
  const time = new Intl.DateTimeFormat("ko-KR", {
    timeZone: "Asia/Seoul",
    hour: "2-digit",
    minute: "2-digit",
    hourCycle: "h23",
  }).format(new Date(row.at));
  return (
    <tr>
      <td>{week ? `${seoulDayText(row.at)} ${time}` : time}</td>
      <td>
        {String(row.tableName || row.tableId || "")} <small>{originText(row.source, row.label)}</small>
      </td>
      <td>
        <span className="hb-bh-side" data-side={String(row.side ?? "")}>
          {SIDE_LABELS[String(row.side)] ?? String(row.side ?? "")}
        </span>{" "}
        {amount.toLocaleString("ko-KR")}
        {wanted > amount && <small className="hb-bh-cap"> ({wanted.toLocaleString("ko-KR")} → 상한)</small>}
      </td>
      <td data-tone={profit === null ? undefined : profit < 0 ? "down" : "up"}>
        {OUTCOME_LABELS[String(row.outcome)] ?? String(row.outcome ?? "")}
        {profit !== null && ` ${signedAmount(profit)}`}
        {tip && <InfoTip label="업체 화면 잔액 설명">{tip}</InfoTip>}
      </td>
    </tr>
  );
}

// The seven-day report -----------------------------------------------------------------------------------------

interface ReportReply {
  total?: ReportLine & { lost?: number };
  byDay?: { day: string; bets: number; won: number; profit: number }[];
  byPattern?: ReportLine[];
  byTable?: ReportLine[];
  byOrigin?: ReportLine[];
}

interface LockAsk {
  line: ReportLine;
  found: LinePattern;
  locked: StrategyPattern[];
  digits: string;
  error: string | null;
}

function Report({ off, onOff }: { off: ReadonlySet<string>; onOff: (key: string) => void }) {
  const session = useSessionController();
  const live = useLiveController();
  const open = useDashUi((state) => state.settingsOpen);
  const strategy = useLive((state) => state.strategy);
  const [kind, setKind] = useStoredKind(HISTORY_KEYS.reportKind, "virtual");
  // The reply with the kind it was read for: a failed refresh of the same kind keeps it under the error.
  const [reply, setReply] = useState<{ kind: Kind; report: ReportReply } | null>(null);
  const [failure, setFailure] = useState<unknown>(null);
  const [asking, setAsking] = useState<LockAsk | null>(null);
  const sequence = useRef(0);

  useEffect(() => {
    const client = session.client;
    if (!open || !client) return;
    const mine = ++sequence.current;
    setReply((held) => (held?.kind === kind ? held : null));
    setFailure(null);
    client.realReport(kind).then(
      (found) => {
        if (mine !== sequence.current) return;
        setReply({ kind, report: (found ?? {}) as ReportReply });
        setFailure(null);
      },
      (error) => {
        if (mine === sequence.current) setFailure(error);
      },
    );
  }, [session, open, kind]);

  // A received condition table counts as the pattern it would be seeded into, so that «끄기» is offered for it too.
  const patterns = patternsInUse(strategy, 0);
  const switchOff = (line: ReportLine, found: LinePattern) => {
    const after = withoutSequence(live.state.strategy, found, Date.now());
    if (after) live.setStrategy(setPatterns(live.state.strategy, after));
    onOff(line.key);
  };
  // A locked pattern changes only with its code, as in the pattern list.
  const pressOff = (line: ReportLine, found: LinePattern) => {
    const locked = lockedHolders(live.state.strategy.patterns, found);
    if (locked.length === 0) switchOff(line, found);
    else setAsking({ line, found, locked, digits: "", error: null });
  };
  const checkCode = async (ask: LockAsk) => {
    for (const pattern of ask.locked) {
      if (!(await lockOpens(pattern.password ?? "", ask.digits))) {
        setAsking({ ...ask, error: "비밀번호가 일치하지 않습니다." });
        return;
      }
    }
    setAsking(null);
    switchOff(ask.line, ask.found);
  };

  const sibling = isSibling();
  const report = reply?.report ?? null;
  const total = report?.total;
  const none = report !== null && (total?.bets ?? 0) === 0;
  return (
    <section className="hb-hist-section" data-testid="history-report">
      <header className="hb-hist-head">
        <h3 className="hb-set-title">
          성적 · 최근 7일
          <InfoTip label="성적 설명">
            {sibling
              ? "가상 실행의 베팅 결과만 셉니다. 서식은 «맞은 모양 ▶ 건 쪽» 입니다. «끄기» 는 5판 이상 잃은, 지금 켜진 서식에만 보입니다."
              : "가상은 가상 실행의 베팅, 실베팅은 업체가 받은 주문의 결과만 셉니다. 서식은 «맞은 모양 ▶ 건 쪽» 입니다. «끄기» 는 5판 이상 잃은, 지금 켜진 서식에만 보입니다."}
          </InfoTip>
        </h3>
      </header>
      <KindSwitch value={kind} order={["virtual", "real"]} onChange={setKind} />
      {report === null && failure === null && <p className="hb-set-hint">성적을 불러오는 중입니다</p>}
      {failure !== null && (
        <p className="hb-set-error" role="alert">
          {viewUnsupported(failure)
            ? "이 화면에서는 볼 수 없습니다."
            : messageOf(failure, "성적을 불러오지 못했습니다.")}
        </p>
      )}
      {none && (
        <p className="hb-set-empty">
          {kind === "real" ? "최근 7일 실베팅이 없습니다." : "최근 7일 가상 베팅이 없습니다."}
        </p>
      )}
      {report && total && !none && (
        <>
          <p className="hb-hist-totals" data-testid="history-report-total">
            {total.bets}판 · 맞힘 {total.won} · 틀림 {total.lost ?? total.bets - total.won} · 손익{" "}
            {signedAmount(total.profit)}
          </p>
          <ReportDays days={report.byDay ?? []} />
          <ReportBlock
            title="서식별"
            lines={report.byPattern ?? []}
            action={(line) => {
              if (off.has(line.key)) return <span className="hb-hist-off">꺼짐</span>;
              const found = reportLinePattern(line, patterns);
              if (!found) return null;
              return (
                <button
                  type="button"
                  className="hb-hist-off-button"
                  aria-label={`${line.label} 서식 끄기`}
                  data-testid={`history-pattern-off-${line.key}`}
                  onClick={() => pressOff(line, found)}
                >
                  끄기
                </button>
              );
            }}
          />
          <ReportBlock title="테이블별" lines={report.byTable ?? []} />
          {(report.byOrigin ?? []).length > 1 && <ReportBlock title="방식별" lines={report.byOrigin ?? []} />}
        </>
      )}
      {asking && (
        <PanelModal
          tone="info"
          icon="🔒"
          title="서식 잠금 해제"
          msg={`잠긴 서식(${asking.locked.map((pattern) => pattern.name).join(", ")})을 바꾸려면 비밀번호를 입력하세요.`}
          onEscape={() => setAsking(null)}
          testId="history-off-unlock"
          buttons={[
            { label: "취소", onClick: () => setAsking(null), tone: "neutral" },
            { label: "끄기", onClick: () => void checkCode(asking), tone: "info", testId: "history-off-unlock-submit" },
          ]}
        >
          <input
            className="hb-set-input"
            type="password"
            inputMode="numeric"
            autoComplete="off"
            aria-label="비밀번호"
            placeholder="비밀번호 4~6자리"
            value={asking.digits}
            data-testid="history-off-unlock-digits"
            onChange={(event) =>
              setAsking({ ...asking, digits: event.target.value.replace(/\D/g, "").slice(0, 6), error: null })
            }
            onKeyDown={(event) => {
              if (event.key === "Enter") void checkCode(asking);
            }}
          />
          {asking.error && (
            <p className="hb-set-error" role="alert">
              {asking.error}
            </p>
          )}
        </PanelModal>
      )}
    </section>
  );
}

const dayText = (day: string) => {
  const [, month, date] = day.split("-");
  return `${month}/${date}`;
};

function ReportDays({ days }: { days: readonly { day: string; bets: number; won: number; profit: number }[] }) {
  const sorted = [...days].sort((a, b) => (a.day < b.day ? 1 : -1));
  return (
    <table className="hb-hist-table">
      <caption>날짜별</caption>
      <thead>
        <tr>
          <th>이름</th>
          <th>판</th>
          <th>맞힘</th>
          <th>손익</th>
        </tr>
      </thead>
      <tbody>
        {sorted.map((day) => (
          <tr key={day.day}>
            <td>{dayText(day.day)}</td>
            {day.bets === 0 ? (
              <td colSpan={3}>—</td>
            ) : (
              <>
                <td>{day.bets}</td>
                <td>{day.won}</td>
                <td data-tone={day.profit < 0 ? "down" : day.profit > 0 ? "up" : undefined}>
                  {signedAmount(day.profit)}
                </td>
              </>
            )}
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function ReportBlock({
  title,
  lines,
  action,
}: {
  title: string;
  lines: readonly ReportLine[];
  action?: (line: ReportLine) => React.ReactNode;
}) {
  return (
    <table className="hb-hist-table" data-testid={`history-block-${title}`}>
      <caption>{title}</caption>
      <thead>
        <tr>
          <th>이름</th>
          <th>판</th>
          <th>맞힘</th>
          <th>손익</th>
          {action && <th>끄기</th>}
        </tr>
      </thead>
      <tbody>
        {lines.map((line) => (
          <tr key={line.key}>
            <td>{line.label}</td>
            <td>{line.bets}</td>
            <td>{line.won}</td>
            <td data-tone={line.profit < 0 ? "down" : line.profit > 0 ? "up" : undefined}>
              {signedAmount(line.profit)}
            </td>
            {action && <td>{action(line)}</td>}
          </tr>
        ))}
      </tbody>
    </table>
  );
}

// Older runs ---------------------------------------------------------------------------------------------------

const LEGACY_FILTERS = ["all", "active", "done", "failed"] as const;
type LegacyFilter = (typeof LEGACY_FILTERS)[number];
const LEGACY_FILTER_LABELS: Record<LegacyFilter, string> = {
  all: "전체",
  active: "진행 중",
  done: "완료",
  failed: "실패",
};

const ACTIVE_STATES: ReadonlySet<string> = new Set(["running", "waiting_round", "stop_requested", "stopping"]);

function LegacyRuns({ onOpen }: { onOpen: (id: string) => void }) {
  const session = useSessionController();
  const [filter, setFilter] = useState<LegacyFilter>("all");
  const [page, setPage] = useState(1);
  const [total, setTotal] = useState(0);
  const [pageSize, setPageSize] = useState(PAGE_SIZE);
  const [items, setItems] = useState<Record<string, unknown>[] | null>(null);
  const [failure, setFailure] = useState<unknown>(null);
  const sequence = useRef(0);

  const load = useCallback(async () => {
    const client = session.client;
    if (!client) return;
    const mine = ++sequence.current;
    try {
      const reply = (await client.call("sessions.list", { page, pageSize: PAGE_SIZE })) as {
        items?: unknown[];
        total?: number;
        pageSize?: unknown;
      };
      if (mine !== sequence.current) return;
      setItems((reply.items ?? []) as Record<string, unknown>[]);
      setTotal(reply.total ?? 0);
      setPageSize(pageSizeOf(reply.pageSize));
      setFailure(null);
    } catch (error) {
      if (mine === sequence.current) setFailure(error);
    }
  }, [session, page]);
  useEffect(() => {
    void load();
  }, [load]);

  const runs = (items ?? []).map(legacyRunOf);
  const shown = runs.filter((item) => {
    if (filter === "active") return ACTIVE_STATES.has(item.state);
    if (filter === "done") return item.state === "stopped";
    if (filter === "failed") return item.state === "failed";
    return true;
  });
  return (
    <section className="sessions" data-testid="history-legacy">
      <header className="card-head">
        <div>
          <h3>지난 실행 기록</h3>
          <p>서버에 보관된 지난 실행(옛 방식)입니다. 각 실행은 시작 시점의 규칙·계정 버전을 고정합니다.</p>
        </div>
        <button type="button" className="button secondary mini" onClick={() => void load()}>
          새로 고침
        </button>
      </header>
      <Segmented
        label="필터"
        value={filter}
        choices={LEGACY_FILTERS.map((id) => ({ value: id, text: LEGACY_FILTER_LABELS[id] }))}
        onChange={setFilter}
      />
      {failure !== null && (
        <Notice tone="danger" role="alert">
          {items ? "최근 조회 실패. 아래는 이전 조회 결과입니다. " : ""}
          {messageOf(failure, "지난 실행 기록을 불러오지 못했습니다.")}
        </Notice>
      )}
      {items?.length === 0 && (
        <EmptyState title="지난 실행 기록이 없습니다">
          옛 방식 실행의 기록만 여기에 남습니다. 지금 가상베팅은 이 종류의 기록을 만들지 않으므로, 새 결과는 «실행별
          결과» 에서 확인하세요.
        </EmptyState>
      )}
      {items !== null && items.length > 0 && shown.length === 0 && (
        <EmptyState title="필터 결과가 없습니다">
          다른 필터를 사용해 보세요. 필터는 현재 페이지 안에서만 적용됩니다.
        </EmptyState>
      )}
      {shown.length > 0 && (
        <table className="data-table" data-testid="history-legacy-runs">
          <thead>
            <tr>
              {LEGACY_COLUMNS.map((column) => (
                <th key={column}>{column}</th>
              ))}
              <th>
                <span className="sr-only">상세</span>
              </th>
            </tr>
          </thead>
          <tbody>
            {shown.map((item) => {
              const state = SESSION_STATES[item.state];
              const cells = [
                item.startedAt ? formatDateTime(item.startedAt) : "—",
                <span key="state" className={`badge tone-${state?.tone ?? "neutral"}`}>
                  {state?.title ?? item.state}
                </span>,
                `${item.ruleName} v${item.ruleVersion ?? "—"}`,
                <span key="profit" className={`num ${profitTone(item.profit)}`}>
                  {signedAmount(item.profit)}
                </span>,
                `${item.settledRounds} / ${item.observedRounds}`,
                item.stopReason ? stopReasonText(item.stopReason) : ACTIVE_STATES.has(item.state) ? "진행 중" : "—",
              ];
              return (
                <tr key={item.id} data-testid={`history-legacy-run-${item.id}`}>
                  {cells.map((cell, index) => (
                    <td key={LEGACY_COLUMNS[index]} data-label={LEGACY_COLUMNS[index]}>
                      {cell}
                    </td>
                  ))}
                  <td className="data-table-action">
                    <button type="button" className="button mini ghost" onClick={() => onOpen(item.id)}>
                      상세
                    </button>
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      <Pager total={total} page={page} pageSize={pageSize} onPage={setPage} />
    </section>
  );
}

/** The columns of the older runs' table; each cell carries its column's name for the narrow layout. */
const LEGACY_COLUMNS = ["시작", "상태", "규칙", "가상 손익", "정산 / 확인", "종료 이유"] as const;
