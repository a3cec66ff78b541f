import { useEffect, useState } from "react";
import { useStore as useZustand } from "zustand";
import {
  agoText,
  carriesAcrossRooms,
  daysBetween,
  FOLLOW_LOSS_LIMIT_MAX,
  followRestThreshold,
  type LeagueEntry,
  ladderText,
  multiplierLabel,
  restTag,
  STEP_MODE_LABELS,
  vendorOf,
  vendorTag,
} from "../../domain/ai";
import { formatAmount, formatDateTime, formatSigned } from "../../domain/format";
import { ORDER_STATE_LABELS, REFUSED_STATES } from "../../domain/real";
import type { RealOrder } from "../../domain/real/ledger";
import { copyExecution } from "../../state/ai/liveLinks";
import { useLive, useReal, useStore } from "../../state/providers";
import { dashActions } from "../../ui/dashboardUi";
import { InfoTip } from "../../ui/InfoTip";
import { TID } from "../../ui/testIds";
import { openFollowDialog, railDialogs, useAi, useAiControllers } from "./aiContext";
import { copyLine } from "./copyLine";
import { OwnLadderLines, StakeSettings } from "./FollowDialog";
import { MyResult, Sparkline } from "./LeagueBoard";
import { drawResultImage, shareResult } from "./resultImage";

const SOURCES: Record<string, string> = {
  app: "앱에서",
  chat: "AI 대화 카드",
  phone: "휴대폰",
  telegram: "텔레그램",
  loss_limit: "손실 상한",
  deleted: "AI 지움",
  unknown: "기록 전",
};
const ACTIONS: Record<string, string> = { start: "시작", stop: "멈춤" };
const WAITING = new Set(["sent", "intent", "relay_submitted"]);
const UNCONFIRMED = new Set(["ack_timeout", "unknown"]);
const SIDES: Record<string, string> = { P: "플레이어", B: "뱅커", T: "타이" };

const seoulStamp = (at: string) => {
  const ms = Date.parse(at);
  if (!Number.isFinite(ms)) return "";
  const iso = new Date(ms + 32_400_000).toISOString();
  return `${iso.slice(5, 10)} ${iso.slice(11, 16)}`;
};

/** The copy execution's line, when the live engine runs one. */
function CopyExecutionLine() {
  const view = useZustand(copyExecution, (s) => s.view);
  const line = copyLine(view);
  if (!line) return null;
  return (
    <div className="hb-rail-line" data-testid={TID.aiFollowCopyExec} data-tone={line.tone}>
      {line.text}
      <InfoTip label="AI 복사 실행 숫자 설명">
        {line.tips.map((tip) => (
          <p key={tip}>{tip}</p>
        ))}
      </InfoTip>
    </div>
  );
}

function CopiedOrders() {
  const orders = useReal((s) => s.orders);
  const armed = useReal((s) => s.armed);
  const realRun = useLive((s) => s.run === "running" && s.runMode === "real");
  const tables = useLive((s) => s.tables);
  const copies = orders.filter(
    (o: RealOrder) => o.origin === "copy" && !o.cancel && !(o as { restored?: boolean }).restored,
  );
  if (!armed && !realRun && copies.length === 0) {
    return (
      <>
        <p className="hb-rail-line" data-testid="ai-follow-real-off">
          실베팅 꺼짐 · 복사는 가상 기록에만 남습니다.
          <InfoTip label="실베팅 꺼짐 설명">
            실베팅을 켜면 지금 따라가는 AI 의 다음 결정부터 실제 주문으로 나갑니다. 상한과 사이트 로그인 아이디는 실베팅
            켜기 창에서 확인합니다.
          </InfoTip>
          <button type="button" className="hb-rail-btn" onClick={() => dashActions.requestRealArm()}>
            실베팅 켜기
          </button>
        </p>
        <CopyExecutionLine />
      </>
    );
  }
  const count = (set: ReadonlySet<string>) => copies.filter((o) => set.has(o.state)).length;
  const acked = copies.filter((o) => o.state === "acked").length;
  const parts = [
    acked > 0 && ` · 접수 ${acked}`,
    count(WAITING) > 0 && ` · 응답 대기 ${count(WAITING)}`,
    count(UNCONFIRMED) > 0 && ` · 확인 안 됨 ${count(UNCONFIRMED)}`,
    count(REFUSED_STATES) > 0 && ` · 거절 ${count(REFUSED_STATES)}`,
  ].filter(Boolean);
  const newest = [...copies].sort((a, b) => b.at - a.at).slice(0, 10);
  return (
    <section
      className={copies.length === 0 ? "hb-rail-card is-idle" : "hb-rail-card"}
      aria-label="복사 실주문"
      data-testid="ai-follow-copies"
    >
      <h3>
        복사 실주문 <span className="hb-rail-tag is-warn">실제 업체 계정 금액</span>
      </h3>
      <p>
        이 화면이 실주문으로 보낸 복사 {copies.length}건{parts.join("")}
      </p>
      <CopyExecutionLine />
      <ul className="hb-rail-decisions" aria-label="복사 실주문 목록">
        {newest.map((order) => (
          <li
            key={order.orderId}
            data-state={REFUSED_STATES.has(order.state) ? "error" : WAITING.has(order.state) ? "pending" : "done"}
          >
            <span>{formatDateTime(order.at)}</span>{" "}
            <span>{order.tableName || tables.find((t) => t.id === order.tableId)?.name || order.tableId}</span>
            {order.roundId && <span> 회차 {order.roundId}</span>} <span>{order.side ? SIDES[order.side] : "—"}</span>{" "}
            <span>{formatAmount(order.amount)}</span>
            {order.ackedAmount !== undefined && order.ackedAmount !== order.amount && (
              <span> 접수 {formatAmount(order.ackedAmount)}</span>
            )}{" "}
            <span className="hb-rail-order-state">{ORDER_STATE_LABELS[order.state]}</span>
          </li>
        ))}
      </ul>
    </section>
  );
}

