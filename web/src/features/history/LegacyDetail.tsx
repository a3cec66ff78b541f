import { useCallback, useEffect, useRef, useState } from "react";
import { formatAmount, formatDateTime, formatSigned } from "../../domain/format";
import { useSessionController } from "../../state/providers";
import { SESSION_STATES } from "../../state/sessionTexts";
import { Beads, Notice, profitTone, Segmented } from "../../ui/consoleParts";
import {
  betCondition,
  EVENT_FILTER_LABELS,
  EVENT_FILTERS,
  EVENT_KINDS,
  type EventFilter,
  eventText,
  type LegacyEvent,
  type LegacyRun,
  legacyEventOf,
  legacyRunOf,
  mergeEvents,
  newerVersionsNote,
  type RuleState,
  ruleStateOf,
  ruleText,
  stopReasonText,
} from "./legacyModel";

const EVENT_PAGE = 100;
const EVENT_POLL_MS = 3_000;
const ACTIVE = new Set(["running", "waiting_round", "stop_requested", "stopping"]);

const statusOf = (failure: unknown) => (failure as { status?: unknown } | null)?.status;
const codeOf = (failure: unknown) => (failure as { code?: unknown } | null)?.code;
const messageOf = (failure: unknown) => (failure instanceof Error && failure.message) || "조회 실패";

