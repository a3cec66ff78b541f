import { useEffect, useMemo, useRef, useState } from "react";
import { type MonteCarloSummary, type RunResult, runBacktest } from "../../domain/backtest";
import { formatAmount } from "../../domain/format";
import { type LiveStrategy, normalise } from "../../domain/strategy";
import { startMonteCarlo } from "../../state/backtest";
import { isSiblingEdition as isSibling } from "../../state/edition";
import { useLive, useSessionController } from "../../state/providers";
import { InfoTip } from "../../ui/InfoTip";
import { TID } from "../../ui/testIds";
import { useVisibleTables } from "../settings/useVisibleTables";
import { useWorkingBalance } from "../settings/useWorkingBalance";
import {
  CURVE_HEIGHT,
  CURVE_WIDTH,
  canRun,
  clampField,
  curveOf,
  dashboardBankroll,
  expectedCost,
  exposureBox,
  fetchSequences,
  initialPreset,
  MONTE_CARLO_SEED,
  percentText,
  playedSettings,
  ratioText,
  type Sequences,
  sampleList,
  signedWon,
  sourceNote,
  stepRows,
  survivalSentence,
  type TableList,
  tableListOf,
  won,
  zeroBankrollLine,
} from "./backtestModel";
import "./backtest.css";

interface Played {
  result: RunResult;
  tables: number;
  bankroll: number;
  rounds: number;
  durationMs: number;
  origin: Sequences["origin"];
  /** The table list the run was played from, which the source note counts. */
  list: TableList;
}

const RUN_CHOICES = [100, 1_000] as const;

/** The "시뮬레이션" tab: the current settings played over recorded rounds. No order is ever sent from here. */
export function BacktestTab() {
  if (isSibling()) return <RouletteNote />;
  return <BacktestBody />;
}

function RouletteNote() {
  return (
    <div className="hb-bt" data-busy="false">
      <h2 className="hb-set-tab-title">
        <span aria-hidden="true">🧪</span> 시뮬레이션
      </h2>
      <p className="hb-bt-roulette" data-testid={TID.backtestRouletteNote}>
        <strong>룰렛에서는 쓰지 않습니다.</strong>
        <InfoTip label="시뮬레이션 설명" title="시뮬레이션">
          과거 결과로 미리 돌려 보는 이 계산은 룰렛 방식에 맞지 않아 쓰지 않습니다. 하단바의 ▶ 가상베팅 시작으로 먼저 해
          보세요. 가상 포인트라 돈은 나가지 않습니다.
        </InfoTip>
      </p>
    </div>
  );
}

