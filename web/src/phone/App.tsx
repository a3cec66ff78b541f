import { useEffect, useMemo, useRef, useState } from "react";
import { useStore } from "zustand";
import { SESSION_STOP_LABELS } from "../domain/run/stopReasons";
import { codeProblem, deviceNameProblem } from "./checks";
import {
  execPhase,
  feedHasMore,
  feedTables,
  isRunning,
  type PhoneController,
  type PhoneState,
  startBlocking,
  type Tab,
} from "./controller";
import { beadColumns, feedStatus, tableStale } from "./feedStatus";
import {
  APP_LINK,
  CONNECT_PHASE,
  connectFailure,
  EXEC_PHASE,
  errorText,
  formatTime,
  HOST_STATE,
  OUTCOME_WORDS,
  profitWord,
  RUN_STATES,
  relativeTime,
  signedWon,
  VENDOR_LINK,
  won,
} from "./texts";
import { Alert, Chip, Kv, Outcomes } from "./ui";

function usePhone<T>(phone: PhoneController, select: (state: PhoneState) => T): T {
  return useStore(phone.store, select);
}

function useNow(ms: number): number {
  const [now, setNow] = useState(Date.now);
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), ms);
    return () => clearInterval(timer);
  }, [ms]);
  return now;
}

const TABS: readonly (readonly [Tab, string, string])[] = [
  ["home", "⌂", "홈"],
  ["tables", "▦", "테이블"],
  ["settings", "⚙", "설정"],
  ["records", "≡", "기록"],
];

function Frame({
  phone,
  title,
  back,
  action,
  bare = false,
  nav = true,
  children,
}: {
  phone: PhoneController;
  title: string;
  back?: () => void;
  action?: { label: string; text: string; run: () => void };
  bare?: boolean;
  nav?: boolean;
  children: React.ReactNode;
}) {
  const tab = usePhone(phone, (state) => state.tab);
  const heading = useRef<HTMLHeadingElement>(null);
  useEffect(() => {
    const active = document.activeElement;
    if (!active || active === document.body) heading.current?.focus();
    window.scrollTo?.(0, 0);
  }, []);
  return (
    <>
      <header className="mb-header">
        {back && (
          <button type="button" className="mb-btn mb-btn--ghost" aria-label="뒤로" onClick={back}>
            ‹
          </button>
        )}
        <h1 tabIndex={-1} ref={heading} data-testid="phone-title">
          {title}
        </h1>
        {action && (
          <button type="button" className="mb-btn mb-btn--ghost" aria-label={action.label} onClick={action.run}>
            {action.text}
          </button>
        )}
      </header>
      <main className={bare ? "mb-main mb-main--bare" : "mb-main"}>{children}</main>
      {nav && (
        <nav className="mb-nav" aria-label="주 탐색">
          {TABS.map(([key, icon, label]) => (
            <button
              key={key}
              type="button"
              aria-current={tab === key ? "page" : undefined}
              data-testid={`phone-tab-${key}`}
              onClick={() => phone.setTab(key)}
            >
              <span className="mb-nav-icon" aria-hidden="true">
                {icon}
              </span>
              {label}
            </button>
          ))}
        </nav>
      )}
    </>
  );
}

function LinkChips({ phone }: { phone: PhoneController }) {
  const link = usePhone(phone, (state) => state.link);
  const status = usePhone(phone, (state) => state.status);
  const vendor = status === null ? "unknown" : status.vendorDemoSupported ? "closed" : "unsupported";
  return (
    <div className="mb-row">
      <Chip chip={APP_LINK[link]} testId="phone-link" />
      <Chip chip={VENDOR_LINK[vendor]} />
    </div>
  );
}

function HostNotice({ phone, home = false }: { phone: PhoneController; home?: boolean }) {
  const host = usePhone(phone, (state) => state.host);
  const status = usePhone(phone, (state) => state.status);
  if (host === "ready") {
    if (home && status && !status.deviceValidated) {
      return (
        <p className="mb-muted">
          앱 {status.version} · 지원 기능 {status.commands.length}개 ·{" "}
          <span className="mb-badge mb-badge--locked">기기 검증 전</span>
        </p>
      );
    }
    return null;
  }
  const chip = HOST_STATE[host];
  return (
    <Alert tone={chip.tone} title={chip.label} testId="phone-host-notice">
      <p>{chip.detail}</p>
    </Alert>
  );
}

