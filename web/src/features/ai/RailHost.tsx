import { lazy, Suspense, useEffect, useState } from "react";
import { koreanDay, koreanYesterday } from "../../domain/ai";
import { formatSigned } from "../../domain/format";
import { useLive, useStore } from "../../state/providers";
import { readText } from "../../state/storage";
import { dashActions, useDashUi } from "../../ui/dashboardUi";
import { TID } from "../../ui/testIds";
import { useAi, useAiControllers } from "./aiContext";
import { markNudgeSeen, nudgeSeenDay } from "./nudgeSeen";
import "./railHost.css";

const Rail = lazy(() => import("./Rail"));

const MY_AI_DAILY_KEY = "tolvek-user.my-ai-daily.v1";
const BUBBLE_MS = 20_000;

function Placeholder() {
  return (
    <div className="hb-rail-body" data-testid={TID.aiRail}>
      <header className="hb-rail-head">
        <span aria-hidden="true">🤖</span>
        <span className="hb-rail-title">AI 따라가기</span>
        <button
          type="button"
          className="hb-rail-fold"
          aria-label="AI 레일 접기"
          onClick={() => dashActions.setRail(false)}
        >
          «
        </button>
      </header>
      <p className="hb-rail-loading">불러오는 중…</p>
    </div>
  );
}

interface Nudge {
  day: string;
  title: string;
  text: string;
}

/** The suggestion of the collapsed rail: the virtual week at the real step, else yesterday's best AI. */
function useNudge(): Nudge | null {
  const { ai } = useAiControllers();
  const journey = useAi((s) => s.journey);
  const yesterday = useAi((s) => s.yesterday);
  useAi((s) => s.follows);
  const user = useStore((s) => s.auth.profile?.id ?? "guest");
  const now = Date.now();
  const seen = nudgeSeenDay();
  if (
    journey?.step === "real" &&
    journey.virtualProfit > 0 &&
    readText(`${MY_AI_DAILY_KEY}:${user}`) !== koreanDay(now)
  ) {
    const day = yesterday?.day || koreanYesterday(now);
    if (seen !== day)
      return { day, title: "가상 최근 7일", text: `${formatSigned(journey.virtualProfit)}원 · 실베팅 켜 볼까요?` };
  }
  if (yesterday && yesterday.profit > 0 && !ai.isFollowing(yesterday.aiId)) {
    const day = yesterday.day || koreanYesterday(now);
    if (seen !== day)
      return { day, title: "어제 가장 많이 번 AI", text: `${yesterday.name} 가상 ${formatSigned(yesterday.profit)}원` };
  }
  return null;
}

/** The left column of the dashboard: the AI rail, or its strip and suggestion bubble while folded. */
export function RailHost() {
  const { ai } = useAiControllers();
  const open = useDashUi((s) => s.railOpen);
  const available = useAi((s) => s.available);
  const readAt = useAi((s) => s.readAt);
  const railOpenedAt = useAi((s) => s.railOpenedAt);
  useAi((s) => s.follows);
  useAi((s) => s.entries);
  const vendor = useLive((s) =>
    s.tables.some((t) => t.id.startsWith("spd_")) && !s.tables.some((t) => t.id.startsWith("evo_"))
      ? "pragmatic"
      : "evolution",
  );
  const [bubbleUntil] = useState(() => Date.now() + BUBBLE_MS);
  const [, setTick] = useState(0);
  const [dismissed, setDismissed] = useState(false);
  const nudge = useNudge();

  useEffect(() => ai.mount(vendor), [ai, vendor]);
  useEffect(() => ai.setRailOpen(open), [ai, open]);
  useEffect(() => {
    const timer = setTimeout(() => setTick((t) => t + 1), Math.max(0, bubbleUntil - Date.now()) + 10);
    return () => clearTimeout(timer);
  }, [bubbleUntil]);

  if (open) {
    const ready = readAt !== null && (railOpenedAt === null || railOpenedAt - readAt <= 180_000);
    return (
      <aside className="hb-rail" aria-label="AI 따라가기" data-state="open">
        {available && !ready ? (
          <Placeholder />
        ) : (
          <Suspense fallback={<Placeholder />}>
            <Rail onFold={() => dashActions.setRail(false)} />
          </Suspense>
        )}
      </aside>
    );
  }
  const count = ai.followCount;
  const seeNudge = (opened: boolean) => {
    if (nudge) markNudgeSeen(nudge.day);
    setDismissed(true);
    if (opened) dashActions.openRailTab("chat");
  };
  const showBubble = nudge !== null && !dismissed && Date.now() < bubbleUntil;
  return (
    <aside className="hb-rail" aria-label="AI 따라가기" data-state="closed">
      <button
        type="button"
        className="hb-rail-strip"
        data-testid={TID.aiRailToggle}
        aria-label={`AI 레일 펼치기${count > 0 ? ` (따라가는 AI ${count}개)` : ""}${nudge ? " · 새 추천" : ""}`}
        onClick={() => dashActions.setRail(true)}
      >
        <span className="hb-rail-strip-icon" aria-hidden="true">
          🤖
        </span>
        <span className="hb-rail-strip-label">AI</span>
        <span className="hb-rail-strip-label">따라가기</span>
        {count > 0 && <span className="hb-rail-strip-count">{count}</span>}
        {nudge && <span className="hb-rail-strip-dot" aria-hidden="true" />}
        <span className="hb-rail-strip-chevron" aria-hidden="true">
          »
        </span>
      </button>
      {showBubble && nudge && (
        <div className="hb-rail-bubble" role="status">
          <strong>{nudge.title}</strong>
          <span>{nudge.text}</span>
          <div className="hb-rail-bubble-actions">
            <button type="button" className="hb-rail-bubble-go" onClick={() => seeNudge(true)}>
              보기
            </button>
            <button type="button" className="hb-rail-bubble-close" aria-label="닫기" onClick={() => seeNudge(false)}>
              ×
            </button>
          </div>
        </div>
      )}
    </aside>
  );
}