/** One older run: its status, figures, settings, start-time condition table and timeline. */
export function LegacyDetail({ id, onBack }: { id: string; onBack: () => void }) {
  const session = useSessionController();
  const [run, setRun] = useState<LegacyRun | null>(null);
  const [failure, setFailure] = useState<unknown>(null);
  const [events, setEvents] = useState<LegacyEvent[]>([]);
  const [more, setMore] = useState(false);
  const [filter, setFilter] = useState<EventFilter>("all");
  const [table, setTable] = useState("");
  const [rule, setRule] = useState<RuleState>({ state: "folded" });
  const cursor = useRef<string | undefined>(undefined);
  const loadingEvents = useRef(false);

  const loadRun = useCallback(async () => {
    const client = session.client;
    if (!client) return;
    try {
      setRun(legacyRunOf(await client.getSession(id)));
      setFailure(null);
    } catch (error) {
      setFailure(error);
    }
  }, [session, id]);

  const loadEvents = useCallback(async () => {
    const client = session.client;
    if (!client || loadingEvents.current) return;
    loadingEvents.current = true;
    try {
      const after = cursor.current;
      const reply = (await client.call("sessions.events", {
        id,
        pageSize: EVENT_PAGE,
        ...(after ? { after } : {}),
      })) as { items?: unknown[]; total?: number; hasMore?: unknown };
      const page = (reply.items ?? []).map(legacyEventOf).filter((event): event is LegacyEvent => event !== null);
      if (page.length > 0) cursor.current = page.at(-1)?.id;
      setEvents((held) => mergeEvents(held, page));
      setMore(typeof reply.hasMore === "boolean" ? reply.hasMore : page.length >= EVENT_PAGE);
    } catch {
      // The timeline keeps what it has; the next poll asks again.
    } finally {
      loadingEvents.current = false;
    }
  }, [session, id]);

  useEffect(() => {
    void loadRun();
    void loadEvents();
  }, [loadRun, loadEvents]);

  const active = ACTIVE.has(run?.state ?? "");
  useEffect(() => {
    if (!active || more) return;
    const timer = setInterval(() => void loadEvents(), EVENT_POLL_MS);
    return () => clearInterval(timer);
  }, [active, more, loadEvents]);

  const openRule = async () => {
    const client = session.client;
    if (!client || rule.state !== "folded") return;
    if (!client.supports("sessionRule")) {
      setRule({ state: "update_required" });
      return;
    }
    setRule({ state: "loading" });
    try {
      setRule(ruleStateOf(await client.call("sessions.rule", { id }), id));
    } catch (error) {
      if (statusOf(error) === 404) {
        setRule({ state: "not_provided", name: run?.ruleName ?? "", version: String(run?.ruleVersion ?? "") });
      } else if (codeOf(error) === "host_update_required") setRule({ state: "update_required" });
      else setRule({ state: "failed", message: messageOf(error) });
    }
  };

  const back = (
    <div>
      <button type="button" className="button secondary mini" onClick={onBack}>
        ← 지난 실행 목록
      </button>
    </div>
  );
  if (!run) {
    return (
      <section className="sessions" data-testid="history-legacy-detail">
        {back}
        {failure !== null && statusOf(failure) === 404 ? (
          <Notice tone="danger">
            실행 기록을 찾을 수 없습니다. 다른 계정의 실행이거나 삭제된 기록입니다.{" "}
            <button type="button" className="button mini secondary" onClick={() => void loadRun()}>
              다시 시도
            </button>
          </Notice>
        ) : (
          failure !== null && <Notice tone="danger">{messageOf(failure)}</Notice>
        )}
      </section>
    );
  }

  const state = run.state;
  const stateText = SESSION_STATES[state];
  const config = run.config;
  const tables = [...new Set(events.map((event) => event.tableId).filter((item): item is string => item !== null))];
  const shown = events.filter(
    (event) => (filter === "all" || event.kind === filter) && (table === "" || event.tableId === table),
  );
  const note = newerVersionsNote(run);
  return (
    <section className="sessions" data-testid="history-legacy-detail">
      {back}
      <div className={`status-banner tone-${stateText?.tone ?? "neutral"}`} data-testid="history-legacy-status">
        <span className="status-banner-dot" aria-hidden="true" />
        <div className="status-banner-body">
          <strong className="status-banner-title">{stateText?.title ?? state}</strong>
          <span className="status-banner-detail">
            {run.stopReason ? `종료 이유: ${stopReasonText(run.stopReason)}` : (stateText?.detail ?? state)}
          </span>
          <span className="status-banner-meta">
            시작 {run.startedAt ? formatDateTime(run.startedAt) : "—"}
            {run.endedAt && ` · 종료 ${formatDateTime(run.endedAt)}`}
            {run.updatedAt && ` · 서버 갱신 ${formatDateTime(run.updatedAt)}`}
          </span>
        </div>
        <button type="button" className="button mini ghost" onClick={() => void loadRun()}>
          새로 고침
        </button>
      </div>
      {!config && (
        <Notice tone="warn" testId="history-legacy-unrestorable">
          저장된 실행 설정(시작 자금·한도·대상)을 복원할 수 없어 표시하지 않습니다. 잔액과 기록은 그대로 조회할 수
          있으며, 시작 당시 조건표는 별도로 조회합니다.
        </Notice>
      )}
      <div className="stat-row" data-testid="history-legacy-figures">
        <Stat label="가상 손익" value={formatSigned(run.profit)} tone={profitTone(run.profit)} />
        <Stat label="정산 회차" value={String(run.settledRounds)} sub="규칙이 판단해 정산한 결과" />
        <Stat label="관측 회차" value={String(run.observedRounds)} sub="대상에서 수신한 모든 결과" />
        <Stat
          label="종료 이유"
          value={run.stopReason ? stopReasonText(run.stopReason) : ACTIVE.has(state) ? "진행 중" : "—"}
        />
      </div>
      <dl className="kv" data-testid="history-legacy-settings">
        <dt>규칙</dt>
        <dd>{ruleText(run)}</dd>
        <dt>계정 버전</dt>
        <dd>{run.accountVersion === null ? "—" : `v${run.accountVersion}`}</dd>
        <dt>대상 테이블</dt>
        <dd>{config ? `${config.targets}개` : "복원 불가"}</dd>
        <dt>가상 시작 자금</dt>
        <dd>{config ? formatAmount(config.budget) : "복원 불가"}</dd>
        <dt>중지 조건</dt>
        <dd>
          {config
            ? `손실 ${config.stopLoss === null ? "없음" : formatAmount(config.stopLoss)} · 수익 ${config.stopWin === null ? "없음" : formatAmount(config.stopWin)}`
            : "복원 불가"}
        </dd>
        <dt>동시 실행 / 최대 회차</dt>
        <dd>{config ? `${config.maxTables}개 / ${config.maxRounds ?? "제한 없음"}` : "복원 불가"}</dd>
        <dt>정산 방식</dt>
        <dd>결과 수신 즉시 가상 정산</dd>
      </dl>
      <details
        className="rule-snapshot"
        data-testid="history-legacy-rule"
        onToggle={(event) => {
          if ((event.currentTarget as HTMLDetailsElement).open) void openRule();
        }}
      >
        <summary>
          시작 당시 조건표 v{run.ruleVersion ?? "—"}{" "}
          <span className="rule-snapshot-summary">
            · <RuleSummary rule={rule} />
          </span>
        </summary>
        <div className="rule-snapshot-body">
          <RuleBody rule={rule} />
        </div>
      </details>
      {note && <Notice>{note}</Notice>}
      <section className="card" aria-labelledby="history-legacy-timeline">
        <header className="card-head">
          <h4 id="history-legacy-timeline">
            기록 타임라인 ({events.length}
            {more ? "+" : ""})
          </h4>
          <Segmented
            label="기록 종류"
            value={filter}
            choices={EVENT_FILTERS.map((item) => ({ value: item, text: EVENT_FILTER_LABELS[item] }))}
            onChange={setFilter}
          />
        </header>
        {tables.length > 1 && (
          <label className="field">
            <span className="field-label">테이블</span>
            <select className="field-input" value={table} onChange={(event) => setTable(event.target.value)}>
              <option value="">전체 테이블</option>
              {tables.map((item) => (
                <option key={item} value={item}>
                  {item}
                </option>
              ))}
            </select>
          </label>
        )}
        <ol className="event-list">
          {shown.map((event) => (
            <li key={event.id} className="event">
              <time className="event-time">{eventTime(event)}</time>
              <span className={`event-kind ${eventKindClass(event)}`}>{EVENT_KINDS[event.kind] ?? event.kind}</span>
              <span className="event-message">
                {eventText(event)}
                {event.kind === "decision" && <Condition text={betCondition(event, rule)} />}
              </span>
            </li>
          ))}
        </ol>
        {more && (
          <div>
            <button type="button" className="button secondary mini" onClick={() => void loadEvents()}>
              기록 더 보기
            </button>
          </div>
        )}
      </section>
    </section>
  );
}