function Connect({ phone }: { phone: PhoneController }) {
  const state = usePhone(phone, (each) => each);
  const [code, setCode] = useState("");
  const [device, setDevice] = useState("");
  const [problem, setProblem] = useState<"code" | "device" | null>(null);
  const [localError, setLocalError] = useState<string | null>(null);
  const codeRef = useRef<HTMLInputElement>(null);
  const deviceRef = useRef<HTMLInputElement>(null);
  const phase =
    state.connectPhase ??
    (state.link === "logout_pending" ? "logout_pending" : state.link === "checking" ? "checking" : "idle");
  const locked = phase !== "idle" || state.host === "missing";
  const submit = (mode: "connect" | "reconnect") => {
    setLocalError(null);
    const codeCheck = codeProblem(code);
    if (codeCheck) {
      setProblem("code");
      setLocalError(codeCheck === "empty" ? "연결 코드가 비어 있습니다." : null);
      phone.store.setState({
        connectError:
          codeCheck === "format" ? { code: "code_format", status: 400, retryAfterSec: null, traceId: null } : null,
      });
      codeRef.current?.focus();
      return;
    }
    const deviceCheck = deviceNameProblem(device);
    if (deviceCheck) {
      setProblem("device");
      setLocalError(deviceCheck);
      deviceRef.current?.focus();
      return;
    }
    setProblem(null);
    void phone.connect(code, device, mode);
  };
  const failure = state.connectError
    ? connectFailure(state.connectError.code, state.connectError.status, state.connectError.retryAfterSec)
    : null;
  const chip = CONNECT_PHASE[phase];
  const reauth = state.reauthOffered && state.caps.reconnect === "present";
  return (
    <Frame phone={phone} title="연결" bare nav={false}>
      <LinkChips phone={phone} />
      {phase !== "idle" && <Chip chip={chip} />}
      <HostNotice phone={phone} />
      {state.lastError && <Alert tone="danger">{state.lastError}</Alert>}
      {state.recoveryHold && (
        <Alert tone="warn" kicker="미확인 요청" testId="phone-recovery-hold">
          <p>{errorText(state.recoveryHold)}</p>
        </Alert>
      )}
      {state.cleanupRequired && state.caps.cleanup !== "absent" && (
        <Alert tone="warn" kicker="정리 필요" title="접속 정보 정리">
          <p>새 접속·다시 접속·접속 종료 전에 서버가 지난 접속 정보를 지웠는지 확인합니다.</p>
          <button type="button" className="mb-btn" disabled={locked} onClick={() => void phone.cleanup()}>
            {phase === "cleanup" ? "정리 확인 중…" : "접속 정보 정리"}
          </button>
        </Alert>
      )}
      {reauth && (
        <Alert tone="info" kicker="다시 접속" title="기록 보존하며 다시 접속" testId="phone-reauth">
          <p>
            서버가 이 기기의 기존 접속 정보를 받지 않습니다(401). 이 기기에 남은 미확인 요청 기록을 보존한 채 같은
            계정의 새 코드로 다시 접속할 수 있습니다.
          </p>
          <button
            type="button"
            className="mb-btn mb-btn--primary"
            disabled={locked}
            data-testid="phone-reauth-submit"
            onClick={() => submit("reconnect")}
          >
            {phase === "reconnecting" ? "다시 접속 중…" : "기록 보존하며 다시 접속"}
          </button>
        </Alert>
      )}
      <form
        className="mb-card"
        onSubmit={(event) => {
          event.preventDefault();
          submit(reauth ? "reconnect" : "connect");
        }}
      >
        <h2>연결 코드로 접속</h2>
        <p className="mb-muted">발급받은 일회용 연결 코드를 입력하세요. 코드는 이 기기에 저장되지 않습니다.</p>
        <label className="mb-field">
          연결 코드
          <input
            ref={codeRef}
            className="mb-input"
            value={code}
            placeholder="connect_…"
            autoCapitalize="off"
            autoCorrect="off"
            spellCheck={false}
            aria-invalid={problem === "code" ? "true" : undefined}
            data-testid="phone-connect-code"
            onChange={(event) => setCode(event.target.value)}
          />
        </label>
        <label className="mb-field">
          기기 이름(표시용)
          <input
            ref={deviceRef}
            className="mb-input"
            value={device}
            placeholder="이 기기"
            maxLength={60}
            aria-invalid={problem === "device" ? "true" : undefined}
            onChange={(event) => setDevice(event.target.value)}
          />
        </label>
        {localError && <p className="mb-field-error">⚠ {localError}</p>}
        {failure && (
          <Alert tone={failure.tone} title={failure.title} testId="phone-connect-error">
            <p>{failure.text}</p>
            <p>{failure.next}</p>
            {state.connectError?.traceId && <p>문의 번호 {state.connectError.traceId}</p>}
          </Alert>
        )}
        <p className="mb-muted">{state.connectSuccess ?? chip.detail}</p>
        <div className="mb-sticky-actions mb-sticky-actions--bare">
          <button
            type="submit"
            className="mb-btn mb-btn--primary mb-btn--block"
            disabled={locked}
            data-testid="phone-connect-submit"
          >
            {phase === "connecting" ? "접속 확인 중…" : phase === "idle" ? "접속" : chip.label}
          </button>
        </div>
      </form>
      <p className="mb-muted">
        앱 접속과 업체 데모 계정 연결은 다른 단계입니다. 접속 뒤에도 업체 연결은 따로 확인해야 합니다.
      </p>
    </Frame>
  );
}

