import { useEffect, useRef, useState } from "react";
import type { TableState } from "../../../domain/feed";
import {
  AXES,
  AXIS_LABELS,
  COLOUR_WORDS,
  CUSTOM_PRESETS,
  colourOf,
  frequencyView,
  POLICIES,
  POLICY_LABELS,
  type Policy,
  PROGRESSION_LABELS,
  PROGRESSIONS,
  type RouletteDecision,
  rankNumbers,
  rouletteStats,
  STRAIGHT_PRESETS,
  type VendorStats,
  WHEEL_ORDER,
} from "../../../domain/roulette";
import { setRouletteSettings, useRouletteSettings } from "../../../state/rouletteSettings";
import { TID } from "../../../ui/testIds";
import { coinsOnNumbers, coinTier, FELT_BOXES, FELT_ROWS, type LiveCue, liveBarText, markedBox } from "./display";

const chipColour = (n: number) => ({ red: "r", black: "k", green: "g" })[colourOf(n)];

export function NumberChip({ n, first, small }: { n: number; first?: boolean; small?: boolean }) {
  return (
    <span
      className="sr-nchip"
      data-c={chipColour(n)}
      data-first={first ? "on" : undefined}
      data-size={small ? "sm" : undefined}
    >
      {n}
    </span>
  );
}

/** The last numbers, newest first. */
export function NumberStrip({
  numbers,
  count,
  won = false,
}: {
  numbers: readonly number[];
  count: number;
  won?: boolean;
}) {
  const shown = numbers.slice(-count).reverse();
  return (
    <div className="sr-rou-nums" data-testid={TID.singleRouletteNumbers} data-win-flash={won ? "on" : undefined}>
      {shown.map((n, index) => (
        <NumberChip key={index} n={n} first={index === 0} />
      ))}
    </div>
  );
}

/** The wheel in European order, the latest pocket outlined and the ball on it. */
export function Wheel({
  numbers,
  targets,
  spinning,
}: {
  numbers: readonly number[];
  targets: readonly number[];
  spinning: boolean;
}) {
  const latest = numbers.at(-1);
  const size = 100;
  const centre = size / 2;
  const slice = (Math.PI * 2) / WHEEL_ORDER.length;
  return (
    <svg
      className="sr-wheel"
      viewBox={`0 0 ${size} ${size}`}
      data-spinning={spinning ? "on" : undefined}
      role="img"
      aria-label={`최근 번호 ${latest ?? "-"}`}
    >
      {WHEEL_ORDER.map((n, index) => {
        const from = index * slice - Math.PI / 2 - slice / 2;
        const to = from + slice;
        const point = (angle: number, radius: number) =>
          `${centre + Math.cos(angle) * radius} ${centre + Math.sin(angle) * radius}`;
        const colour = colourOf(n);
        return (
          <path
            key={n}
            d={`M ${point(from, 30)} L ${point(from, 48)} A 48 48 0 0 1 ${point(to, 48)} L ${point(to, 30)} A 30 30 0 0 0 ${point(from, 30)} Z`}
            className="sr-wheel-pocket"
            data-c={chipColour(n)}
            data-latest={n === latest ? "on" : undefined}
            data-target={targets.includes(n) ? "on" : undefined}
            fill={colour === "green" ? "#16a34a" : colour === "red" ? "#b91c1c" : "#111827"}
          />
        );
      })}
      {latest !== undefined && (
        <g className="sr-wheel-ball">
          {(() => {
            const angle = WHEEL_ORDER.indexOf(latest as (typeof WHEEL_ORDER)[number]) * slice - Math.PI / 2;
            return <circle cx={centre + Math.cos(angle) * 39} cy={centre + Math.sin(angle) * 39} r={3.2} fill="#fff" />;
          })()}
        </g>
      )}
      <g className="sr-wheel-turret-group">
        <circle cx={centre} cy={centre} r={28} className="sr-wheel-turret" />
        {[0, 1, 2, 3].map((arm) => (
          <line
            key={arm}
            className="sr-wheel-spoke"
            x1={centre + Math.cos((arm * Math.PI) / 2) * 12}
            y1={centre + Math.sin((arm * Math.PI) / 2) * 12}
            x2={centre + Math.cos((arm * Math.PI) / 2) * 26}
            y2={centre + Math.sin((arm * Math.PI) / 2) * 26}
          />
        ))}
      </g>
      <text x={centre} y={centre + 6} textAnchor="middle" className="sr-wheel-centre">
        {latest ?? "-"}
      </text>
    </svg>
  );
}

