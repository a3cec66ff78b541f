import { useEffect } from "react";
import { idleText } from "../../domain/ai";
import { dashActions, type RailTab, useDashUi } from "../../ui/dashboardUi";
import { InfoTip } from "../../ui/InfoTip";
import { TID } from "../../ui/testIds";
import { useAi, useAiControllers } from "./aiContext";
import { ConversationTab } from "./ConversationTab";
import { CreateDialog, DeleteDialog, LockDialog } from "./CustomDialogs";
import { FollowDialog } from "./FollowDialog";
import { FollowPanel } from "./FollowPanel";
import { LeagueBoard } from "./LeagueBoard";
import { markNudgeSeen } from "./nudgeSeen";
import "./rail.css";

export const LEAGUE_NOTE =
  "순위·수익률·손익은 가상 포인트입니다. 따라가기 복사는 내 베팅과 같은 실베팅 스위치를 따릅니다 — 켜져 있으면 실제 주문, 아니면 가상.";

const TABS: { tab: RailTab; label: string }[] = [
  { tab: "top10", label: "Top 10" },
  { tab: "follow", label: "따라가기" },
  { tab: "chat", label: "💬 AI 대화" },
];

/** The open AI rail: header, the league-idle line and the three tabs. */
export default function Rail({ onFold }: { onFold: () => void }) {
  const { ai } = useAiControllers();
  const tab = useDashUi((s) => s.railTab);
  const yesterdayDay = useAi((s) => s.yesterday?.day ?? null);
  useAi((s) => s.entries);
  useAi((s) => s.serverTime);
  const idle = ai.idleMs;
  useEffect(() => {
    if (yesterdayDay) markNudgeSeen(yesterdayDay);
  }, [yesterdayDay]);
  return (
    <div className="hb-rail-body" data-testid={TID.aiRail} data-tab={tab}>
      <header className="hb-rail-head">
        <span aria-hidden="true">🤖</span>
        <span className="hb-rail-title">AI 따라가기 </span>
        <span className="hb-rail-badge">가상 기록</span>
        <InfoTip label="가상 기록 설명">{LEAGUE_NOTE}</InfoTip>
        <button
          type="button"
          className="hb-rail-fold"
          aria-label="AI 레일 접기"
          data-testid={TID.aiRailToggle}
          onClick={onFold}
        >
          «
        </button>
      </header>
      {idle !== null && (
        <p className="hb-rail-idle" data-testid="ai-rail-idle">
          {idleText(idle)}
          <InfoTip label="리그 멈춤 설명">
            AI 는 이 PC 가 보내 주는 회차로 판단합니다. 앱을 켜고 실행을 시작하면 다시 움직입니다. 아래 숫자는 멈추기
            전까지의 기록입니다.
          </InfoTip>
        </p>
      )}
      <div className="hb-rail-tabs" role="tablist" aria-label="AI 레일 탭">
        {TABS.map((item) => (
          <button
            key={item.tab}
            type="button"
            role="tab"
            className="hb-rail-tab"
            aria-selected={tab === item.tab}
            data-testid={`ai-rail-tab-${item.tab}`}
            onClick={() => dashActions.selectRailTab(item.tab)}
          >
            {item.label}
          </button>
        ))}
      </div>
      <div className={tab === "chat" ? "hb-rail-scroll is-chat" : "hb-rail-scroll"} data-tab={tab}>
        {tab === "top10" && <LeagueBoard />}
        {tab === "follow" && <FollowPanel />}
        {tab === "chat" && <ConversationTab />}
      </div>
      <FollowDialog />
      <CreateDialog />
      <DeleteDialog />
      <LockDialog />
    </div>
  );
}