function FeedBox({ phone, withTables = false }: { phone: PhoneController; withTables?: boolean }) {
  const state = usePhone(phone, (each) => each);
  const now = useNow(10_000);
  const feed = feedStatus(state, now);
  return (
    <Alert tone={feed.tone} kicker="결과 수신" title={feed.label}>
      <p>{feed.detail}</p>
      <p className="mb-small">
        마지막 수신 {relativeTime(state.feed?.lastReceivedAt ?? null, now)} · 마지막 조회{" "}
        {state.feedFetchedAt === null ? "조회 전" : relativeTime(state.feedFetchedAt, now)}
        {withTables && state.feed ? ` · 테이블 ${state.feed.tables.length}개` : ""}
      </p>
    </Alert>
  );
}

function ExecutionCard({ phone }: { phone: PhoneController }) {
  const state = usePhone(phone, (each) => each);
  const [asking, setAsking] = useState<"start" | "stop" | null>(null);
  const phase = execPhase(state);
  const row = EXEC_PHASE[phase];
  const busy = state.starting || (state.stopConfirm?.phase === "requested" && isRunning(state.run));
  const blocking = phase === "blocked" ? startBlocking(state) : [];
  const confirm = state.stopConfirm;
  const rule = state.rules.find((each) => each.id === state.selectedRuleId) ?? null;
  const account = state.account;
  return (
    <section className="mb-card" data-testid="phone-exec" data-phase={phase}>
      <h2>
        실행 상태 <span className="mb-badge mb-badge--virtual">가상</span>
      </h2>
      <Chip chip={row} live testId="phone-exec-phase" />
      <p className="mb-muted">{row.detail}</p>
      {blocking.length > 0 && (
        <ul aria-label="차단 사유" data-testid="phone-blocking">
          {blocking.map((reason) => (
            <li key={reason}>{reason}</li>
          ))}
        </ul>
      )}
      {confirm && confirm.phase !== "confirmed" && confirm.phase !== "requested" && (
        <p className="mb-small" data-testid="phone-stop-line">
          중지 요청 {formatTime(new Date(confirm.at).toISOString())} · 서버 상태{" "}
          {confirm.serverState ? (RUN_STATES[confirm.serverState]?.label ?? confirm.serverState) : "미확인"} · 조회{" "}
          {confirm.checks}회
        </p>
      )}
      <div className="mb-row">
        <button
          type="button"
          className="mb-btn mb-btn--primary"
          disabled={!row.start || busy || asking !== null}
          data-testid="phone-start"
          onClick={() => setAsking("start")}
        >
          ▶ 시작
        </button>
        <button
          type="button"
          className="mb-btn mb-btn--danger"
          disabled={!row.stop || busy || asking !== null}
          data-testid="phone-stop"
          onClick={() => setAsking("stop")}
        >
          ⏹ 중지
        </button>
        <button
          type="button"
          className="mb-btn"
          disabled={!row.check || asking !== null}
          data-testid="phone-check"
          onClick={() => void phone.refreshRun()}
        >
          상태 확인
        </button>
      </div>
      <p className="mb-muted">
        실베팅·AI 복사 실행은 이 기기에서 지원하지 않습니다 <span className="mb-badge mb-badge--locked">잠금</span>
      </p>
      {asking && (
        <div className="mb-alert" data-tone="info" role="dialog" aria-modal="true" data-testid="phone-confirm">
          <strong>{asking === "start" ? "가상 실행을 시작할까요?" : "실행을 중지할까요?"}</strong>
          {asking === "start" ? (
            <>
              <p>저장된 조건으로 서버가 가상 정산을 시작합니다. 실제 주문은 없습니다.</p>
              <p>
                시작을 누르면 규칙·계정의 최신 버전을 다시 조회하고 시작 전 검사를 통과한 뒤에만 시작 요청을 보냅니다.
                아래 값이 그 사이 바뀌면 시작하지 않습니다.
              </p>
              <h3>시작 전 확인</h3>
              {rule && account ? (
                <Kv
                  rows={[
                    ["규칙", `${rule.name} v${rule.version}`],
                    [
                      "서식",
                      `${rule.entries.length}개 · 최대 ${won(Math.max(0, ...rule.ladder.map((step) => step.amount)))}`,
                    ],
                    ["계정 버전", `v${account.version}`],
                    ["예산", account.budget === null ? "—" : won(account.budget)],
                    [
                      "중지 한도",
                      `${account.stopLoss === null ? "—" : won(account.stopLoss)} / ${account.stopWin === null ? "—" : won(account.stopWin)}`,
                    ],
                    ["동시 테이블 · 최대 회차", `${account.maxTables ?? "—"} · ${account.maxRounds ?? "—"}`],
                    ["조회 시각", formatTime(new Date().toISOString())],
                  ]}
                />
              ) : (
                <p>
                  {rule || account
                    ? "규칙과 계정 중 한쪽만 조회됐습니다. 시작 시 서버가 나머지를 다시 조회합니다."
                    : "규칙·계정 요약이 아직 없습니다. 시작 시 서버가 최신 규칙·계정 버전을 다시 조회합니다."}
                </p>
              )}
              {state.summaryStale && <p>확인 중 값이 바뀌었습니다 — 다시 확인하세요</p>}
            </>
          ) : (
            <p>중지는 요청이며, 서버의 완료 확인을 받을 때까지 완료로 표시하지 않습니다.</p>
          )}
          <div className="mb-row">
            <button
              type="button"
              className={asking === "start" ? "mb-btn mb-btn--primary" : "mb-btn mb-btn--danger"}
              disabled={busy || (asking === "start" && state.summaryStale)}
              data-testid="phone-confirm-yes"
              onClick={() => {
                const step = asking === "start" ? phone.start() : phone.stop();
                setAsking(null);
                void step;
              }}
            >
              {busy ? "요청 중…" : asking === "start" ? "시작" : "중지"}
            </button>
            <button type="button" className="mb-btn" onClick={() => setAsking(null)}>
              취소
            </button>
          </div>
        </div>
      )}
    </section>
  );
}

