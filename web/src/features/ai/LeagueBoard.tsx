import { useState } from "react";
import {
  chartPoints,
  collectionRange,
  collectionText,
  dottedDay,
  foldedRows,
  type LeagueEntry,
  ladderStyle,
  restTag,
  type SortKey,
  signedPct,
  sparkPoints,
  systemDescription,
  twinNotes,
  vendorOf,
  windowLabel,
} from "../../domain/ai";
import { formatAmount, formatSigned } from "../../domain/format";
import { InfoTip } from "../../ui/InfoTip";
import { AiChat, DecisionList } from "./AiChat";
import { openFollowDialog, useAi, useAiControllers } from "./aiContext";

const SORTS: { sort: SortKey; label: string }[] = [
  { sort: "return", label: "수익률" },
  { sort: "drawdown", label: "최대 낙폭" },
  { sort: "followers", label: "팔로워" },
];
const PROVISIONAL = "표본 부족(잠정) — 순위·수익률을 확정된 값으로 읽지 마세요.";

export const moneyRule = (entry: LeagueEntry) =>
  systemDescription(
    entry.profile.logic?.system ?? entry.profile.system,
    vendorOf(entry.profile.id),
    entry.profile.roomMode,
  );

export function Sparkline({
  values,
  up,
  className = "hb-rail-spark",
}: {
  values: number[];
  up: boolean;
  className?: string;
}) {
  const points = sparkPoints(values);
  return (
    <svg
      className={up ? `${className} is-up` : className}
      viewBox="0 0 100 26"
      preserveAspectRatio="none"
      aria-hidden="true"
    >
      {points === null ? (
        <line x1="2" y1="13" x2="98" y2="13" strokeDasharray="4 3" />
      ) : (
        <polyline points={points} fill="none" />
      )}
    </svg>
  );
}

function EquityChart({ entry }: { entry: LeagueEntry }) {
  const values = entry.equity.map((p) => p.value);
  if (values.length < 2) return <div className="hb-rail-chart is-waiting">기록 쌓는 중</div>;
  const min = Math.min(...values);
  const max = Math.max(...values);
  const line = chartPoints(values);
  const up = entry.stats.returnPct >= 0;
  const first = entry.equity[0];
  const last = entry.equity.at(-1);
  return (
    <figure className={up ? "hb-rail-chart is-up" : "hb-rail-chart"}>
      <svg
        viewBox="0 0 300 64"
        preserveAspectRatio="none"
        role="img"
        aria-label={`${entry.profile.name}의 가상 자산 곡선. 최저 ${formatAmount(min)}, 최고 ${formatAmount(max)} 포인트.`}
      >
        <polygon points={`${line} 296,64 4,64`} opacity="0.12" />
        <polyline points={line} fill="none" />
      </svg>
      <span className="hb-rail-chart-mark">가상</span>
      <figcaption>
        <span>{first ? dottedDay(Date.parse(first.at)) : ""}</span>
        <span>
          최저 {formatAmount(min)} · 최고 {formatAmount(max)}
        </span>
        <span>{last ? dottedDay(Date.parse(last.at)) : ""}</span>
      </figcaption>
    </figure>
  );
}

function FollowButton({ entry, compact = false }: { entry: LeagueEntry; compact?: boolean }) {
  const { ai } = useAiControllers();
  useAi((s) => s.follows);
  useAi((s) => s.latest);
  const id = entry.profile.id;
  const following = ai.isFollowing(id);
  const label = following
    ? "따라가는 중"
    : !compact && ai.stopReasonFor(id) === "stop_loss"
      ? "다시 따라가기"
      : "따라가기";
  return (
    <button
      type="button"
      className="hb-rail-follow"
      aria-pressed={following}
      data-testid={`ai-follow-${id}`}
      onClick={() => openFollowDialog(id)}
    >
      {label}
    </button>
  );
}