/** The European betting board with targets, the latest number, the hot and cold ones and the stake coins. */
export function Felt({
  numbers,
  targets,
  unit,
}: {
  numbers: readonly number[];
  targets: readonly number[];
  unit: number;
}) {
  const latest = numbers.at(-1);
  const ranks = rankNumbers(numbers.slice(-100));
  const hot = [...ranks]
    .sort((a, b) => b.count - a.count || a.n - b.n)
    .slice(0, 3)
    .map((rank) => rank.n);
  const cold = [...ranks]
    .sort((a, b) => b.gap - a.gap || a.n - b.n)
    .slice(0, 3)
    .map((rank) => rank.n);
  const box = markedBox(targets);
  const coins = coinsOnNumbers(targets) && box === null;
  const tier = coinTier(unit);
  const cell = (n: number) => (
    <span
      key={n}
      className="sr-felt-n"
      data-c={chipColour(n)}
      data-target={targets.includes(n) ? "on" : undefined}
      data-latest={n === latest ? "on" : undefined}
      data-hot={hot.includes(n) && numbers.length > 0 ? "on" : undefined}
      data-cold={cold.includes(n) && numbers.length > 0 ? "on" : undefined}
    >
      {n}
      {coins && targets.includes(n) && (
        <i
          className="sr-felt-coin"
          data-tier={tier}
          style={{ "--chip-i": String(targets.indexOf(n)) } as React.CSSProperties}
        />
      )}
    </span>
  );
  return (
    <div
      className="sr-rou-felt-wrap"
      role="toolbar"
      aria-label="유러피언 37칸 룰렛 베팅판"
      data-testid={TID.singleRouletteFelt}
    >
      <div className="sr-felt">
        <div className="sr-felt-zero">{cell(0)}</div>
        <div className="sr-felt-grid">{FELT_ROWS.map((row) => row.map(cell))}</div>
      </div>
      <div className="sr-felt-boxes">
        {FELT_BOXES.map((item) => (
          <span
            key={item.key}
            className="sr-felt-box"
            data-box={item.key}
            data-target={box === item.key ? "on" : undefined}
          >
            {item.label}
            {box === item.key && <i className="sr-felt-coin" data-tier={tier} />}
          </span>
        ))}
      </div>
    </div>
  );
}

export function AxisTabs() {
  const axis = useRouletteSettings((settings) => settings.axis);
  return (
    <div className="sr-axis" role="toolbar" aria-label="룰렛 흐름 기준">
      {AXES.map((each) => (
        <button
          key={each}
          type="button"
          aria-pressed={axis === each}
          data-testid={TID.singleRouletteAxis(each)}
          onClick={() => setRouletteSettings({ axis: each })}
        >
          {AXIS_LABELS[each]}
        </button>
      ))}
    </div>
  );
}

const POLICY_EXPLAIN: Readonly<Record<Policy, string>> = {
  outside: "빨강 · 검정 · 홀 · 짝 · 1~18 · 19~36 처럼 절반에 겁니다. 왼쪽 단추에서 서식 · 중국매 기준을 고릅니다.",
  custom:
    "번호를 몇 묶음으로 나눠 직전 번호가 든 묶음에 겁니다. 마틴 · 홍콩크루즈는 지면 그 묶음이 다시 나올 때까지 쉽니다.",
  frequency: "최근에 자주 나왔거나 오래 안 나온 번호에 겁니다.",
  zone: "12칸씩 나눈 세 구역과 0 주변을 차례로 돌며 겁니다.",
  straight: "정해 둔 번호 몇 개에 나눠 겁니다. 맞으면 그 번호에 건 돈의 35배입니다.",
  ai: "최근 흐름에 점수를 매겨 점수가 가장 높은 곳에 겁니다.",
};
const PROGRESSION_EXPLAIN: Readonly<Record<(typeof PROGRESSIONS)[number], string>> = {
  martingale: "금액 진행 — 마틴: 지면 다음 단계로 올라가고, 맞으면 1단계로 돌아갑니다.",
  hkcruise:
    "금액 진행 — 홍콩크루즈: 지면 올라가고, 맞으면 같은 단계에서 금액을 2배로 한 번 더 겁니다. 수익이 목표에 닿으면 1단계로 돌아갑니다.",
  "1324":
    "금액 진행 — 1-3-2-4: 맞을 때마다 1 · 3 · 2 · 4 배로 걸고, 지면 처음으로 돌아갑니다. 수익이 목표에 닿아도 처음으로 돌아갑니다.",
  flat: "금액 진행 — 고정 금액: 늘 같은 금액을 겁니다.",
};
const CUSTOM_LABELS = { quarter: "4등분", dozen: "12칸씩", color_range: "색 · 크기", wheel_sector: "휠 구역" } as const;
const STRAIGHT_LABELS = { core4: "핵심 4개", zero_near: "0 주변", hot4: "자주 4개" } as const;