function Home({ phone }: { phone: PhoneController }) {
  const state = usePhone(phone, (each) => each);
  const now = useNow(10_000);
  const first = state.feed?.tables[0];
  return (
    <Frame
      phone={phone}
      title="홈"
      action={{ label: "계정·기기", text: "👤", run: () => phone.open({ kind: "account" }) }}
    >
      <LinkChips phone={phone} />
      <HostNotice phone={phone} home />
      {state.lastError && (
        <Alert tone="danger" testId="phone-error">
          {state.lastError}
        </Alert>
      )}
      {state.recoveryHold && (
        <Alert tone="warn" kicker="미확인 요청">
          <p>{errorText(state.recoveryHold)}</p>
        </Alert>
      )}
      <FeedBox phone={phone} withTables />
      <ExecutionCard phone={phone} />
      {first && (
        <section className="mb-card">
          <h2>최근 결과</h2>
          <p>
            {first.name} · {first.roundNo === null ? "회차 —" : `${first.roundNo}회차`} · 수신{" "}
            {relativeTime(first.lastReceivedAt, now)}
            {tableStale(first.lastReceivedAt, now) ? " · 오래됨" : ""}
          </p>
          <Outcomes outcomes={first.history.slice(-5)} label={`${first.name} 최근 5결과`} />
        </section>
      )}
      <section className="mb-card">
        <h2>확인 필요</h2>
        <p className="mb-muted" data-testid="phone-home-orders">
          이 기기에서는 주문 목록을 조회하지 않습니다(확인 필요 주문이 없다는 뜻은 아닙니다)
        </p>
      </section>
    </Frame>
  );
}

function Tables({ phone }: { phone: PhoneController }) {
  const feed = usePhone(phone, (state) => state.feed);
  const more = usePhone(phone, (state) => state.feedMore);
  const hasMore = usePhone(phone, feedHasMore);
  const tables = useMemo(() => feedTables({ feed, feedMore: more }), [feed, more]);
  const now = useNow(10_000);
  return (
    <Frame phone={phone} title="테이블">
      <p className="mb-row mb-row--between">
        전역 확정 결과(서버 저장) · 업체 로그인 상태가 아닙니다
        <button type="button" className="mb-btn" onClick={() => void phone.refreshFeed(true)}>
          다시 조회
        </button>
      </p>
      <FeedBox phone={phone} />
      {feed && (
        <p className="mb-muted" data-testid="phone-feed-pages">
          표시 {tables.length}개 / 전체 {feed.totalTables ?? tables.length}개 · 페이지 1~{more.lastPage}
        </p>
      )}
      {more.totalChanged && (
        <Alert tone="warn" title="테이블 수가 바뀌었습니다">
          <p>페이지를 받는 사이 서버의 전체 테이블 수가 바뀌었습니다. 「다시 조회」로 처음부터 다시 받아 주세요.</p>
        </Alert>
      )}
      {!feed ? (
        <p className="mb-empty">테이블을 불러오는 중…</p>
      ) : tables.length === 0 ? (
        <p className="mb-empty">표시할 테이블이 없습니다.</p>
      ) : (
        <ul className="mb-list" aria-label="테이블 목록">
          {tables.map((table) => (
            <li key={table.id}>
              <button
                type="button"
                className="mb-list-item"
                onClick={() => phone.open({ kind: "table", id: table.id })}
              >
                <span>
                  <b>{table.name}</b>
                  {tableStale(table.lastReceivedAt, now) && <span className="mb-badge mb-badge--stale">오래됨</span>}
                  <small>{table.roundNo === null ? "회차 —" : `${table.roundNo}회차`}</small>
                </span>
                <Outcomes outcomes={table.history.slice(-5)} label={`${table.name} 최근 5결과`} />
              </button>
            </li>
          ))}
        </ul>
      )}
      {hasMore && (
        <button
          type="button"
          className="mb-btn mb-btn--block"
          disabled={more.loading}
          data-testid="phone-feed-more"
          onClick={() => void phone.loadMoreFeed()}
        >
          {more.loading ? "다음 페이지 조회 중…" : "더 보기(다음 페이지)"}
        </button>
      )}
      {more.error && (
        <Alert tone="warn" testId="phone-feed-more-error">
          <p>{more.error} 이미 받은 페이지는 그대로 있습니다.</p>
        </Alert>
      )}
    </Frame>
  );
}