function BacktestBody() {
  const session = useSessionController();
  const strategy = useLive((state) => state.strategy);
  const shown = useVisibleTables().length;
  const money = useWorkingBalance();
  const normals = strategy.patterns.filter((pattern) => pattern.type === "normal");

  const [patternIds, setPatternIds] = useState<ReadonlySet<string>>(
    () => new Set(normals.filter((pattern) => pattern.active).map((pattern) => pattern.id)),
  );
  const [presetId, setPresetId] = useState<string | null>(() => initialPreset(strategy));
  const [tables, setTables] = useState(() => clampField(shown > 0 ? shown : 5, "tables"));
  const [tablesText, setTablesText] = useState(String(tables));
  const [typedBankroll, setTypedBankroll] = useState<number | null>(null);
  const [bankrollText, setBankrollText] = useState<string | null>(null);
  const [rounds, setRounds] = useState(300);
  const [roundsText, setRoundsText] = useState("300");
  const [source, setSource] = useState("*");
  const [runs, setRuns] = useState<(typeof RUN_CHOICES)[number]>(100);
  const [list, setList] = useState<TableList | null>(null);
  const [played, setPlayed] = useState<Played | null>(null);
  const [summary, setSummary] = useState<MonteCarloSummary | null>(null);
  const [progress, setProgress] = useState<{ done: number; runs: number } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const generation = useRef(0);
  const cancelRun = useRef<(() => void) | null>(null);
  const listRef = useRef<TableList | null>(null);

  const bankroll = typedBankroll ?? dashboardBankroll(money);
  const settings = useMemo(() => playedSettings(strategy, patternIds, presetId), [strategy, patternIds, presetId]);
  const runnable = canRun(settings);
  const busy = progress !== null;

  // The table list, once per opening of the tab; a failed ask falls back to the samples.
  useEffect(() => {
    let current = true;
    const client = session.client;
    const ask = client ? client.historyTables() : Promise.reject(new Error("no client"));
    ask.then(tableListOf, sampleList).then((found) => {
      if (!current) return;
      listRef.current = found;
      setList(found);
    });
    return () => {
      current = false;
    };
  }, [session]);

  const stop = () => {
    generation.current += 1;
    cancelRun.current?.();
    cancelRun.current = null;
    setProgress(null);
  };
  // Leaving the tab stops a running request.
  useEffect(() => stop, []);

  const run = async () => {
    const shownList = listRef.current;
    if (!runnable || busy || !shownList) return;
    setError(null);
    stop();
    const client = session.client;
    const sequences = await fetchSequences(shownList, source, (tableId) =>
      client ? client.historyRounds(tableId) : Promise.reject(new Error("no client")),
    );
    if (sequences.sequences.length === 0) {
      setError("회차 데이터를 불러오지 못했습니다.");
      return;
    }
    if (sequences.origin === "sample" && shownList.origin === "server") {
      // No chosen server table had rounds: the samples serve for the rest of the tab's life.
      const samples = sampleList();
      listRef.current = samples;
      setList(samples);
    }
    const input = { config: settings, sequences: sequences.sequences, tables, bankroll, rounds };
    const began = performance.now();
    const result = runBacktest(input);
    const durationMs = performance.now() - began;
    setPlayed({
      result,
      tables,
      bankroll,
      rounds,
      durationMs,
      origin: sequences.origin,
      list: listRef.current ?? shownList,
    });
    setSummary(null);
    setProgress({ done: 0, runs });
    generation.current += 1;
    const mine = generation.current;
    const request = startMonteCarlo(input, {
      runs,
      mode: "bootstrap",
      seed: MONTE_CARLO_SEED,
      onProgress: (done, total) => {
        if (generation.current === mine) setProgress({ done, runs: total });
      },
    });
    cancelRun.current = request.cancel;
    request.result.then(
      (found) => {
        if (generation.current !== mine) return;
        setSummary(found);
        setProgress(null);
        cancelRun.current = null;
      },
      () => {
        if (generation.current !== mine) return;
        setError("몬테카를로 계산이 중단되었습니다. 다시 실행해 주세요.");
        setProgress(null);
        cancelRun.current = null;
      },
    );
  };

  const ownEntries = normals.length === 0 ? normalise(strategy).entries.length : 0;
  return (
    <div className="hb-bt" data-busy={busy ? "true" : "false"}>
      <header className="hb-set-head">
        <h2 className="hb-set-tab-title">
          <span aria-hidden="true">🧪</span> 시뮬레이션
        </h2>
        <p className="hb-set-desc">
          <strong>주문은 나가지 않습니다.</strong>
          <InfoTip label="시뮬레이션 설명">실제로 수집한 회차 위에서 지금 서식·단계 설정을 미리 돌려 봅니다.</InfoTip>
        </p>
      </header>
      <p className="hb-bt-honesty" data-testid={TID.backtestHonesty}>
        <span aria-hidden="true">⚠️</span>{" "}
        <strong>
          서식 매칭에는 통계적 우위가 없습니다(실측 8,729판 50.78%, p=0.15) — 얼마나 빨리 잃는지만 보여 줍니다.
        </strong>
        <InfoTip label="통계적 우위 설명" title="왜 이기는 설정을 찾아 주지 않는가">
          이 숫자들은 “이기는 설정”을 찾기 위한 것이 아닙니다. 서식·단계는 기댓값을 바꾸지 못하고{" "}
          <strong>분산만 바꿉니다</strong> — 손익은 전부 <strong>분산의 비용</strong>이며, 길게 돌릴수록 회전액 × 1.15%
          로 수렴합니다.
        </InfoTip>
      </p>

      <section className="hb-bt-card">
        <h3 className="hb-set-title">1. 무엇을 돌릴까요</h3>
        <div className="hb-bt-field">
          <span className="hb-set-label">서식</span>
          {normals.length > 0 ? (
            <ul className="hb-bt-patterns" aria-label="서식 선택">
              {normals.map((pattern) => (
                <li key={pattern.id}>
                  <label>
                    <input
                      type="checkbox"
                      checked={patternIds.has(pattern.id)}
                      data-testid={TID.backtestPattern}
                      onChange={(event) => {
                        const next = new Set(patternIds);
                        if (event.target.checked) next.add(pattern.id);
                        else next.delete(pattern.id);
                        setPatternIds(next);
                      }}
                    />{" "}
                    {pattern.name} <span className="hb-bt-count">{pattern.sequences.length}줄</span>
                  </label>
                </li>
              ))}
            </ul>
          ) : (
            <p
              className="hb-set-hint"
              data-testid={TID.backtestPatternNote}
              data-source={ownEntries > 0 ? "seeded" : "none"}
              data-count={ownEntries}
            >
              서식 관리 탭에서 일반 서식을 먼저 만들어 주세요.
              {ownEntries > 0 ? (
                <>
                  {" "}
                  지금은 <strong>엔진이 들고 있는 조건 {ownEntries}개</strong>로 돕니다.
                  <InfoTip label="조건표 설명" title="엔진이 들고 있는 조건">
                    서식 관리 탭의 「서버에서 받은 서식」과 같은 조건표입니다. 실행하면 이 조건표가 도는 것입니다.
                  </InfoTip>
                </>
              ) : (
                " 엔진에도 조건표가 없어 지금은 실행할 수 없습니다."
              )}
            </p>
          )}
        </div>
        <label className="hb-bt-field">
          <span className="hb-set-label">단계 설정</span>
          <select
            className="hb-set-input"
            value={presetId ?? ""}
            data-testid={TID.backtestStep}
            onChange={(event) => setPresetId(event.target.value || null)}
          >
            {strategy.stepPresets.length === 0 && <option value="">(단계 설정 없음)</option>}
            {strategy.stepPresets.map((preset) => (
              <option key={preset.id} value={preset.id}>
                {preset.name} · {preset.amounts.map((amount) => formatAmount(amount)).join("/")}
              </option>
            ))}
          </select>
        </label>
        <div className="hb-bt-numbers">
          <NumberField
            label="동시 테이블"
            unit="개"
            text={tablesText}
            testId={TID.backtestTables}
            onText={setTablesText}
            onDone={(text) => {
              const value = clampField(text, "tables");
              setTables(value);
              setTablesText(String(value));
            }}
          />
          <NumberField
            label="시작 자금"
            unit="원"
            step={1_000}
            text={bankrollText ?? String(bankroll)}
            testId={TID.backtestBankroll}
            source={typedBankroll === null ? "dashboard" : "user"}
            onText={setBankrollText}
            onDone={(text) => {
              const value = clampField(text, "bankroll");
              setTypedBankroll(value);
              setBankrollText(String(value));
            }}
          />
          <NumberField
            label="회차 수"
            unit="회"
            step={50}
            text={roundsText}
            testId={TID.backtestRounds}
            onText={setRoundsText}
            onDone={(text) => {
              const value = clampField(text, "rounds");
              setRounds(value);
              setRoundsText(String(value));
            }}
          />
          <label className="hb-bt-field">
            <span className="hb-set-label">데이터</span>
            <select
              className="hb-set-input"
              value={source}
              data-testid={TID.backtestSource}
              onChange={(event) => setSource(event.target.value)}
            >
              <option value="*">전체(회차 많은 순 4개)</option>
              {(list?.tables ?? []).map((table) => (
                <option key={table.tableId} value={table.tableId}>
                  {table.name} · {formatAmount(table.rounds)}회
                </option>
              ))}
            </select>
          </label>
        </div>
        <fieldset className="hb-bt-field hb-bt-runs" aria-label="몬테카를로 반복 수" data-testid={TID.backtestRuns}>
          <legend className="hb-set-label">몬테카를로</legend>
          <div className="hb-set-pills">
            {RUN_CHOICES.map((choice) => (
              <button
                key={choice}
                type="button"
                className="hb-set-pill"
                aria-pressed={runs === choice}
                disabled={busy}
                onClick={() => setRuns(choice)}
              >
                {formatAmount(choice)}회
              </button>
            ))}
          </div>
        </fieldset>
        {Math.max(0, ...settings.ladder) > 0 && (
          <Exposure ladder={settings.ladder} tables={tables} bankroll={bankroll} />
        )}
        <div className="hb-bt-actions">
          <button
            type="button"
            className="hb-set-save"
            disabled={busy || list === null || !runnable}
            data-testid={TID.backtestRun}
            onClick={() => void run()}
          >
            {busy ? "계산 중…" : "▶ 시뮬레이션 실행"}
          </button>
          {busy && (
            <button type="button" className="hb-set-secondary" data-testid={TID.backtestCancel} onClick={stop}>
              중지
            </button>
          )}
        </div>
        {!runnable && <p className="hb-set-hint">활성 서식과 단계 금액이 있어야 시뮬레이션을 돌릴 수 있습니다.</p>}
        {error && (
          <p className="hb-set-error" role="alert">
            {error}
          </p>
        )}
        {progress && (
          <div className="hb-bt-progress" data-testid={TID.backtestProgress}>
            <span>
              몬테카를로 {formatAmount(progress.done)} / {formatAmount(progress.runs)}회
            </span>
            <span className="hb-bt-bar" aria-hidden="true">
              <span style={{ width: `${(progress.done / Math.max(1, progress.runs)) * 100}%` }} />
            </span>
          </div>
        )}
      </section>

      {played && <Costs played={played} summary={summary} roundsField={rounds} ladder={settings.ladder} />}
    </div>
  );
}