function Pills<T extends string | number | boolean>({
  label,
  options,
  value,
  onPick,
  testId,
}: {
  label: string;
  options: readonly (readonly [T, string])[];
  value: T;
  onPick: (value: T) => void;
  testId: (value: T) => string;
}) {
  return (
    <div className="sr-rou-sub" role="toolbar" aria-label={label}>
      {options.map(([option, text]) => (
        <button
          key={String(option)}
          type="button"
          aria-pressed={option === value}
          data-testid={testId(option)}
          onClick={() => onPick(option)}
        >
          {text}
        </button>
      ))}
    </div>
  );
}

/** "거는 방식": the policy, its options and the progression. */
export function PolicyPanel({
  decision,
  pendingPolicy,
  numbers = [],
  vendor = null,
}: {
  decision: RouletteDecision | null;
  pendingPolicy: Policy | null;
  /** The room's numbers and the vendor's statistics, for the frequency policy's small panel. */
  numbers?: readonly number[];
  vendor?: VendorStats | null;
}) {
  const settings = useRouletteSettings((each) => each);
  const [menu, setMenu] = useState(false);
  const sub = (key: string) => (value: string | number | boolean) => TID.singleRoulettePolicyOption(`${key}-${value}`);
  return (
    <section className="sr-rou-policy" aria-label="거는 방식" data-testid={TID.singleRoulettePolicyPanel}>
      <div className="sr-h">
        거는 방식
        {pendingPolicy !== null && pendingPolicy !== settings.policy && <em className="sr-next-round">다음 판부터</em>}
      </div>
      <p className="sr-explain">{POLICY_EXPLAIN[settings.policy]}</p>
      <p className="sr-explain">{PROGRESSION_EXPLAIN[settings.progression]}</p>
      {decision?.status && (
        <p className="sr-rou-status" data-testid={TID.singleRouletteStatus}>
          {decision.status}
        </p>
      )}
      <div className="sr-rou-prog">
        <button
          type="button"
          aria-expanded={menu}
          onClick={() => setMenu(!menu)}
          data-testid={TID.singleRouletteProgression}
        >
          진행: {PROGRESSION_LABELS[settings.progression]}
        </button>
        {menu && (
          <div className="sr-rou-prog-menu">
            {PROGRESSIONS.map((kind) => (
              <button
                key={kind}
                type="button"
                aria-pressed={kind === settings.progression}
                data-testid={TID.singleRoulettePolicyOption(`progression-${kind}`)}
                onClick={() => {
                  setRouletteSettings({ progression: kind });
                  setMenu(false);
                }}
              >
                {PROGRESSION_LABELS[kind]}
              </button>
            ))}
          </div>
        )}
      </div>
      <div className="sr-rou-policy-tabs" role="toolbar" aria-label="정책">
        {POLICIES.map((policy) => (
          <button
            key={policy}
            type="button"
            aria-pressed={policy === settings.policy}
            data-testid={TID.singleRoulettePolicy(policy)}
            onClick={() => setRouletteSettings({ policy })}
          >
            {POLICY_LABELS[policy]}
          </button>
        ))}
      </div>
      {settings.policy === "custom" && (
        <Pills
          label="묶음"
          options={CUSTOM_PRESETS.map((preset) => [preset, CUSTOM_LABELS[preset]] as const)}
          value={settings.customPreset}
          onPick={(customPreset) => setRouletteSettings({ customPreset })}
          testId={sub("custom")}
        />
      )}
      {settings.policy === "frequency" && (
        <>
          <Pills
            label="방향"
            options={[
              ["hot", "자주 나옴"],
              ["cold", "오래 안 나옴"],
            ]}
            value={settings.freqDirection}
            onPick={(freqDirection) => setRouletteSettings({ freqDirection })}
            testId={sub("freq")}
          />
          <Pills
            label="개수"
            options={[2, 4, 6].map((count) => [count, `${count}개`] as const)}
            value={settings.freqCount}
            onPick={(freqCount) => setRouletteSettings({ freqCount })}
            testId={sub("count")}
          />
          <FrequencyMini numbers={numbers} vendor={vendor} />
        </>
      )}
      {settings.policy === "zone" && (
        <Pills
          label="순환"
          options={[
            [true, "매 판 순환"],
            [false, "단계 순환"],
          ]}
          value={settings.zoneAlwaysMove}
          onPick={(zoneAlwaysMove) => setRouletteSettings({ zoneAlwaysMove })}
          testId={sub("zone")}
        />
      )}
      {settings.policy === "straight" && (
        <>
          <Pills
            label="번호"
            options={STRAIGHT_PRESETS.map((preset) => [preset, STRAIGHT_LABELS[preset]] as const)}
            value={settings.straightPreset}
            onPick={(straightPreset) => setRouletteSettings({ straightPreset })}
            testId={sub("straight")}
          />
          {settings.progression === "martingale" && (
            <Pills
              label="초기화"
              options={[
                [true, "전체 초기화"],
                [false, "개별 초기화"],
              ]}
              value={settings.straightResetAll}
              onPick={(straightResetAll) => setRouletteSettings({ straightResetAll })}
              testId={sub("reset")}
            />
          )}
        </>
      )}
    </section>
  );
}