function TableDetail({ phone, id }: { phone: PhoneController; id: string }) {
  const feed = usePhone(phone, (state) => state.feed);
  const more = usePhone(phone, (state) => state.feedMore);
  const table = useMemo(
    () => feedTables({ feed, feedMore: more }).find((each) => each.id === id) ?? null,
    [feed, more, id],
  );
  const now = useNow(10_000);
  const back = () => phone.open(null);
  if (!table) {
    return (
      <Frame phone={phone} title="테이블" back={back}>
        <p className="mb-empty">이 테이블은 더 이상 목록에 없습니다. 마지막 조회에서 사라졌을 수 있습니다.</p>
      </Frame>
    );
  }
  const count = (outcome: string) => table.history.filter((each) => each === outcome).length;
  return (
    <Frame phone={phone} title={table.name} back={back}>
      <p>
        {table.roundNo === null ? "회차 —" : `${table.roundNo}회차`}
        {tableStale(table.lastReceivedAt, now) ? " · 오래됨 · 60초 이상 새 결과 없음" : ""}
      </p>
      <Kv
        rows={[
          ["공급사", table.provider || "—"],
          ["마지막 수신", `${formatTime(table.lastReceivedAt)} (${relativeTime(table.lastReceivedAt, now)})`],
          ["회차 식별자", table.id],
        ]}
      />
      <p>
        {OUTCOME_WORDS.P} {count("P")} · {OUTCOME_WORDS.B} {count("B")} · {OUTCOME_WORDS.T} {count("T")}
      </p>
      <p className="mb-muted">마감 타이머는 서버가 주지 않으면 그리지 않습니다.</p>
      <h2>구슬 로드 (최근 {table.history.length}건)</h2>
      {table.history.length === 0 ? (
        <p className="mb-empty">결과가 없습니다.</p>
      ) : (
        <div className="mb-bead" data-testid="phone-bead">
          {beadColumns(table.history).map((column, x) => (
            <div key={x} className="mb-bead-col">
              {column.map((outcome, y) => (
                <span key={`${x}-${y}`} className="mb-outcome" data-o={outcome}>
                  {outcome}
                </span>
              ))}
            </div>
          ))}
        </div>
      )}
      {table.recent.length > 0 && (
        <>
          <h2>최근 결과 상세</h2>
          <ul className="mb-list">
            {table.recent.map((item, index) => (
              <li key={`${index}-${String(item.at)}`} className="mb-list-item">
                <b>{OUTCOME_WORDS[item.winner as "P"] ?? item.winner}</b>
                <small>{typeof item.at === "string" ? formatTime(item.at) : "—"}</small>
              </li>
            ))}
          </ul>
        </>
      )}
    </Frame>
  );
}