function ErrorLine({ aiId }: { aiId: string }) {
  const { ai } = useAiControllers();
  const error = useAi((s) => s.errors[aiId] ?? null);
  const busy = useAi((s) => s.busy[aiId] ?? null);
  if (!error) return null;
  return (
    <p className="hb-rail-error" role="alert">
      {error}{" "}
      <button
        type="button"
        className="hb-rail-btn"
        disabled={busy !== null}
        onClick={() => {
          ai.clearFollowError(aiId);
          openFollowDialog(aiId);
        }}
      >
        다시 시도
      </button>
    </p>
  );
}

/**
 * The follow's loss limit, digits only (none = 0). A value above the largest limit is refused with a text, and the
 * limit in force stays: a typed limit is never dropped to none in silence.
 */
function LossLimitInput({ value, onChange }: { value: number; onChange: (lossLimit: number) => void }) {
  // What was typed and refused (shown until the field is left) and the refusal's text (until the next change).
  const [typed, setTyped] = useState<string | null>(null);
  const [refusal, setRefusal] = useState<string | null>(null);
  const kept = value > 0 ? `${formatAmount(value)}원` : "없음";
  return (
    <>
      <input
        type="text"
        inputMode="numeric"
        aria-label="손실 상한(원)"
        aria-invalid={refusal ? "true" : undefined}
        placeholder="없음"
        value={typed ?? (value > 0 ? formatAmount(value) : "")}
        onChange={(event) => {
          const amount = Number(event.target.value.replace(/\D/g, "").slice(0, 15) || 0);
          if (amount > FOLLOW_LOSS_LIMIT_MAX) {
            setTyped(formatAmount(amount));
            setRefusal(
              `손실 상한은 ${formatAmount(FOLLOW_LOSS_LIMIT_MAX)}원까지입니다 — 지금 상한(${kept})을 그대로 씁니다.`,
            );
            return;
          }
          setTyped(null);
          setRefusal(null);
          onChange(amount);
        }}
        onBlur={() => setTyped(null)}
      />
      원
      {refusal && (
        <span className="ai-follow-loss-refused" role="alert">
          {refusal}
        </span>
      )}
    </>
  );
}