function NumberField({
  label,
  unit,
  step,
  text,
  testId,
  source,
  onText,
  onDone,
}: {
  label: string;
  unit: string;
  step?: number;
  text: string;
  testId: string;
  source?: "dashboard" | "user";
  onText: (text: string) => void;
  onDone: (text: string) => void;
}) {
  return (
    <label className="hb-bt-field">
      <span className="hb-set-label">{label}</span>
      <span className="hb-set-unit">
        <input
          className="hb-set-input"
          inputMode="numeric"
          step={step}
          value={text}
          data-testid={testId}
          data-source={source}
          onChange={(event) => onText(event.target.value)}
          onBlur={(event) => onDone(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") onDone(event.currentTarget.value);
          }}
        />
        <span className="hb-set-unit-suffix">{unit}</span>
      </span>
    </label>
  );
}

function Exposure({ ladder, tables, bankroll }: { ladder: readonly number[]; tables: number; bankroll: number }) {
  const box = exposureBox(ladder, tables, bankroll);
  const marks = {
    "data-testid": TID.backtestExposure,
    "data-warn": box.over ? "true" : "false",
    "data-max": box.max,
    "data-tables": box.tables,
    "data-safe": box.safe,
  };
  if (!(bankroll > 0) || box.ratio === null) {
    return (
      <p className="hb-bt-exposure" {...marks}>
        {zeroBankrollLine(box)}
      </p>
    );
  }
  return (
    <div className="hb-bt-exposure" {...marks}>
      <p className="hb-bt-exposure-head">
        {box.over ? "⚠️ 권장 10% 넘음" : "✅ 권장 10% 이내"} · 자금 {won(bankroll)}의{" "}
        <strong>{ratioText(box.ratio, box.over)}</strong>
      </p>
      <dl aria-label="사다리 한 판 최대 금액">
        <dt>한 테이블 사다리 합계</dt>
        <dd>{won(box.total)}</dd>
        <dt>최고 단계</dt>
        <dd>{won(box.max)}</dd>
        <dt>표시 테이블 {box.tables}개 한 판 최대 금액</dt>
        <dd>
          <strong>{won(box.exposure)}</strong>
        </dd>
        <dt>이 자금에서</dt>
        <dd>
          안전한 동시 테이블은 <strong>{box.safe}</strong>개
        </dd>
      </dl>
    </div>
  );
}