function Settings({ phone }: { phone: PhoneController }) {
  const state = usePhone(phone, (each) => each);
  const [search, setSearch] = useState("");
  if (state.caps.rules !== "present" || state.caps.account !== "present") {
    return (
      <Frame phone={phone} title="설정 · 규칙 선택">
        <section className="mb-card">
          <h2>
            설정{" "}
            <span className="mb-chip" data-tone="neutral">
              준비 중
            </span>
          </h2>
          <p className="mb-muted">이 앱 버전에서는 규칙과 계정 한도를 조회할 수 없습니다.</p>
        </section>
      </Frame>
    );
  }
  const rules = state.rules.filter((rule) => !rule.isArchived);
  const shown = rules.filter((rule) => rule.name.toLowerCase().includes(search.trim().toLowerCase()));
  const selected = rules.find((rule) => rule.id === state.selectedRuleId);
  const account = state.account;
  const running = isRunning(state.run);
  return (
    <Frame phone={phone} title="설정 · 규칙 선택">
      <section className="mb-card">
        <h2 className="mb-row mb-row--between">
          시작에 쓸 규칙
          <button type="button" className="mb-btn" onClick={() => void phone.loadRulesAndAccount()}>
            {state.rulesState === "loading" ? "조회 중…" : "다시 조회"}
          </button>
        </h2>
        <p className="mb-muted">
          서버에 저장된 규칙 중 하나를 고릅니다. 이 기기에서는 규칙을 만들거나 고칠 수 없습니다. 실행 중이면 다음
          실행부터 적용됩니다.
        </p>
        {state.rulesState === "failed" && <Alert tone="danger" title="규칙을 조회하지 못했습니다" />}
        {state.selectionNote && (
          <Alert tone="warn" title="선택했던 규칙이 목록에 없습니다">
            {state.selectionNote}
          </Alert>
        )}
        {state.rulesState === "loading" && <p className="mb-muted">규칙 목록을 불러오는 중…</p>}
        {state.rulesState === "loaded" && rules.length === 0 && (
          <p className="mb-empty">
            저장된 규칙이 없습니다. 이 기기에서는 규칙을 만들 수 없습니다. 규칙이 저장된 뒤 「다시 조회」를 누르세요.
          </p>
        )}
        {rules.length > 0 && (
          <>
            <p className="mb-small">
              규칙 {rules.length}개(서버 전체 {state.rulesTotal}개 · 보관 제외)
            </p>
            {state.rulesTotal !== state.rules.length && (
              <p className="mb-small">
                서버 전체 {state.rulesTotal}개 중 {state.rules.length}개를 받았습니다(형식이 맞지 않는 항목은 제외).
              </p>
            )}
            <label className="mb-field">
              이름으로 찾기
              <input
                className="mb-input"
                placeholder="규칙 이름 일부"
                value={search}
                onChange={(event) => setSearch(event.target.value)}
              />
            </label>
            {shown.length === 0 && (
              <p className="mb-empty">
                「{search}」과 일치하는 규칙이 없습니다. 검색어를 지우면 전체 {rules.length}개가 다시 보입니다.
              </p>
            )}
            <div className="mb-pills">
              {shown.map((rule) => (
                <div key={rule.id} className="mb-list-item">
                  <button
                    type="button"
                    className="mb-pill"
                    aria-pressed={rule.id === state.selectedRuleId}
                    disabled={running}
                    data-testid={`phone-rule-${rule.id}`}
                    onClick={() => phone.selectRule(rule.id)}
                  >
                    {rule.name || "(이름 없음)"} v{rule.version}
                  </button>
                  <small>
                    서식 {rule.entries.length}개 · 단계 {rule.ladder.length}개 · 수정 {formatTime(rule.updatedAt)}
                  </small>
                  <button
                    type="button"
                    className="mb-btn mb-btn--link"
                    onClick={() => phone.open({ kind: "rule", id: rule.id })}
                  >
                    상세
                  </button>
                </div>
              ))}
            </div>
            {selected && (
              <p data-testid="phone-selected">
                선택: {selected.name} v{selected.version}
                <br />
                선택 요약 — {selected.name} v{selected.version} · 서식 {selected.entries.length}개 ·{" "}
                {selected.ladder.length > 0
                  ? `단계 ${selected.ladder.length}개 · 최대 ${won(Math.max(...selected.ladder.map((step) => step.amount)))}`
                  : "단계 없음"}
              </p>
            )}
          </>
        )}
      </section>
      <section className="mb-card">
        <h2>
          계정 한도(서버 값){" "}
          <span className="mb-chip" data-tone="neutral">
            {account ? `v${account.version}` : "미조회"}
          </span>
        </h2>
        {account && (
          <Kv
            rows={[
              ["예산", account.budget === null ? "—" : won(account.budget)],
              ["손실 중지", account.stopLoss === null ? "—" : won(account.stopLoss)],
              ["이익 중지", account.stopWin === null ? "—" : won(account.stopWin)],
              ["동시 테이블", `${account.maxTables ?? "—"}개 (상한 ${account.maxTablesBound ?? "—"})`],
              ["최대 회차", String(account.maxRounds ?? "—")],
              ["대상 테이블", account.targets.length > 0 ? `${account.targets.length}개` : "전체"],
            ]}
          />
        )}
        <p className="mb-muted">
          한도 편집은 이 기기에서 아직 제공하지 않습니다. 시작 시 서버가 이 버전으로 검증하며, 버전이 바뀌면 시작 전
          검사가 거절합니다.
        </p>
      </section>
    </Frame>
  );
}

function RuleDetail({ phone, id }: { phone: PhoneController; id: string }) {
  const rule = usePhone(phone, (state) => state.rules.find((each) => each.id === id) ?? null);
  const selected = usePhone(phone, (state) => state.selectedRuleId === id);
  return (
    <Frame phone={phone} title="규칙 상세" back={() => phone.open(null)}>
      {rule && (
        <section className="mb-card">
          <h2>
            {rule.name} {rule.isArchived && <span className="mb-badge">보관됨</span>}
            {selected && (
              <span className="mb-chip" data-tone="ok">
                시작에 선택됨
              </span>
            )}
          </h2>
          <p>{rule.description || "(설명 없음)"}</p>
          <Kv
            rows={[
              ["버전", `v${rule.version}`],
              ["수정", formatTime(rule.updatedAt)],
              ["만든 날", formatTime(rule.createdAt)],
            ]}
          />
          <p className="mb-muted">읽기 전용입니다. 규칙 생성·편집·저장은 이 기기에서 제공하지 않습니다.</p>
          <h3>서식 {rule.entries.length}개</h3>
          <p className="mb-muted">최근 결과가 왼쪽부터 순서대로 일치하면 오른쪽 방향으로 베팅합니다.</p>
          {rule.entries.length === 0 ? (
            <p className="mb-empty">서식이 없어 이 규칙은 주문을 만들지 않습니다.</p>
          ) : (
            <ol>
              {rule.entries.map((entry) => (
                <li key={entry.id}>
                  {OUTCOME_WORDS[entry.bet]} 베팅 <Outcomes outcomes={entry.pattern} label="패턴" />
                  <small>
                    패턴 {entry.pattern.length}개:{" "}
                    {entry.pattern.map((each) => OUTCOME_WORDS[each as "P"] ?? each).join(" → ") || "없음"} →{" "}
                    {OUTCOME_WORDS[entry.bet]}
                  </small>
                </li>
              ))}
            </ol>
          )}
          <h3>단계 {rule.ladder.length}개</h3>
          {rule.ladder.length === 0 ? (
            <p className="mb-empty">단계가 없어 이 규칙은 주문을 만들지 않습니다.</p>
          ) : (
            <>
              <ol>
                {rule.ladder.map((step) => (
                  <li key={step.step}>{won(step.amount)}</li>
                ))}
              </ol>
              <p className="mb-small">최대 {won(Math.max(...rule.ladder.map((step) => step.amount)))}</p>
            </>
          )}
          <p className="mb-small">
            {rule.onWin === "reset" ? "적중 시 1단계로 돌아감" : "적중 시 현재 단계 유지"} ·{" "}
            {rule.onLoss === "next" ? "미적중 시 다음 단계로" : "미적중 시 현재 단계 유지"}
          </p>
        </section>
      )}
    </Frame>
  );
}