function Stat({ label, value, sub, tone }: { label: string; value: string; sub?: string; tone?: string }) {
  return (
    <div className="stat">
      <span className="stat-label">{label}</span>
      <strong className={tone ? `stat-value ${tone}` : "stat-value"}>{value}</strong>
      {sub && <span className="stat-sub">{sub}</span>}
    </div>
  );
}

const SECOND_CLOCK = new Intl.DateTimeFormat("en-GB", {
  timeZone: "Asia/Seoul",
  hour: "2-digit",
  minute: "2-digit",
  second: "2-digit",
  hour12: false,
});

/** The event's time as hours, minutes and seconds in Seoul; "—" when it carries none. */
function eventTime(event: LegacyEvent): string {
  const at = new Date(String(event.fields.at ?? ""));
  return Number.isNaN(at.getTime()) ? "—" : SECOND_CLOCK.format(at);
}

/** The colour of an event's kind: decisions as bets, settlements as settled, a failed or stopping run as trouble. */
function eventKindClass(event: LegacyEvent): string {
  if (event.kind === "decision") return "kind-bet";
  if (event.kind === "settlement") return "kind-settle";
  const state = String(event.fields.state ?? "");
  if (state === "failed") return "kind-error";
  if (state === "stop_requested" || state === "stopping") return "kind-warn";
  return "kind-state";
}

const PATTERN = /^([PBT]+)(?: → ([PBT]))?$/;

/** A decision's condition: a pattern as beads (small in the timeline, medium in the rule table), any other text as
    it is. */
function Condition({ text, size = "s" }: { text: string; size?: "s" | "m" }) {
  const match = PATTERN.exec(text);
  if (!match) return <small className="muted">{text}</small>;
  return (
    <span className="roadmap">
      <Beads pattern={match[1] ?? ""} size={size} />
      {match[2] && (
        <>
          {" "}
          <span className="roadmap-text">→</span> <Beads pattern={match[2]} size={size} />
        </>
      )}
    </span>
  );
}

function RuleSummary({ rule }: { rule: RuleState }) {
  switch (rule.state) {
    case "folded":
      return <>펼치면 불러옵니다</>;
    case "loading":
      return <>불러오는 중…</>;
    case "ready":
      return (
        <>
          조건 {rule.rule.rows.length}행 · 단계 {rule.rule.ladder.length}
        </>
      );
    case "restorable_no":
    case "damaged":
    case "other_run":
      return <>복원 불가</>;
    case "not_provided":
      return <>서버 미제공</>;
    case "update_required":
      return <>업데이트 필요</>;
    case "failed":
      return <>조회 실패</>;
  }
}

function RuleBody({ rule }: { rule: RuleState }) {
  switch (rule.state) {
    case "ready":
      return (
        <>
          <ol className="rule-entries" aria-label="조건">
            {rule.rule.rows.map((row) => (
              <li key={row.index} className="rule-entry">
                <span className="rule-index">{row.index}</span>
                <Condition text={`${row.pattern} → ${row.bet}`} size="m" />
              </li>
            ))}
          </ol>
          <ol className="rule-ladder" aria-label="단계">
            {rule.rule.ladder.map((step) => (
              <li key={step.step} className="rule-step">
                <span className="rule-index">{step.step}단계</span>
                <span>{formatAmount(step.amount)}</span>
              </li>
            ))}
          </ol>
          <p>
            {rule.rule.resetOnWin ? "이기면 1단계로" : "이기면 같은 단계 유지"} ·{" "}
            {rule.rule.nextOnLoss ? "지면 다음 단계로" : "지면 같은 단계 유지"}
          </p>
        </>
      );
    case "not_provided":
      return (
        <p>
          이 서버는 시작 당시 조건표 조회를 제공하지 않거나(서버 0.15.0 이상 필요) 실행 기록을 찾지 못했습니다. 실행
          상세의 규칙 이름·버전({rule.name} v{rule.version})은 그대로 유효합니다.
        </p>
      );
    case "update_required":
      return (
        <p>
          PC 연결 프로그램이 이 조회를 지원하지 않습니다. Windows 앱을 0.15.0 이상으로 업데이트한 뒤 다시 열어 주세요.
          조건표를 추정해서 표시하지 않습니다.
        </p>
      );
    case "other_run":
      return <p>다른 실행의 조건표가 반환되어 표시하지 않습니다.</p>;
    case "damaged":
    case "restorable_no":
      return (
        <p>
          저장된 조건표 정의가 손상되어 복원할 수 없습니다. 규칙 이름·버전만 확인할 수 있으며 현재 저장본으로 대체하지
          않습니다.
        </p>
      );
    case "failed":
      return <Notice tone="danger">{rule.message}</Notice>;
    default:
      return null;
  }
}
