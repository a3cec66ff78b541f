import { Fragment, useCallback, useEffect, useRef, useState } from "react";
import type { LogTone } from "../../../domain/live";
import { highlightLog, type LogStyle } from "../../../domain/live/logHighlight";
import {
  mergeServerBets,
  type ServerBet,
  type ServerLine,
  serverBetLine,
  serverBetOf,
} from "../../../domain/live/serverBetLine";
import { isSiblingEdition } from "../../../state/edition";
import { useLive, useLiveController, useSessionController } from "../../../state/providers";
import { InfoTip } from "../../../ui/InfoTip";
import { TID } from "../../../ui/testIds";
import { RealOrderPanel } from "../../real/RealOrderPanel";
import { BlockingReasonPanel, FeedProtectionPanel, markPriorCleared, PriorRunPanel } from "../../real/RealReviewPanels";

/** The kind of line the log's left rule marks. */
const LOG_KINDS: Readonly<Record<LogTone, string | undefined>> = {
  info: undefined,
  warn: "warning",
  alert: "alert",
  bet: "bet",
  settle: "settle",
  system: "system",
};

const BETS_PAGE = 100;

/** "오후 5:05:09": the board's lines read in the 12-hour Korean form. */
const lineClock = new Intl.DateTimeFormat("ko-KR", {
  timeZone: "Asia/Seoul",
  hour: "numeric",
  minute: "2-digit",
  second: "2-digit",
  hour12: true,
});
function lineTime(value: number | string): string {
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? "—" : lineClock.format(date);
}

/** The one class of each highlighted piece of a log line. */
const HIGHLIGHT_CLASSES: Record<LogStyle, string> = {
  win: "hb-log-win",
  lose: "hb-log-lose",
  tie: "hb-log-tie",
  amt: "hb-log-amt",
  manual: "hb-log-manual",
  spotP: "hb-log-spot-p",
  spotB: "hb-log-spot-b",
  info: "hb-log-c-info",
  block: "hb-log-c-block",
  highlight: "hb-log-c-highlight",
  success: "hb-log-c-success",
  orangeDeep: "hb-log-c-orange-deep",
  warn: "hb-log-c-warn",
  dim: "hb-log-c-dim",
  muted: "hb-log-c-muted",
  phaseMartin: "hb-log-phase-martin",
  phaseParoli: "hb-log-phase-paroli",
  phaseHk: "hb-log-phase-hk",
  phaseDal: "hb-log-phase-dal",
};

function Highlighted({ text }: { text: string }) {
  return (
    <>
      {highlightLog(text).map((piece, index) =>
        piece.style === null ? (
          <Fragment key={index}>{piece.text}</Fragment>
        ) : (
          <span key={index} className={HIGHLIGHT_CLASSES[piece.style]}>
            {piece.text}
          </span>
        ),
      )}
    </>
  );
}

interface History {
  items: ServerBet[];
  nextAfter: string | null;
  more: boolean;
  loaded: boolean;
  busy: boolean;
  error: string | null;
}
const emptyHistory = (): History => ({
  items: [],
  nextAfter: null,
  more: true,
  loaded: false,
  busy: false,
  error: null,
});

/** The server's record of the run's bets, read a page at a time on the operator's press. */
function useServerHistory(sessionId: string | null) {
  const session = useSessionController();
  const [history, setHistory] = useState<History>(emptyHistory);
  const current = useRef({ sessionId, busy: false, nextAfter: null as string | null });
  useEffect(() => {
    current.current = { sessionId, busy: false, nextAfter: null };
    setHistory(emptyHistory());
  }, [sessionId]);
  const loadMore = useCallback(async () => {
    const client = session.client;
    const asked = current.current;
    if (!client || !sessionId || asked.busy || asked.sessionId !== sessionId) return;
    asked.busy = true;
    setHistory((held) => ({ ...held, busy: true, error: null }));
    try {
      const reply = (await client.call("live.bets", {
        id: sessionId,
        pageSize: BETS_PAGE,
        ...(asked.nextAfter ? { after: asked.nextAfter } : {}),
      })) as { items?: unknown[]; nextAfter?: unknown; hasMore?: unknown };
      if (current.current !== asked) return;
      const page = (reply.items ?? []).map(serverBetOf).filter((bet): bet is ServerBet => bet !== null);
      const nextAfter = typeof reply.nextAfter === "string" && reply.nextAfter !== "" ? reply.nextAfter : null;
      asked.nextAfter = nextAfter ?? asked.nextAfter;
      setHistory((held) => ({
        items: mergeServerBets(held.items, page),
        nextAfter: asked.nextAfter,
        more: reply.hasMore === true && nextAfter !== null,
        loaded: true,
        busy: false,
        error: null,
      }));
    } catch (error) {
      if (current.current !== asked) return;
      const message = error instanceof Error && error.message ? error.message : "서버 기록을 불러오지 못했습니다.";
      setHistory((held) => ({ ...held, busy: false, error: message }));
    } finally {
      asked.busy = false;
    }
  }, [session, sessionId]);
  return { history, loadMore };
}