function Row({ entry, index, tail }: { entry: LeagueEntry; index: number; tail: boolean }) {
  const { ai } = useAiControllers();
  const selectedId = ai.selected?.profile.id;
  const notes = twinNotes(ai.state.entries);
  const note = notes.get(entry.profile.id);
  const { stats, profile } = entry;
  const rank = entry.rank ?? index + 1;
  const style = ladderStyle(profile.logic?.system, profile.logic?.ladder ?? []);
  const rule = moneyRule(entry);
  const range = collectionRange([entry]);
  return (
    <li
      className="hb-rail-rank-row"
      data-active={selectedId === profile.id ? "on" : undefined}
      data-testid={`ai-rank-row-${profile.id}`}
      {...(tail && { "aria-label": "↓ 맨 아래 순위 · 손실 중" })}
    >
      {tail && <p className="hb-rail-tail">↓ 맨 아래 순위 · 손실 중</p>}
      <span className="hb-rail-rank" data-rank={rank <= 3 ? rank : undefined}>
        {rank}
      </span>
      <div className="hb-rail-rank-main">
        <button
          type="button"
          className="hb-rail-rank-name"
          aria-current={selectedId === profile.id}
          onClick={() => ai.select(profile.id)}
        >
          {profile.name}
        </button>
        <div className="hb-rail-tags">
          {profile.style && <span className="hb-rail-tag">{profile.style}</span>}
          {style && <span className="hb-rail-tag is-money">{style}</span>}
          {profile.provisional && <span className="hb-rail-tag is-warn">잠정</span>}
          {!ai.isFollowing(profile.id) && ai.stopReasonFor(profile.id) === "stop_loss" && (
            <span className="hb-rail-tag is-warn">손절로 멈춤</span>
          )}
          {profile.mine && <span className="hb-rail-tag is-ok">내 AI</span>}
          {note && <span className="hb-rail-tag is-model">{note.chip}</span>}
        </div>
        <p className="hb-rail-figures">
          <span className={stats.returnPct > 0 ? "hb-rail-up" : stats.returnPct < 0 ? "hb-rail-down" : "hb-rail-flat"}>
            수익률 {signedPct(stats.returnPct)}
          </span>
          <span>승률 {stats.winRatePct.toFixed(1)}%</span>
          {stats.decisions > 0 && <span>{formatAmount(stats.decisions)}판 기준</span>}
          {stats.followers > 0 && <span>팔로워 {formatAmount(stats.followers)}</span>}
        </p>
        <span className="hb-sr-only">
          순위 {rank}위, {profile.name}, 표본 {formatAmount(stats.decisions)}건, 시즌 가상 수익률{" "}
          {signedPct(stats.returnPct)}, 최대 낙폭 {stats.maxDrawdownPct.toFixed(1)}%
        </span>
      </div>
      <div className="hb-rail-rank-side">
        <Sparkline values={entry.equity.map((p) => p.value)} up={stats.returnPct >= 0} />
        <FollowButton entry={entry} />
      </div>
      <InfoTip label={`${profile.name} 표본·구간 설명`}>
        {rule && <p>금액: {rule} — 내 단계 설정으로 걸려면 «AI 픽만»</p>}
        <p>
          표본 {formatAmount(stats.decisions)}건
          {range && ` · 수집 ${dottedDay(range.from, true)}~${dottedDay(range.to, true)}`} · 최대 낙폭{" "}
          {stats.maxDrawdownPct.toFixed(1)}%
        </p>
        <p>
          수익률 = 정산 손익 ÷ (한 사이클 최대 투입 + 같은 기간 최대 낙폭) · 승률 = 판 기준 적중 + 마틴으로 만회한 연패
        </p>
        {note && <p>{note.text}</p>}
        {profile.provisional && <p>{PROVISIONAL}</p>}
      </InfoTip>
    </li>
  );
}

const KINDS: Record<string, string> = { custom: "내 서식 · 규칙 기반", rule: "규칙 기반 비교군" };