function Records({ phone }: { phone: PhoneController }) {
  const run = usePhone(phone, (state) => state.run);
  const profit = run ? (run.book.current ?? 0) - (run.book.start ?? run.book.current ?? 0) : 0;
  return (
    <Frame phone={phone} title="기록" action={{ label: "다시 조회", text: "↻", run: () => void phone.refreshRun() }}>
      <Alert tone="info" title="현재 실행만">
        <p>
          이 기기에서는 지금 진행 중인 실행 한 건만 확인할 수 있습니다. 지난 실행 기록 조회는 아직 제공되지 않습니다.
        </p>
      </Alert>
      <Alert tone="neutral" title="확인 필요 주문">
        <p data-testid="phone-records-orders">
          이 기기에서는 주문 목록을 조회하지 않습니다(확인 필요 주문이 없다는 뜻은 아닙니다)
        </p>
      </Alert>
      {run ? (
        <button
          type="button"
          className="mb-list-item"
          data-testid="phone-run-row"
          onClick={() => phone.open({ kind: "run" })}
        >
          <b>
            {run.ruleName} <span className="mb-badge mb-badge--virtual">가상</span>
          </b>
          <span>{formatTime(run.startedAt)}</span>
          <Chip chip={RUN_STATES[run.state] ?? { label: run.state, tone: "neutral" }} />
          <span className="mb-profit">
            {signedWon(profit)} {profitWord(profit)}
          </span>
          <small>
            정산 {run.book.settledRounds}회 ·{" "}
            {run.book.unsettledRounds === 0 ? "미정산 없음" : `미정산 ${run.book.unsettledRounds}회`}
          </small>
          {run.eventsTruncated && <span className="mb-badge">기록 일부만</span>}
          {!run.configAvailable && <span className="mb-badge">설정 손상 — 규칙 스냅샷 없음</span>}
          {run.stopReason && <small>종료 사유: {SESSION_STOP_LABELS[run.stopReason] ?? run.stopReason}</small>}
        </button>
      ) : (
        <p className="mb-empty">진행 중인 실행이 없습니다. 지난 실행 기록은 이 기기에서 조회하지 않습니다.</p>
      )}
      <p className="mb-muted">
        이 기기에서는 현재 실행 기록만 확인할 수 있습니다. 지난 실행 기록 조회는 아직 제공되지 않습니다.
      </p>
    </Frame>
  );
}

function RunDetail({ phone }: { phone: PhoneController }) {
  const run = usePhone(phone, (state) => state.run);
  if (!run) return <Records phone={phone} />;
  const profit = (run.book.current ?? 0) - (run.book.start ?? run.book.current ?? 0);
  return (
    <Frame phone={phone} title="실행 상세" back={() => phone.open(null)}>
      <Kv
        rows={[
          ["시작", formatTime(run.startedAt)],
          ["종료", run.endedAt ? formatTime(run.endedAt) : "진행 중"],
          ["손익", signedWon(profit)],
          ["판돈 합계", won(run.book.staked)],
          ["정산 회차", String(run.book.settledRounds)],
          ["관찰 회차", String(run.observedRounds)],
          ["규칙 버전", run.ruleVersion === null ? "—" : `v${run.ruleVersion}`],
          ["종료 사유", run.stopReason ? (SESSION_STOP_LABELS[run.stopReason] ?? run.stopReason) : "—"],
        ]}
      />
      {run.book.unsettledRounds > 0 && <p>미정산 회차가 남아 있습니다 — 손익은 정산이 끝나야 확정됩니다.</p>}
      <p className="mb-muted">시작 당시 조건표는 이 기기 버전에서 조회할 수 없습니다.</p>
      <h2>이벤트 {run.events.length}개</h2>
      {run.events.length === 0 ? (
        <p className="mb-empty">이벤트가 없습니다.</p>
      ) : (
        <ul className="mb-list">
          {run.events.map((event, index) => (
            <li key={`${index}-${event.at}`}>
              {event.message}{" "}
              <small>
                {formatTime(event.at)} · {event.kind}
              </small>
            </li>
          ))}
        </ul>
      )}
    </Frame>
  );
}