function Costs({
  played,
  summary,
  roundsField,
  ladder,
}: {
  played: Played;
  summary: MonteCarloSummary | null;
  roundsField: number;
  ladder: LiveStrategy["ladder"];
}) {
  const { result } = played;
  const cost = expectedCost(result.staked, result.rounds);
  const tiles: { label: string; value: string; tone?: "up" | "down" | "warn" }[] = [
    { label: "순손익", value: signedWon(result.net), tone: result.net >= 0 ? "up" : "down" },
    { label: "적중률(타이 제외)", value: `${(result.hitRate * 100).toFixed(2)}%` },
    { label: "총 회전", value: won(result.staked) },
    { label: "최대 낙폭", value: won(result.maxDrawdown), tone: "down" },
    {
      label: "최장 연패",
      value: `${result.longestLosingStreak}연패`,
      tone: result.longestLosingStreak >= 4 ? "warn" : undefined,
    },
    { label: "최고 단계", value: `${result.maxStep}단계`, tone: result.maxStep >= 4 ? "warn" : undefined },
  ];
  const note = sourceNote(played.origin, played.list);
  return (
    <section className="hb-bt-card">
      <h3 className="hb-set-title">2. 이 설정의 비용</h3>
      <p className="hb-bt-survival" data-testid={TID.backtestSurvival}>
        {survivalSentence({ bankroll: played.bankroll, roundsField, replay: result, summary })}
      </p>
      <p className="hb-bt-cost" data-testid={TID.backtestCost}>
        예상 비용 = 회전액 {won(result.staked)} × 1.15% = 약 {won(cost.loss)}
        {cost.hourly > 0 && ` · 이 속도면 시간당 약 ${won(cost.hourly)}(회차 24초 기준)`}
      </p>
      <ul className="hb-bt-tiles" aria-label="요약 지표" data-testid={TID.backtestSummary}>
        {tiles.map((tile) => (
          <li key={tile.label} data-tone={tile.tone ?? "flat"}>
            <span>{tile.label}</span>
            <strong>{tile.value}</strong>
          </li>
        ))}
      </ul>
      <div
        className="hb-bt-ruin"
        data-testid={TID.backtestRuin}
        data-warn={summary && summary.ruinProbability >= 0.1 ? "true" : undefined}
      >
        {summary ? (
          <>
            <strong>파산 확률 {percentText(summary.ruinProbability)}</strong>
            <span>
              몬테카를로 {formatAmount(summary.runs)}회 · 손익 하위 5% {signedWon(summary.netP05)} · 중앙값{" "}
              {signedWon(summary.netP50)} · 상위 5% {signedWon(summary.netP95)}
            </span>
          </>
        ) : (
          <span>몬테카를로 계산 중…</span>
        )}
      </div>
      <Curve points={result.equity} bankroll={played.bankroll} />
      <Steps histogram={result.stepHistogram} ladder={ladder} />
      <p className="hb-set-hint" data-testid={TID.backtestSourceNote}>
        {note} · 재생 {Math.max(1, Math.round(played.durationMs))}ms
      </p>
    </section>
  );
}