/** The live bar of the flow card, with its 1.6 s cues when bets open and close. */
export function LiveBar({ table, profit }: { table: TableState; profit: number | null }) {
  const [cue, setCue] = useState<LiveCue>(null);
  const [now, setNow] = useState(Date.now);
  const phase = useRef({ phase: table.phase, round: table.roundId });
  useEffect(() => {
    const before = phase.current;
    phase.current = { phase: table.phase, round: table.roundId };
    let next: LiveCue = null;
    if (table.phase === "betting" && (before.phase !== "betting" || before.round !== table.roundId)) next = "open";
    else if ((table.phase === "dealing" || table.phase === "result") && before.phase === "betting") next = "closed";
    if (!next) return;
    setCue(next);
    const timer = setTimeout(() => setCue(null), 1_600);
    return () => clearTimeout(timer);
  }, [table.phase, table.roundId]);
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 500);
    return () => clearInterval(timer);
  }, []);
  const latest = table.rouletteNumbers.at(-1);
  const text = liveBarText(table, now, cue);
  const left = table.betsCloseAt === null ? null : (table.betsCloseAt - now) / 1_000;
  const tone =
    table.phase === "result"
      ? "result"
      : left !== null && left <= 5
        ? "hot"
        : left !== null && left <= 10
          ? "warm"
          : "ok";
  return (
    <div className="sr-rou-live-bar" data-cue={cue ?? undefined} data-tone={tone} data-won={profit ? "on" : undefined}>
      <i className="sr-live-dot" aria-hidden="true" />
      <span data-testid={TID.singleRouletteLive}>{text}</span>
      {latest !== undefined && (
        <span className="sr-live-latest">
          <NumberChip n={latest} small /> {COLOUR_WORDS[colourOf(latest)]}
        </span>
      )}
      {profit ? <span className="sr-live-win">적중 +{profit.toLocaleString("ko-KR")}</span> : null}
    </div>
  );
}

/** "최근 100판": dozens, ratio bars, hot and the longest absent numbers. */
export function RouletteStatsBlock({ numbers }: { numbers: readonly number[] }) {
  const stats = rouletteStats(numbers);
  const bar = (parts: readonly (readonly [string, number, string])[]) => {
    const total = parts.reduce((sum, [, count]) => sum + count, 0) || 1;
    return (
      <div className="sr-rbar">
        {parts.map(([label, count, tone]) => (
          <span
            key={label}
            data-tone={tone}
            style={{ width: `${(count / total) * 100}%` }}
            title={`${label} ${count}`}
          />
        ))}
        <small>{parts.map(([label, count]) => `${label} ${count}`).join(" / ")}</small>
      </div>
    );
  };
  return (
    <div className="sr-blk sr-rstat" data-testid={TID.singleRouletteStats}>
      <div className="sr-h">
        최근 100판 <b>{stats.games}</b>
      </div>
      <div className="sr-dozens">
        <span>1~12 {stats.dozens[0]}번</span>
        <span>13~24 {stats.dozens[1]}번</span>
        <span>25~36 {stats.dozens[2]}번</span>
      </div>
      {bar([
        ["빨강", stats.red, "r"],
        ["0", stats.zero, "g"],
        ["검정", stats.black, "k"],
      ])}
      {bar([
        ["홀", stats.odd, "r"],
        ["짝", stats.even, "k"],
      ])}
      {bar([
        ["1~18", stats.low, "r"],
        ["19~36", stats.high, "k"],
      ])}
      <div className="sr-rstat-hot">
        자주{" "}
        {stats.hot.slice(0, 3).map((item) => (
          <span key={item.n}>
            <NumberChip n={item.n} small /> {item.count}번
          </span>
        ))}
      </div>
      <div className="sr-rstat-cold">
        안 나온 지{" "}
        {stats.cold.slice(0, 3).map((item) => (
          <span key={item.n}>
            <NumberChip n={item.n} small /> {item.gap}판{item.never ? "+" : ""}
          </span>
        ))}
      </div>
    </div>
  );
}

