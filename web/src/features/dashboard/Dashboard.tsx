import { useEffect, useMemo, useState } from "react";
import { CHIP_AMOUNTS, isOutcome, isSide, SIDE_LABELS } from "../../domain/baccarat";
import { PHASE_LABELS, secondsLeft, type TableState } from "../../domain/feed";
import { formatAmount, formatSignedWon, formatTime, formatWon } from "../../domain/format";
import { SERVER_STATE_LABELS, stopConfirmationText } from "../../domain/run";
import { type LiveStrategy, ROOM_LABELS, ruleSummary, SYSTEM_NAMES, setPatterns } from "../../domain/strategy";
import { shownTables } from "../../state/live/derived";
import { useLive, useLiveController, useSessionController, useStore } from "../../state/providers";
import { bridgeConnectionText, FEED_CONNECTIONS } from "../../state/sessionTexts";
import { InfoTip } from "../../ui/InfoTip";
import { TID } from "../../ui/testIds";
import { PanelBoundary } from "../shell/boundaries";
import "./dashboard.css";

/** The dashboard as the interface core needs it: the link, a run to start and watch, the tables and the log. */
export function Dashboard() {
  useEffect(() => {
    document.documentElement.dataset.theme = "dark";
    document.title = "대시보드";
  }, []);
  return (
    <div className="dashboard" data-testid={TID.shell}>
      <PanelBoundary panel="top_stats">
        <TitleBar />
        <TopStats />
      </PanelBoundary>
      <div className="dashboard-body">
        <PanelBoundary panel="table_grid">
          <TableGrid />
        </PanelBoundary>
        <PanelBoundary panel="settings_panel">
          <aside className="side">
            <VendorPanel />
            <StrategyPanel />
            <LogPanel />
          </aside>
        </PanelBoundary>
      </div>
      <BottomBar />
    </div>
  );
}

function TitleBar() {
  const session = useSessionController();
  const profile = useStore((state) => state.auth.profile);
  const notice = useStore((state) => state.auth.notice);
  const snapshot = useStore((state) => state.native.snapshot);
  const feed = useStore((state) => state.feed);
  const [busy, setBusy] = useState(false);
  const bridge = snapshot ? bridgeConnectionText(snapshot.connection) : null;
  const feedText = feed ? FEED_CONNECTIONS[feed.connection] : null;
  return (
    <header className="title-bar" data-testid={TID.titleBar} data-drag-region>
      <span className="logo" role="img" aria-label="QUORVANE">
        <span className="logo-lead">QUOR</span>
        <span className="logo-tail">VANE</span>
      </span>
      <h1>📊 멀티 베팅 대시보드</h1>
      <span className="mode-badge">
        <span className="visually-hidden">현재 모드: </span>가상 모드 <small>실제 자금 사용 없음</small>
      </span>
      <span className="spacer" />
      {bridge && (
        <span className={`status tone-${bridge.tone}`} title={bridge.detail}>
          {bridge.title}
        </span>
      )}
      {feedText && (
        <span className={`status tone-${feedText.tone}`} title={feedText.detail}>
          {feedText.title}
        </span>
      )}
      <span className="account">{profile?.displayName ?? (profile ? `#${profile.id}` : "")}</span>
      <button
        type="button"
        disabled={busy}
        onClick={async () => {
          setBusy(true);
          await session.logout().catch(() => {});
          setBusy(false);
        }}
      >
        접속 종료
      </button>
      {notice && <p className="title-notice tone-warn">{notice}</p>}
    </header>
  );
}

function TopStats() {
  const ledger = useLive((state) => state.ledger);
  const run = useLive((state) => state.run);
  const mode = useLive((state) => state.mode);
  return (
    <section className="top-stats" data-testid={TID.topStats}>
      <Stat label="가상 잔액" value={formatWon(ledger.balance)} testId={TID.virtualBalance} />
      <Stat label="총 베팅" value={formatWon(ledger.totalStaked)} testId={TID.totalBet} />
      <Stat label="정산 대기" value={formatWon(ledger.pending)} testId={TID.pending} />
      <Stat
        label="손익"
        value={formatSignedWon(ledger.profit)}
        testId={TID.profit}
        tone={ledger.profit > 0 ? "ok" : ledger.profit < 0 ? "danger" : undefined}
      />
      <Stat label="적중 · 미적중 · 무승부" value={`${ledger.wins} · ${ledger.losses} · ${ledger.pushes}`} />
      <Stat
        label="실행"
        value={run === "running" ? "진행 중" : run === "stopped" ? "중지됨" : "대기"}
        sub={run === "idle" ? undefined : mode === "server" ? "서버 기록" : "이 PC 에서 계산"}
      />
    </section>
  );
}