function SettingsCard({ entry }: { entry: LeagueEntry }) {
  const { ai } = useAiControllers();
  useAi((s) => s.follows);
  useAi((s) => s.proposed);
  const busy = useAi((s) => s.busy[entry.profile.id] ?? null);
  const reverseAvailable = useAi((s) => s.reverseAvailable);
  const id = entry.profile.id;
  const following = ai.isFollowing(id);
  const settings = ai.settingsFor(id);
  const strategyLadder = useLive((s) => (s.run === "running" && s.runStrategy ? s.runStrategy : s.strategy).ladder);
  const own = settings.stepMode !== "ai";
  return (
    <section className="hb-rail-card" aria-label="따라가기 설정" data-testid="ai-follow-settings">
      <h3>{entry.profile.name}</h3>
      <div className="hb-rail-tags">
        <span className={`hb-rail-tag ${following ? "is-ok" : ""}`}>{following ? "복사 중" : "복사 안 함"}</span>
        <span className="hb-rail-tag">Top 10 에서 선택</span>
      </div>
      <p>
        금액 · {own ? "내 금액표" : multiplierLabel(settings.multiplier)}
        {own && <strong> {ladderText(strategyLadder)}</strong>}
      </p>
      {own && <OwnLadderLines withButton />}
      <StakeSettings
        ai={ai}
        entry={entry}
        partners={ai.entries.filter((e) => ai.state.follows[id]?.pairAiIds.includes(e.profile.id))}
      />
      {reverseAvailable && (
        <label className="ai-follow-reverse" data-on={settings.reverse ? "true" : undefined}>
          <input
            type="checkbox"
            checked={settings.reverse}
            onChange={(event) => ai.setSettings(id, { reverse: event.target.checked })}
          />
          역베팅 (AI 반대로)
        </label>
      )}
      <div className="ai-follow-loss">
        손실 상한
        <InfoTip label="손실 상한 설명">
          <p>
            따라간 이후 누적 손실이 이 값에 닿으면 새 복사를 중단합니다. 내 이번 실행의 전체 손절과는 별개의 값입니다.
            실베팅이 켜져 있으면 이 금액은 실제 돈입니다.
          </p>
          <p>비우면(0) 없음 — 손실로 멈추지 않습니다. 처음 값은 없음입니다.</p>
          <p>바뀐 설정(금액 단계 · 배율 · 손실 상한)은 다음 유효 결정부터 적용됩니다.</p>
        </InfoTip>
        <LossLimitInput value={settings.lossLimit} onChange={(lossLimit) => ai.setSettings(id, { lossLimit })} />
      </div>
      <button
        type="button"
        className="hb-rail-btn is-block is-primary"
        disabled={busy !== null}
        onClick={() => openFollowDialog(id)}
      >
        {busy === "stopping"
          ? "중지하는 중…"
          : busy === "starting"
            ? "시작하는 중…"
            : following
              ? "따라가기 중지"
              : "따라가기 시작"}
      </button>
      <ErrorLine aiId={id} />
    </section>
  );
}

function ResultCard({ entry }: { entry: LeagueEntry }) {
  const { ai } = useAiControllers();
  const follow = useAi((s) => s.follows[entry.profile.id]);
  const referral = useStore((s) =>
    typeof s.auth.profile?.referralCode === "string" ? s.auth.profile.referralCode : null,
  );
  const [status, setStatus] = useState<string | null>(null);
  const result = ai.resultFor(entry.profile.id);
  if (!(result.copied > 0 && result.profit > 0)) return null;
  const since = Date.parse(follow?.statsSince ?? follow?.startedAt ?? "");
  const days = Number.isFinite(since) ? Math.max(1, 1 + daysBetween(since, Date.now())) : 1;
  const detail = `${days}일째 · ${formatAmount(result.copied)}번 따라감 · 적중률 ${result.winRatePct.toFixed(1)}%`;
  const values = entry.equity.map((p) => p.value);
  return (
    <div className="hb-rail-perf" data-testid="ai-result-card">
      <span>따라간 뒤 가상</span>
      <strong>{formatSigned(result.profit)}원</strong>
      <span>{detail}</span>
      {values.length > 1 && <Sparkline values={values} up className="hb-rail-spark is-wide" />}
      <button
        type="button"
        className="hb-rail-btn"
        onClick={async () => {
          const outcome = await shareResult(
            drawResultImage({ aiName: entry.profile.name, profit: result.profit, detail, referral }),
          );
          setStatus(
            outcome === "copied"
              ? "그림을 복사했습니다. 카카오톡 대화창에 붙여 넣으세요(Ctrl+V)."
              : outcome === "saved"
                ? "그림을 내려받았습니다. 카카오톡으로 보내 주세요."
                : "그림을 만들지 못했습니다.",
          );
        }}
      >
        자랑하기
      </button>
      {status && <p role="status">{status}</p>}
    </div>
  );
}