/** The small panel of the frequency policy: the five numbers that come most and the five that come least. */
export function FrequencyMini({ numbers, vendor }: { numbers: readonly number[]; vendor: VendorStats | null }) {
  const view = frequencyView(numbers, vendor, true, 5);
  if (numbers.length === 0 && view.source === "recent") return null;
  const source = view.source === "vendor" ? `업체 ${vendor?.games ?? 0}판` : `최근 ${Math.min(100, numbers.length)}판`;
  return (
    <div className="sr-rstat-mini" data-source={view.source}>
      <span className="sr-rstat-mini-source">{source}</span>
      <div className="sr-rstat-hot">
        잘 나옴{" "}
        {view.hot.map((rank) => (
          <span key={`h${rank.n}`}>
            <NumberChip n={rank.n} small /> {rank.count}번
          </span>
        ))}
      </div>
      <div className="sr-rstat-cold">
        안 나옴{" "}
        {view.cold.map((rank) => (
          <span key={`c${rank.n}`}>
            <NumberChip n={rank.n} small /> {rank.count}번
          </span>
        ))}
      </div>
    </div>
  );
}

/** The frequency graph: one bar per number, the hot and cold ten marked, the average dashed; over the last 100
 * numbers or, when the page gives them, the vendor's own statistics. */
export function FrequencyGraph({ numbers, vendor }: { numbers: readonly number[]; vendor?: VendorStats | null }) {
  const [useVendor, setUseVendor] = useState(true);
  const hasVendor = vendor !== null && vendor !== undefined;
  const view = frequencyView(numbers, vendor ?? null, useVendor, 10);
  if (numbers.length === 0 && view.source === "recent") return <p className="sr-muted">번호를 모으는 중입니다</p>;
  const { average, hot, cold } = view;
  const top = Math.max(Math.ceil(average), ...view.counts, 1);
  const width = 666;
  const height = 120;
  const bar = width / 37;
  const recentLabel = `최근 ${Math.min(100, numbers.length)}판`;
  const vendorLabel = vendor?.games ? `업체 ${vendor.games}판` : "업체 통계";
  return (
    <div className="sr-rstat-graph" data-testid={TID.singleRouletteGraph} data-source={view.source}>
      {hasVendor ? (
        <div className="sr-rstat-source" role="toolbar" aria-label="통계 기준">
          <button type="button" aria-pressed={view.source === "recent"} onClick={() => setUseVendor(false)}>
            {recentLabel}
          </button>
          <button type="button" aria-pressed={view.source === "vendor"} onClick={() => setUseVendor(true)}>
            {vendorLabel}
          </button>
        </div>
      ) : (
        <div className="sr-h">{recentLabel}</div>
      )}
      <svg viewBox={`0 0 ${width} ${height + 14}`} width="100%" role="img" aria-label="번호별 나온 횟수">
        {view.counts.map((count, n) => {
          const h = Math.max(2, (count / top) * height);
          const tone = hot.some((each) => each.n === n) ? "hot" : cold.some((each) => each.n === n) ? "cold" : "plain";
          return (
            <g key={n}>
              <rect
                x={n * bar + 1}
                y={height - h}
                width={bar - 2}
                height={h}
                className="sr-rstat-bar"
                data-tone={tone}
              />
              <text x={n * bar + bar / 2} y={height + 12} textAnchor="middle" className="sr-rstat-n">
                {n}
              </text>
            </g>
          );
        })}
        <line
          x1={0}
          x2={width}
          y1={height - (average / top) * height}
          y2={height - (average / top) * height}
          className="sr-rstat-avg"
        />
      </svg>
      <p className="sr-explain">
        막대는 번호마다 나온 횟수입니다. 금색은 잘 나오는 10, 하늘색은 안 나오는 10, 점선은 평균({average.toFixed(1)}
        번)입니다.
      </p>
      <div className="sr-rstat-lists">
        <div className="sr-rstat-hot">
          잘 나오는 10{" "}
          {hot.map((rank) => (
            <span key={`h${rank.n}`}>
              <NumberChip n={rank.n} small /> {rank.count}번
            </span>
          ))}
        </div>
        <div className="sr-rstat-cold">
          안 나오는 10{" "}
          {cold.map((rank) => (
            <span key={`c${rank.n}`}>
              <NumberChip n={rank.n} small /> {rank.count}번
            </span>
          ))}
        </div>
      </div>
    </div>
  );
}