function Stat({
  label,
  value,
  sub,
  testId,
  tone,
}: {
  label: string;
  value: string;
  sub?: string;
  testId?: string;
  tone?: string;
}) {
  return (
    <div className="stat">
      <span className="stat-label">{label}</span>
      <strong className={tone ? `tone-${tone}` : undefined} data-testid={testId}>
        {value}
      </strong>
      {sub && <small>{sub}</small>}
    </div>
  );
}

function TableGrid() {
  const live = useLiveController();
  const tables = useLive((state) => state.tables);
  const hidden = useLive((state) => state.hidden);
  const keywords = useLive((state) => state.keywords);
  const sortKey = useLive((state) => state.sortKey);
  const tableStates = useLive((state) => state.tableStates);
  const bets = useLive((state) => state.bets);
  const badges = useLive((state) => state.roomBadges);
  const distribution = useLive((state) => state.distribution);
  const shown = useMemo(
    () => shownTables(live.state),
    [live, tables, hidden, keywords, sortKey, tableStates, bets, badges, distribution],
  );
  if (shown.length === 0) {
    return (
      <section className="grid empty" data-testid={TID.gridEmpty}>
        <p>아직 들어온 테이블이 없습니다. 오른쪽에서 업체 창을 열고 멀티플레이 화면까지 들어가 주세요.</p>
      </section>
    );
  }
  return (
    <section className="grid" data-testid={TID.grid}>
      {shown.map((table) => (
        <TableCard key={table.id} table={table} />
      ))}
    </section>
  );
}

function useNow(intervalMs = 500): number {
  const [now, setNow] = useState(Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), intervalMs);
    return () => clearInterval(timer);
  }, [intervalMs]);
  return now;
}

function TableCard({ table }: { table: TableState }) {
  const live = useLiveController();
  const runState = useLive((state) => state.tableStates[table.id]);
  const bets = useLive((state) => state.bets);
  const run = useLive((state) => state.run);
  const now = useNow();
  const left = secondsLeft(table, now);
  const pending = bets.filter((bet) => bet.tableId === table.id && bet.outcome === "pending");
  const step = runState?.step ?? 1;
  return (
    <article className={`card phase-${table.phase}`} data-testid={TID.card(table.id)}>
      <header>
        <strong>{table.name}</strong>
        <span className="phase">
          {PHASE_LABELS[table.phase]}
          {left !== null && ` · ${Math.ceil(left)}초`}
        </span>
      </header>
      <div className="beads" data-testid={TID.cardRoad(table.id)}>
        {table.history.slice(-36).map((outcome, index) => (
          <span key={index} className={`bead bead-${outcome}`} role="img" aria-label={SIDE_LABELS[outcome]}>
            {outcome}
          </span>
        ))}
      </div>
      <p className="card-stats" data-testid={TID.cardStats(table.id)}>
        P {table.counts.p} · B {table.counts.b} · T {table.counts.t}
        {pending.map((bet) => (
          <span key={bet.id} className={`pending-bet side-${bet.side}`}>
            {SIDE_LABELS[bet.side]} {formatAmount(bet.amount)}
          </span>
        ))}
      </p>
      <div className="card-bets">
        <button
          type="button"
          className="bet-p"
          data-testid={TID.betCellP}
          disabled={run !== "running"}
          onClick={() => void live.placeManualBet(table.id, "P")}
        >
          플레이어
        </button>
        <button
          type="button"
          className="bet-b"
          data-testid={TID.betCellB}
          disabled={run !== "running"}
          onClick={() => void live.placeManualBet(table.id, "B")}
        >
          뱅커
        </button>
      </div>
      <footer className="step-footer" data-testid={TID.stepFooter}>
        <span className="step-badge" data-testid={TID.stepBadge}>
          {runState?.stop ? `중지 (${runState.stop.reason})` : `${step}단계`}
          {runState && runState.waitRounds > 0 && ` · 대기 ${runState.waitRounds}`}
        </span>
        <button
          type="button"
          data-testid={TID.stepMinus}
          disabled={run !== "running"}
          onClick={() => void live.setTableStep(table.id, -1)}
        >
          −
        </button>
        <button
          type="button"
          data-testid={TID.stepReset}
          disabled={run !== "running"}
          onClick={() => void live.resetTableStep(table.id)}
        >
          1
        </button>
        <button
          type="button"
          data-testid={TID.stepPlus}
          disabled={run !== "running"}
          onClick={() => void live.setTableStep(table.id, 1)}
        >
          +
        </button>
        {runState?.stop ? (
          <button type="button" data-testid={TID.stepRestart} onClick={() => void live.restartTable(table.id)}>
            재시작
          </button>
        ) : (
          <button
            type="button"
            data-testid={TID.stepExclude}
            disabled={run !== "running"}
            onClick={() => void live.excludeTable(table.id)}
          >
            빼기
          </button>
        )}
      </footer>
    </article>
  );
}