function FollowedCard({ entry }: { entry: LeagueEntry }) {
  const { ai } = useAiControllers();
  const armed = useReal((s) => s.armed);
  const busy = useAi((s) => s.busy[entry.profile.id] ?? null);
  const stepLine = useAi((s) => s.stepLineAvailable);
  const reverseAvailable = useAi((s) => s.reverseAvailable);
  const follow = useAi((s) => s.follows[entry.profile.id]);
  if (!follow) return null;
  const { settings } = follow;
  const rest = restTag(
    Date.parse(entry.profile.lastDecisionAt ?? "") || null,
    Date.now(),
    followRestThreshold(entry.profile.everyMinutes),
  );
  const lastPick = Date.parse(entry.profile.lastDecisionAt ?? "");
  const pace = entry.profile.everyMinutes
    ? `보통 ${Math.round(entry.profile.everyMinutes)}분에 한 번${Number.isFinite(lastPick) ? ` · 마지막 픽 ${agoText(lastPick, Date.now())}` : ""}`
    : null;
  // The step line is in force where the stake settings would offer it for this mode.
  const carries = carriesAcrossRooms(entry.profile.roomMode, vendorOf(entry.profile.id));
  const oneLine =
    settings.stepAcrossRooms && stepLine && (settings.stepMode !== "ai" || (settings.holdStep && !carries));
  return (
    <li className="hb-rail-card" data-testid={`ai-followed-${entry.profile.id}`}>
      <h4>{entry.profile.name}</h4>
      <div className="hb-rail-tags">
        <span className={`hb-rail-tag ${armed ? "is-warn" : "is-ok"}`} data-tone={armed ? "real" : "virtual"}>
          {armed ? "실제 복사 중" : "가상 복사 중"}
        </span>
        <span className="hb-rail-tag">{settings.stepMode === "ai" ? "AI 금액" : "내 금액표"}</span>
        <span className="hb-rail-tag">{STEP_MODE_LABELS[settings.stepMode]}</span>
        {oneLine && <span className="hb-rail-tag">한 줄</span>}
        {reverseAvailable && settings.reverse && <span className="hb-rail-tag is-warn">역</span>}
        {follow.pairAiIds.length > 0 && <span className="hb-rail-tag">{follow.pairAiIds.length + 1}개 하나처럼</span>}
        {rest ? (
          <span className="hb-rail-tag is-warn">{rest}</span>
        ) : (
          pace && <span className="hb-rail-tag">{pace}</span>
        )}
      </div>
      <div className="hb-rail-row-buttons">
        <button type="button" className="hb-rail-btn" onClick={() => ai.select(entry.profile.id)}>
          설정 보기
        </button>
        <button
          type="button"
          className="hb-rail-btn is-danger"
          disabled={busy !== null}
          onClick={() => openFollowDialog(entry.profile.id)}
        >
          {busy === "stopping" ? "중지하는 중…" : "중지"}
        </button>
      </div>
      <ResultCard entry={entry} />
      <MyResult result={ai.resultFor(entry.profile.id)} />
      <ErrorLine aiId={entry.profile.id} />
    </li>
  );
}