function DetailCard({ entries }: { entries: LeagueEntry[] }) {
  const { ai } = useAiControllers();
  useAi((s) => s.details);
  useAi((s) => s.results);
  // The decision that a chat answer pointed at last, ringed in the decision list.
  const [focused, setFocused] = useState<string | null>(null);
  const entry = ai.selected;
  if (!entry) {
    return (
      <section className="hb-rail-card" aria-label="AI 상세">
        <h3>AI 상세</h3>
        <p className="hb-rail-muted">선택한 AI 없음</p>
        <p className="hb-rail-muted">Top 10 에서 AI 를 고르면 자산 곡선·수익률·낙폭·결정 기록이 여기에 표시됩니다.</p>
      </section>
    );
  }
  const { profile, stats } = entry;
  const rank = entry.rank ?? entries.findIndex((e) => e.profile.id === profile.id) + 1;
  const note = twinNotes(ai.state.entries).get(profile.id);
  const rest = restTag(Date.parse(profile.lastDecisionAt ?? "") || null, Date.now());
  const first = entry.equity[0];
  const last = entry.equity.at(-1);
  const span =
    first && last
      ? `${dottedDay(Date.parse(first.at))}~${dottedDay(Date.parse(last.at))}`
      : profile.startedAt
        ? dottedDay(Date.parse(profile.startedAt))
        : "";
  const rule = moneyRule(entry);
  const following = ai.isFollowing(profile.id);
  const result = ai.resultFor(profile.id);
  return (
    <section className="hb-rail-card" aria-label="AI 상세" data-testid="ai-detail">
      <header className="hb-rail-card-head">
        <h3>{profile.name}</h3>
        <div className="hb-rail-tags">
          <span className="hb-rail-tag">{rank}위</span>
          {profile.style && <span className="hb-rail-tag">{profile.style}</span>}
          <span className="hb-rail-tag is-model">{KINDS[profile.kind ?? ""] ?? "모델 호출"}</span>
          {profile.provisional && <span className="hb-rail-tag is-warn">잠정 · 표본 부족</span>}
          {note && <span className="hb-rail-tag is-model">{note.chip}</span>}
          {rest && <span className="hb-rail-tag is-warn">{rest}</span>}
        </div>
        <InfoTip label={`${profile.name} 집계 설명`}>
          <p>
            집계 {formatAmount(stats.decisions)}결정 · {span}
          </p>
          {profile.provisional && <p>{PROVISIONAL}</p>}
          {note && <p>{note.text}</p>}
        </InfoTip>
      </header>
      <EquityChart entry={entry} />
      <div className="hb-rail-stats">
        <Tile
          label="수익률"
          value={signedPct(stats.returnPct)}
          tip="정산 손익 ÷ (한 사이클 최대 투입 + 같은 기간 최대 낙폭). 가상 포인트 기준입니다."
        />
        <Tile
          label="최대 낙폭"
          value={`${stats.maxDrawdownPct.toFixed(1)}%`}
          tip="자산 곡선 최고점 대비 가장 크게 내려간 폭입니다."
        />
        <Tile
          label="결정 횟수"
          value={formatAmount(stats.decisions)}
          tip={profile.provisional ? `시즌 누적 결정 수. ${PROVISIONAL}` : "시즌 누적 결정 수입니다."}
        />
        <Tile
          label="승률"
          value={`${stats.winRatePct.toFixed(1)}%`}
          tip="판 기준 적중에 마틴으로 만회한 연패를 더해 셉니다. 무승부는 제외합니다."
        />
      </div>
      <dl className="hb-rail-facts">
        {profile.roomMode && (
          <>
            <dt>방 운영</dt>
            <dd>{profile.roomMode}</dd>
          </>
        )}
        {rule && (
          <>
            <dt>금액</dt>
            <dd>{rule}</dd>
          </>
        )}
        {(profile.options ?? []).length > 0 && (
          <>
            <dt>공통 옵션</dt>
            <dd>{(profile.options ?? []).join(" · ")}</dd>
          </>
        )}
        {profile.startedAt && (
          <>
            <dt>운용 시작</dt>
            <dd>{dottedDay(Date.parse(profile.startedAt))}</dd>
          </>
        )}
      </dl>
      {following && <MyResult result={result} />}
      <DecisionList entry={entry} focused={focused} />
      <AiChat entry={entry} onSource={setFocused} />
      <div className="hb-rail-card-follow">
        <FollowButton entry={entry} compact />
      </div>
    </section>
  );
}

export function MyResult({
  result,
}: {
  result: { copied: number; skipped: number; profit: number; winRatePct: number };
}) {
  return (
    <div className="hb-rail-perf">
      <h4>
        내 성적(따라간 이후)
        <InfoTip label="내 성적 설명">
          <p>가상 기록 수치입니다 — 이번 실행이 없거나 잔액이 모자라 실제로 놓이지 않은 복사도 셉니다.</p>
          <p>
            복사된 결정 = 가상 기록에 적힌 복사(체결 무관) · 건너뛴 결정 = 단계·상한 조건으로 뺀 것 · 가상 손익 = 포인트
            · 내 적중률 = 가상 기록 기준.
          </p>
        </InfoTip>
      </h4>
      <div className="hb-rail-stats">
        <Tile label="복사된 결정" value={formatAmount(result.copied)} />
        <Tile label="건너뛴 결정" value={formatAmount(result.skipped)} />
        {result.profit > 0 && <Tile label="가상 손익" value={formatSigned(result.profit)} />}
        {result.profit > 0 && <Tile label="내 적중률" value={`${result.winRatePct.toFixed(1)}%`} />}
      </div>
    </div>
  );
}