function Curve({ points, bankroll }: { points: readonly number[]; bankroll: number }) {
  const curve = curveOf(points, bankroll);
  const path = curve.line.map((point) => `${point.x},${point.y}`).join(" ");
  return (
    <figure className="hb-bt-curve" data-testid={TID.backtestEquity} data-down={curve.falling ? "true" : undefined}>
      <figcaption>자산 곡선 · {formatAmount(points.length)}점</figcaption>
      <div className="hb-bt-curve-box">
        <span className="hb-bt-axis" data-end="high">
          {won(curve.high)}
        </span>
        <svg
          viewBox={`0 0 ${CURVE_WIDTH} ${CURVE_HEIGHT}`}
          preserveAspectRatio="none"
          role="img"
          aria-label={`자산 곡선. 시작 ${formatAmount(bankroll)}원에서 끝 ${formatAmount(curve.last)}원.`}
        >
          <line x1={0} x2={CURVE_WIDTH} y1={curve.base} y2={curve.base} className="hb-bt-base" />
          <polyline points={path} className="hb-bt-line" />
        </svg>
        <span className="hb-bt-axis" data-end="low">
          {won(curve.low)}
        </span>
      </div>
    </figure>
  );
}

function Steps({ histogram, ladder }: { histogram: readonly number[]; ladder: readonly number[] }) {
  const rows = stepRows(histogram, ladder);
  const bets = histogram.reduce((sum, count) => sum + count, 0);
  return (
    <figure className="hb-bt-steps" data-testid={TID.backtestSteps}>
      <figcaption>단계 분포 · 베팅 {formatAmount(bets)}건</figcaption>
      <ul>
        {rows.map((row) => (
          <li key={row.step}>
            <span className="hb-bt-step">{row.step}단계</span>
            <span className="hb-bt-bar" aria-hidden="true">
              <span style={{ width: `${row.share * 100}%` }} />
            </span>
            <span>{row.text}</span>
          </li>
        ))}
      </ul>
    </figure>
  );
}