/** The "따라가기" tab: what the operator follows, the copied real orders, the settings and the operator's own AI. */
export function FollowPanel() {
  const { ai } = useAiControllers();
  const available = useAi((s) => s.available);
  useAi((s) => s.follows);
  useAi((s) => s.entries);
  useAi((s) => s.results);
  useAi((s) => s.selectedId);
  const history = useAi((s) => s.history);
  const [partner, setPartner] = useState<string>("");
  useEffect(() => {
    if (available) void ai.loadFollowHistory();
  }, [ai, available]);
  const entries = ai.entries;
  const followed = entries.filter((e) => ai.isFollowing(e.profile.id));
  const others = ai.otherFollows;
  const count = followed.length + others.length;
  const profit = ai.followProfit;
  const selected = ai.selected;
  const notFollowed = entries.filter((e) => !ai.isFollowing(e.profile.id));
  const partnerId = notFollowed.some((e) => e.profile.id === partner) ? partner : (notFollowed[0]?.profile.id ?? "");
  const mine = entries.find((e) => e.profile.mine);
  return (
    <div className="hb-rail-follow-panel">
      <section className="hb-rail-summary">
        <h3>
          내가 따라가는 AI
          {available && (
            <InfoTip label="따라가기 요약 설명">
              다음 유효 결정부터 복사되며, 이 손익은 그 뒤의 가상 기록입니다. 실베팅이 켜진 동안의 복사는 실제 주문이
              되고 아래 복사 실주문에 보입니다.
            </InfoTip>
          )}
        </h3>
        {available ? (
          <p data-testid="ai-follow-count">
            <strong>{count}</strong>개
            {profit > 0 && (
              <>
                {" · 가상 손익 "}
                <strong>{formatSigned(profit)}</strong> 포인트
              </>
            )}
          </p>
        ) : (
          <p>서버 연결 대기</p>
        )}
      </section>
      <CopiedOrders />
      {!available && (
        <div className="hb-rail-card">
          <h3>아직 따라갈 AI 가 없습니다</h3>
          <p className="hb-rail-muted">서버가 연결되면 복사 설정을 여기서 정합니다.</p>
        </div>
      )}
      {available && selected && <SettingsCard entry={selected} />}
      <section aria-label="따라가는 AI 목록">
        <h3>따라가는 AI ({count})</h3>
        <ul className="hb-rail-followed">
          {others.map((other) => (
            <li key={other.aiId} className="hb-rail-card">
              <span className="hb-rail-tag">{vendorTag(other.vendor)}</span> <strong>{other.name}</strong>
              <InfoTip label="다른 업체 따라가기 설명">
                AI 는 업체마다 하나씩 따라갑니다. 이 AI 는 {vendorTag(other.vendor)} 화면(업체 창)이 열리면 실제로
                겁니다. 지금 화면의 AI 목록에는 없습니다.
              </InfoTip>
              <button
                type="button"
                className="hb-rail-btn is-danger"
                disabled={ai.busyFor(other.aiId) !== null}
                onClick={() => void ai.stopFollow(other.aiId, "app")}
              >
                중지
              </button>
            </li>
          ))}
          {followed.map((entry) => (
            <FollowedCard key={entry.profile.id} entry={entry} />
          ))}
        </ul>
        {followed.length === 0 && others.length === 0 && (
          <div className="hb-rail-muted">
            <p>
              아직 따라가는 AI 가 없습니다
              <InfoTip label="AI 같이 걸기 설명">
                AI 를 여러 개(4개까지) 하나처럼 걸려면 따라가기를 누른 뒤 창의 «AI 몇 개» 에서 개수를 고르세요. 따라가는
                중이면 이 자리의 «＋ 같이 걸기» 로도 됩니다.
              </InfoTip>
            </p>
            <p>Top 10 에서 따라가기를 누르면 여기에 내 성적이 쌓입니다.</p>
          </div>
        )}
        {followed.length >= 1 && followed.length <= 3 && notFollowed.length > 0 && (
          <div className="hb-rail-partner">
            <label>
              같이 걸 AI
              <select value={partnerId} onChange={(event) => setPartner(event.target.value)}>
                {notFollowed.map((e) => (
                  <option key={e.profile.id} value={e.profile.id}>
                    {e.profile.name}
                  </option>
                ))}
              </select>
            </label>
            <button
              type="button"
              className="hb-rail-btn"
              disabled={ai.busyFor(partnerId) !== null}
              onClick={() => openFollowDialog(partnerId, true)}
            >
              ＋ 같이 걸기
            </button>
          </div>
        )}
      </section>
      <section aria-label="내 AI" className="hb-rail-card">
        <h3>
          내 AI ({mine ? 1 : 0}/1)
          <InfoTip label="내 AI 설명">
            저장된 내 서식을 그대로 쓰는 AI 입니다. 가상 포인트로 리그와 같은 회차를 판단하고, 나에게만 보입니다. 서식을
            바꾸려면 지우고 다시 만드세요.
          </InfoTip>
        </h3>
        {mine ? (
          <div className="hb-rail-mine">
            <button type="button" className="hb-rail-rank-name" onClick={() => ai.select(mine.profile.id)}>
              {mine.profile.name}
            </button>
            <span>
              {mine.stats.profit !== undefined
                ? mine.stats.profit > 0
                  ? `${formatSigned(mine.stats.profit)} 포인트`
                  : "—"
                : mine.stats.returnPct > 0
                  ? `+${mine.stats.returnPct.toFixed(1)}%`
                  : "—"}
            </span>
            <button
              type="button"
              className="hb-rail-btn is-danger"
              onClick={() => railDialogs.setState({ remove: { aiId: mine.profile.id, name: mine.profile.name } })}
            >
              지우기
            </button>
          </div>
        ) : (
          <button
            type="button"
            className="hb-rail-btn"
            data-testid="ai-my-create"
            onClick={() => railDialogs.setState({ create: { name: "" } })}
          >
            내 AI 만들기
          </button>
        )}
      </section>
      {history.length > 0 && (
        <details className="hb-rail-history">
          <summary>따라가기 기록 ({history.length})</summary>
          <ul>
            {history.map((item, index) => (
              <li key={`${item.at}-${index}`} data-action={item.action}>
                {[
                  seoulStamp(item.at),
                  [item.aiName, ACTIONS[item.action] ?? item.action].filter(Boolean).join(" "),
                  SOURCES[item.source] ?? item.source,
                ]
                  .filter(Boolean)
                  .join(" · ")}
              </li>
            ))}
          </ul>
        </details>
      )}
    </div>
  );
}

export { vendorOf };