function ReturnCheck({ phone }: { phone: PhoneController }) {
  const state = usePhone(phone, (each) => each);
  const check = state.returnCheck;
  if (!check) return null;
  const stopOpen = state.stopConfirm !== null && state.stopConfirm.phase !== "confirmed";
  return (
    <Frame phone={phone} title="상태 확인" bare nav={false}>
      <Alert
        tone={check.phase === "failed" ? "danger" : check.phase === "done" ? "ok" : "info"}
        kicker="앱 복귀"
        title={
          check.phase === "checking"
            ? "상태 확인 중"
            : check.phase === "failed"
              ? "상태를 확인하지 못했습니다"
              : "상태 확인 완료"
        }
      >
        {check.phase === "checking" && (
          <>
            <p>화면으로 돌아왔습니다. 인증 → 현재 실행 → 미확인 요청 순서로 서버에서 확인하는 중입니다.</p>
            <p>확인 전에는 아무것도 시작하지 않습니다.</p>
          </>
        )}
        {check.phase === "failed" && (
          <>
            <p>{check.error ?? "서버 응답이 없습니다."}</p>
            <p>마지막으로 알던 상태를 그대로 두고, 새 실행을 시작하지 않습니다.</p>
          </>
        )}
        {check.phase === "done" && (
          <>
            <p>
              {state.run
                ? `서버 확인: ${RUN_STATES[state.run.state]?.label ?? state.run.state} ${formatTime(state.run.startedAt)}`
                : "서버 확인: 진행 중인 실행이 없습니다."}
            </p>
            {stopOpen && <p>이전 중지의 완료가 아직 확인되지 않았습니다. 새로 시작할 수 없습니다.</p>}
            <p>복귀만으로는 실행을 다시 시작하지 않습니다.</p>
          </>
        )}
      </Alert>
      <div className="mb-row">
        <button type="button" className="mb-btn" onClick={() => void phone.returnCheck()}>
          다시 확인
        </button>
        <button type="button" className="mb-btn mb-btn--primary" onClick={() => phone.closeReturnCheck()}>
          홈으로
        </button>
      </div>
    </Frame>
  );
}

function Account({ phone }: { phone: PhoneController }) {
  const state = usePhone(phone, (each) => each);
  return (
    <Frame phone={phone} title="계정·기기" back={() => phone.open(null)} nav={false}>
      <p>
        {state.displayName ?? "—"} <Chip chip={APP_LINK[state.link]} />
      </p>
      <Kv
        rows={[
          ["기기 이름", "이 기기"],
          ["앱 버전", state.status?.version ?? "확인 불가"],
        ]}
      />
      <p className="mb-muted">
        설치 버전·최소 지원 버전 확인은 아직 이 기기에서 제공되지 않습니다. 업데이트 안내는 확인이 가능해진 뒤
        표시됩니다.
      </p>
      <Alert tone="warn" title="접속 종료">
        <p>
          {state.link === "logout_pending"
            ? "서버의 로그아웃 확인을 기다리는 중입니다. 확인 전에는 로그아웃된 것이 아닙니다."
            : "접속을 종료하면 이 기기의 연결이 해제되며 다시 접속하려면 새 연결 코드가 필요합니다. 진행 중인 실행은 이어받지 않습니다."}
        </p>
        <button
          type="button"
          className="mb-btn mb-btn--danger"
          disabled={state.link !== "linked" || state.loggingOut}
          onClick={() => void phone.logout()}
        >
          {state.loggingOut ? "접속 종료 확인 중…" : "접속 종료"}
        </button>
      </Alert>
    </Frame>
  );
}

/** The phone page: the connect screen while not linked, else four tabs with their sub-screens. */
export function PhoneApp({ phone }: { phone: PhoneController }) {
  const link = usePhone(phone, (state) => state.link);
  const tab = usePhone(phone, (state) => state.tab);
  const sub = usePhone(phone, (state) => state.sub);
  const returning = usePhone(phone, (state) => state.returnCheck !== null);
  useEffect(() => {
    const visible = () => {
      if (document.visibilityState === "visible") void phone.returnCheck();
    };
    document.addEventListener("visibilitychange", visible);
    return () => document.removeEventListener("visibilitychange", visible);
  }, [phone]);
  let screen: React.ReactNode;
  if (link !== "linked") screen = <Connect phone={phone} />;
  else if (returning) screen = <ReturnCheck phone={phone} />;
  else if (sub?.kind === "account") screen = <Account phone={phone} />;
  else if (sub?.kind === "table") screen = <TableDetail phone={phone} id={sub.id} />;
  else if (sub?.kind === "rule") screen = <RuleDetail phone={phone} id={sub.id} />;
  else if (sub?.kind === "run") screen = <RunDetail phone={phone} />;
  else if (tab === "tables") screen = <Tables phone={phone} />;
  else if (tab === "settings") screen = <Settings phone={phone} />;
  else if (tab === "records") screen = <Records phone={phone} />;
  else screen = <Home phone={phone} />;
  return (
    <div className="mb-root" key={`${link}-${tab}-${sub?.kind ?? ""}`}>
      {screen}
    </div>
  );
}