function Tile({ label, value, tip }: { label: string; value: string; tip?: string }) {
  return (
    <div className="hb-rail-stat">
      <span className="hb-rail-stat-label">
        {label}
        {tip && <InfoTip label={`${label} 설명`}>{tip}</InfoTip>}
      </span>
      <strong>{value}</strong>
    </div>
  );
}

/** The "Top 10" tab: the league's ranking and the detail of the selected AI. */
export function LeagueBoard() {
  const { ai } = useAiControllers();
  const available = useAi((s) => s.available);
  const sort = useAi((s) => s.sort);
  const leagueWindow = useAi((s) => s.window);
  useAi((s) => s.entries);
  useAi((s) => s.selectedId);
  useAi((s) => s.details);
  const [expanded, setExpanded] = useState(false);
  const entries = ai.entries;
  const sortable = entries.some((e) => e.stats.followers > 0);
  const windowText = !available
    ? "서버 시각 기준"
    : leagueWindow?.kind === "rolling" && typeof leagueWindow.hours === "number"
      ? windowLabel(leagueWindow.hours)
      : collectionText(entries);
  const { rows, tailAt } = foldedRows(entries, expanded);
  return (
    <div className="hb-rail-league">
      <div className="hb-rail-toolbar">
        <span className="hb-rail-window">{windowText}</span>
        <fieldset className="hb-rail-sorts" aria-label="순위 정렬">
          {SORTS.map((item) => (
            <button
              key={item.sort}
              type="button"
              className="hb-rail-sort"
              aria-pressed={sort === item.sort}
              disabled={item.sort === "followers" && !sortable}
              onClick={() => ai.setSort(item.sort)}
            >
              {item.label}
            </button>
          ))}
        </fieldset>
      </div>
      {available && !sortable && (
        <p className="hb-rail-muted">
          팔로워 정렬 잠김 · 모두 팔로워가 0
          <InfoTip label="팔로워 정렬 설명">
            팔로워 정렬은 지금 쓸 수 없습니다 — 모든 AI 의 팔로워가 0이라 누르면 수익률 순서가 그대로 다시 나옵니다.
          </InfoTip>
        </p>
      )}
      {!available ? (
        <div className="hb-rail-card" data-testid="ai-league-waiting">
          <h3>서버 연결 대기</h3>
          <p className="hb-rail-muted">
            AI 순위 서버가 연결되면 Top 10 과 가상 성적이 표시됩니다. 예시 순위는 만들지 않습니다.
          </p>
        </div>
      ) : (
        <>
          <ol className="hb-rail-ranks" aria-label="AI 순위">
            {rows.map((entry, index) => (
              <Row
                key={entry.profile.id}
                entry={entry}
                index={tailAt !== null && index >= tailAt ? entries.length - 2 + (index - tailAt) : index}
                tail={tailAt === index}
              />
            ))}
          </ol>
          {entries.length > 10 && (
            <button type="button" className="hb-rail-btn is-block" onClick={() => setExpanded(!expanded)}>
              {expanded ? "Top 10만 보기" : `전체 ${entries.length}개 보기`}
            </button>
          )}
          <DetailCard entries={entries} />
        </>
      )}
      <p className="hb-rail-note">
        가상 포인트 · 복사는 내 베팅과 같은 실베팅 스위치
        <InfoTip label="같은 실베팅 스위치 설명">
          순위·수익률·손익은 가상 포인트입니다. 따라가기 복사는 내 베팅과 같은 실베팅 스위치를 따릅니다 — 실베팅이 켜져
          있으면 실제 주문, 아니면 가상 기록. 복사분은 내 이번 실행 잔액에서 빠지고 실행 전체 손절·익절에 들어갑니다.
        </InfoTip>
      </p>
    </div>
  );
}
