import { formatTime } from "../../../domain/format";
import type { LogTone } from "../../../domain/live";
import { useLive, useLiveController } from "../../../state/providers";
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

/** The "현황판" tab: the run's log, newest first. */
export function LogsTab() {
  const live = useLiveController();
  const logs = useLive((state) => state.logs);
  return (
    <div className="hb-log">
      <header className="hb-log-head">
        <h2 className="hb-set-tab-title">📋 현황판</h2>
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
          지우기
        </button>
      </header>
      <FeedProtectionPanel />
      <BlockingReasonPanel />
      <PriorRunPanel />
      <RealOrderPanel />
      <ol className="hb-log-area" data-testid={TID.logList}>
        {[...logs].reverse().map((line) => (
          <li key={line.id} className="hb-log-item" data-kind={LOG_KINDS[line.tone]}>
            <time className="hb-log-time">{formatTime(line.at)}</time> {line.text}
            {line.sub && <div className="hb-log-sub">{line.sub}</div>}
          </li>
        ))}
      </ol>
    </div>
  );
}