function historyButtonText(history: History): string {
  if (history.busy) return "⏳ 불러오는 중…";
  if (!history.loaded) return "📜 서버 베팅 기록 불러오기";
  if (history.more) return `📜 이전 서버 기록 더 보기 (${history.items.length}건 로드됨)`;
  return `📜 서버 기록 끝 (${history.items.length}건)`;
}

/** The "📋 실시간 현황판" tab: the server's record of the run's bets on demand, then the live log, newest last. */
export function LogsTab() {
  const live = useLiveController();
  const logs = useLive((state) => state.logs);
  const mode = useLive((state) => state.mode);
  const sessionId = useLive((state) => state.sessionId);
  const runMode = useLive((state) => state.runMode);
  const tables = useLive((state) => state.tables);
  const diagnostics = useLive((state) => state.diagnostics);
  const serverRun = mode === "server" && sessionId !== null;
  const { history, loadMore } = useServerHistory(serverRun ? sessionId : null);
  const area = useRef<HTMLOListElement>(null);
  const newest = logs.at(-1)?.id;

  useEffect(() => {
    if (newest === undefined) return;
    const list = area.current;
    if (list) list.scrollTop = list.scrollHeight;
  }, [newest]);

  const names = new Map(tables.map((table) => [table.id, table.name]));
  const serverLines: ServerLine[] = serverRun
    ? history.items.map((bet) => serverBetLine(bet, names.get(bet.tableId) ?? null, runMode === "real"))
    : [];

  return (
    <div className="hb-log">
      <header className="hb-log-head">
        <h2 className="hb-set-tab-title">📋 실시간 현황판</h2>
        <label className="hb-log-diag">
          <input
            type="checkbox"
            checked={diagnostics}
            data-testid={TID.liveDiagnostics}
            onChange={(event) => live.setDiagnostics(event.target.checked)}
          />
          오류 기록 서버 전송
          <InfoTip label="오류 기록 서버 전송 설명">
            확인한 모양만 서버로 올라갑니다. 원문·아이디 전체·주소는 담기지 않습니다.
          </InfoTip>
        </label>
        <button
          type="button"
          className="hb-log-clear"
          data-testid={TID.logClear}
          onClick={() => {
            live.clearLogs();
            markPriorCleared(
              live.review.view.prior.runs.filter((run) => run.orders.length > 0).map((run) => run.sessionId),
            );
          }}
        >
          기록 지우기
        </button>
      </header>
      {!isSiblingEdition() && (
        <>
          <FeedProtectionPanel />
          <BlockingReasonPanel />
          <PriorRunPanel />
          <RealOrderPanel />
        </>
      )}
      <ol className="hb-log-area" role="log" data-testid={TID.logList} ref={area}>
        {serverRun && (
          <li className="hb-log-history">
            <button
              type="button"
              data-testid={TID.logServerHistory}
              disabled={history.busy || (history.loaded && !history.more)}
              onClick={() => void loadMore()}
            >
              {historyButtonText(history)}
            </button>
            {history.error && <p className="hb-log-history-error">{history.error}</p>}
          </li>
        )}
        {serverLines.map((line) => (
          <li key={line.id} className="hb-log-item" data-kind={line.kind} data-source="server">
            <time className="hb-log-time">[{lineTime(line.at)}]</time> <Highlighted text={line.message} />
            <div className="hb-log-sub">
              <Highlighted text={line.sub} />
            </div>
          </li>
        ))}
        {serverLines.length > 0 && logs.length > 0 && (
          <li className="hb-log-divider" aria-hidden="true">
            실시간
          </li>
        )}
        {logs.map((line) => (
          <li key={line.id} className="hb-log-item" data-kind={LOG_KINDS[line.tone]}>
            <time className="hb-log-time">[{lineTime(line.at)}]</time> <Highlighted text={line.text} />
            {line.sub && (
              <div className="hb-log-sub">
                <Highlighted text={line.sub} />
              </div>
            )}
          </li>
        ))}
        {serverLines.length === 0 && logs.length === 0 && (
          <li className="hb-log-empty">
            아직 기록된 로그가 없습니다.
            <br />
            베팅을 시작하면 이곳에 현황이 표시됩니다.
          </li>
        )}
      </ol>
    </div>
  );
}
