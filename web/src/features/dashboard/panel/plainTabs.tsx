// The settings piece's plain tab bodies: the vendor window, the patterns and the log, until the full editors of
// the settings tabs take their place.
import { useState } from "react";
import { isOutcome, isSide } from "../../../domain/baccarat";
import { formatAmount, formatTime } from "../../../domain/format";
import { type LiveStrategy, ROOM_LABELS, ruleSummary, SYSTEM_NAMES, setPatterns } from "../../../domain/strategy";
import { useLive, useLiveController } from "../../../state/providers";
import { InfoTip } from "../../../ui/InfoTip";
import type { SettingsTab } from "../../../ui/settingsTabs";
import { TID } from "../../../ui/testIds";
import "./plainTabs.css";

export function SettingsTabBody({ tab }: { tab: SettingsTab }) {
  if (tab === "connect") return <VendorPanel />;
  if (tab === "patterns") return <StrategyPanel />;
  if (tab === "logs") return <LogPanel />;
  return <p className="hb-plain-empty">이 탭의 편집기는 설정 묶음과 함께 들어옵니다.</p>;
}

function VendorPanel() {
  const live = useLiveController();
  const url = useLive((state) => state.vendorUrl);
  const vendorState = useLive((state) => state.vendorState);
  const diagnostics = useLive((state) => state.diagnostics);
  const [problem, setProblem] = useState<string | null>(null);
  const labels = { closed: "닫힘", opening: "여는 중", open: "열림" } as const;
  return (
    <section className="hb-plain-panel" data-testid={TID.vendorPanel}>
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
    <section className="hb-plain-panel">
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
    <section className="hb-plain-panel hb-plain-logs">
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