function VendorPanel() {
  const live = useLiveController();
  const url = useLive((state) => state.vendorUrl);
  const vendorState = useLive((state) => state.vendorState);
  const diagnostics = useLive((state) => state.diagnostics);
  const [problem, setProblem] = useState<string | null>(null);
  const labels = { closed: "닫힘", opening: "여는 중", open: "열림" } as const;
  return (
    <section className="panel" data-testid={TID.vendorPanel}>
      <h2>업체 창</h2>
      <label htmlFor="vendor-url">게임 사이트 주소</label>
      <input
        id="vendor-url"
        data-testid={TID.vendorUrl}
        value={url}
        placeholder="https://"
        onChange={(event) => live.setVendorUrl(event.target.value)}
      />
      <div className="row">
        <button
          type="button"
          data-testid={TID.vendorOpen}
          onClick={async () => {
            const failure = await live.openVendor();
            setProblem(failure === "invalid_url" ? "https 주소만 열 수 있습니다." : failure);
          }}
        >
          업체 창 열기
        </button>
        <button
          type="button"
          data-testid={TID.vendorClose}
          disabled={vendorState === "closed"}
          onClick={() => live.closeVendor()}
        >
          닫기
        </button>
        <span data-testid={TID.vendorState} className={vendorState === "open" ? "tone-ok" : undefined}>
          {labels[vendorState]}
        </span>
      </div>
      {problem && <p className="tone-danger">{problem}</p>}
      <label className="row">
        <input
          type="checkbox"
          data-testid={TID.liveDiagnostics}
          checked={diagnostics}
          onChange={(event) => live.setDiagnostics(event.target.checked)}
        />
        진단 기록을 서버에 보내기
      </label>
    </section>
  );
}

function StrategyPanel() {
  const live = useLiveController();
  const strategy = useLive((state) => state.strategy);
  const running = useLive((state) => state.run === "running");
  const [sequence, setSequence] = useState("");
  const [problem, setProblem] = useState<string | null>(null);
  const add = () => {
    const letters = [...sequence.trim().toUpperCase()];
    const bet = letters.at(-1);
    if (letters.length < 2 || !letters.every(isOutcome) || !isSide(bet)) {
      setProblem("두 글자 이상의 P · B · T 로 적고, 마지막 글자는 걸 쪽(P 또는 B)으로 적어 주세요.");
      return;
    }
    setProblem(null);
    const pattern = {
      id: String(Date.now()),
      type: "normal" as const,
      name: letters.join(""),
      sequences: [letters.filter(isOutcome)],
      active: true,
    };
    live.setStrategy(setPatterns(strategy, [...strategy.patterns, pattern]));
    setSequence("");
  };
  const toggle = (id: string) =>
    live.setStrategy(
      setPatterns(
        strategy,
        strategy.patterns.map((pattern) => (pattern.id === id ? { ...pattern, active: !pattern.active } : pattern)),
      ),
    );
  const remove = (id: string) =>
    live.setStrategy(
      setPatterns(
        strategy,
        strategy.patterns.filter((p) => p.id !== id),
      ),
    );
  return (
    <section className="panel">
      <h2>
        서식 · 단계{" "}
        <InfoTip label="서식 설명">
          서식은 최근 결과(타이 제외)의 모양과 걸 쪽입니다. 마지막 글자가 걸 쪽이고, 그 앞 글자들이 최근 결과와 같을 때
          겁니다. 긴 서식이 먼저 맞춰집니다.
        </InfoTip>
      </h2>
      {running && <p className="muted">실행 중에 바꾼 설정은 다음 실행부터 적용됩니다.</p>}
      <Summary strategy={strategy} />
      <form
        className="row"
        onSubmit={(event) => {
          event.preventDefault();
          add();
        }}
      >
        <input
          aria-label="서식 (예: PPB — 마지막 글자에 겁니다)"
          placeholder="예: PPB"
          value={sequence}
          onChange={(event) => setSequence(event.target.value)}
        />
        <button type="submit">서식 추가</button>
      </form>
      {problem && <p className="tone-danger">{problem}</p>}
      <ul className="patterns">
        {strategy.patterns.map((pattern) => (
          <li key={pattern.id}>
            <label>
              <input type="checkbox" checked={pattern.active} onChange={() => toggle(pattern.id)} />
              {pattern.name}
              {pattern.type === "normal" &&
                pattern.sequences.map((seq) => ` · ${seq.slice(0, -1).join("")} ▶ ${seq.at(-1)}`).join("")}
            </label>
            <button type="button" onClick={() => remove(pattern.id)}>
              삭제
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}

function Summary({ strategy }: { strategy: LiveStrategy }) {
  return (
    <dl className="summary">
      <dt>방</dt>
      <dd>{ROOM_LABELS[strategy.roomMode]}</dd>
      <dt>단계</dt>
      <dd>
        {SYSTEM_NAMES[strategy.system]} · {strategy.ladder.map(formatAmount).join(" / ") || "없음"}
      </dd>
      <dt>서식</dt>
      <dd>{ruleSummary(strategy)}</dd>
    </dl>
  );
}

function LogPanel() {
  const live = useLiveController();
  const logs = useLive((state) => state.logs);
  return (
    <section className="panel logs">
      <header className="row">
        <h2>현황판</h2>
        <button type="button" data-testid={TID.logClear} onClick={() => live.clearLogs()}>
          지우기
        </button>
      </header>
      <ol data-testid={TID.logList}>
        {[...logs].reverse().map((line) => (
          <li key={line.id} className={`log-${line.tone}`}>
            <time>{formatTime(line.at)}</time> {line.text}
            {line.sub && <div className="log-sub">{line.sub}</div>}
          </li>
        ))}
      </ol>
    </section>
  );
}

function BottomBar() {
  const live = useLiveController();
  const run = useLive((state) => state.run);
  const starting = useLive((state) => state.starting);
  const chip = useLive((state) => state.chip);
  const startBalance = useLive((state) => state.ledger.startBalance);
  const confirm = useLive((state) => state.stopConfirm);
  const summary = useLive((state) => state.runSummary);
  const [balance, setBalance] = useState(String(startBalance));
  const [refusal, setRefusal] = useState<string | null>(null);
  const start = async () => {
    const amount = Number(balance.replace(/[^\d]/g, ""));
    const result = await live.startVirtual({ startBalance: amount > 0 ? amount : undefined });
    setRefusal(result.ok ? null : result.reason);
  };
  return (
    <footer className="bottom-bar" data-testid={TID.bottomBar}>
      <div className="chips" data-testid={TID.chipRack}>
        {CHIP_AMOUNTS.slice(0, 5).map((amount) => (
          <button
            key={amount}
            type="button"
            data-testid={TID.chip(amount)}
            aria-pressed={chip === amount}
            onClick={() => live.setChip(amount)}
          >
            {formatAmount(amount)}
          </button>
        ))}
      </div>
      <label className="balance">
        시작 잔액
        <input
          data-testid={TID.virtualBalanceInput}
          inputMode="numeric"
          value={balance}
          disabled={run === "running"}
          onChange={(event) => setBalance(event.target.value)}
        />
      </label>
      {run === "running" ? (
        <button type="button" className="danger" data-testid={TID.bottomStop} onClick={() => void live.stop()}>
          ⏹ 중지
        </button>
      ) : (
        <button
          type="button"
          className="primary"
          data-testid={TID.bottomVirtualStart}
          disabled={starting}
          onClick={() => void start()}
        >
          {starting ? "시작하는 중…" : "▶ 가상베팅 시작"}
        </button>
      )}
      <button
        type="button"
        data-testid={TID.bottomResetAll}
        disabled={run !== "running"}
        onClick={() => live.resetSteps()}
      >
        전체 1단계로
      </button>
      {refusal && <p className="tone-danger refusal">{refusal}</p>}
      {confirm && confirm.phase !== "confirmed" && (
        <div className="stop-confirm" data-testid={TID.stopConfirm}>
          <span>
            {stopConfirmationText(confirm) ??
              `서버의 중지 완료를 기다리는 중입니다. (${SERVER_STATE_LABELS[confirm.serverState ?? ""] ?? "확인 중"})`}
          </span>
          <button type="button" data-testid={TID.stopConfirmRetry} onClick={() => void live.confirmStop()}>
            다시 확인
          </button>
        </div>
      )}
      {summary && (
        <div className="run-summary" data-testid={TID.runSummary}>
          지난 실행: 총 베팅 {formatWon(summary.staked)} · 손익 {formatSignedWon(summary.profit)} · {summary.wins}승{" "}
          {summary.losses}패 {summary.pushes}무
          <button type="button" data-testid={TID.runSummaryClose} onClick={() => live.dismissRunSummary()}>
            닫기
          </button>
        </div>
      )}
    </footer>
  );
}
