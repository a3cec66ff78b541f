import { useEffect, useRef, useState } from "react";
import {
  capNote,
  carriesAcrossRooms,
  type FollowSettings,
  groupMaxBetLine,
  type LeagueEntry,
  ladderText,
  MULTIPLIERS,
  modeDetail,
  modeLabel,
  multiplierLabel,
  object,
  pendingLadderText,
  STEP_MODE_LABELS,
  type StepMode,
  stepLimitText,
  tieInsurance,
  vendorOf,
} from "../../domain/ai";
import { formatAmount, formatSigned, formatWon } from "../../domain/format";
import { DEFAULT_CAPS } from "../../domain/real";
import { hasRules, usesPatterns } from "../../domain/strategy";
import type { AiFollow } from "../../state/ai/aiFollow";
import { useLive, useLiveController, useReal } from "../../state/providers";
import { dashActions, dashboardUi } from "../../ui/dashboardUi";
import { useDialogFocus } from "../../ui/dialogFocus";
import { InfoTip } from "../../ui/InfoTip";
import { railDialogs, useAi, useAiControllers, useRailDialogs } from "./aiContext";
import { moneyRule } from "./LeagueBoard";

const GUARDS = "한 판 최대 금액·동시 테이블 수·전송 속도·켜짐 유효시간·손실 상한·잔액 하한";
const RULE_TIP =
  "복사는 내 베팅과 같은 실베팅 스위치를 따릅니다. 실베팅이 켜진 동안은 같은 상한·가드 아래 실제 주문으로, 꺼져 있으면 가상 기록에만 남습니다.";
const MODE_TIPS: Record<StepMode, string> = {
  insure:
    "AI 보험: AI 픽만처럼 AI 가 고른 판과 쪽을 내 금액표의 내 단계로 걸고, 같은 판 타이에도 작게 겁니다. 타이 금액은 그 단계 전까지 잃은 돈을 타이 한 번(8배)으로 되찾는 금액을 천 원 단위로 올린 것입니다(1단계 1,000원). 지면 다음 단계, 메인이 맞거나 타이가 맞으면 1단계로 돌아갑니다(단계는 방마다 따로). 타이는 대략 열 판에 한 번이라, 타이가 안 나오면 그만큼 덜 남습니다 — 단계마다 결과는 아래 표에 있습니다.",
  mine: "AI 는 판과 쪽만 정합니다. 금액은 내 금액표(설정 → 단계 설정)의 내 단계로 겁니다 — 처음 1단계, 마지막 단계보다 더 오르지 않습니다.",
  ai: "AI 가 고른 판 · 쪽 · 금액을 그대로 겁니다. 내 금액표는 쓰지 않습니다. 실베팅에서는 한 번에 1,000만원까지 나갑니다.",
};

/** The operator's ladder and system: the running strategy's while a run is on. */
function useOwnLadder() {
  const running = useLive((s) => s.run === "running");
  const strategy = useLive((s) => (s.run === "running" && s.runStrategy ? s.runStrategy : s.strategy));
  const current = useLive((s) => s.strategy);
  const caps = useReal((s) => s.caps);
  return { ladder: strategy.ladder, system: strategy.system, running, current, perBet: (caps ?? DEFAULT_CAPS).perBet };
}

export function capLine(ladder: readonly number[], perBet: number) {
  return capNote(ladder, perBet);
}

/** The stake settings of one AI's follow; every change goes straight to the store. */
export function StakeSettings({
  ai,
  entry,
  partners = [],
}: {
  ai: AiFollow;
  entry: LeagueEntry;
  /** The AIs followed with it as one, whose stakes count in the maximum-bet line. */
  partners?: readonly LeagueEntry[];
}) {
  useAi((s) => s.follows);
  useAi((s) => s.proposed);
  const settings = ai.settingsFor(entry.profile.id);
  const insuranceEnabled = useAi((s) => s.insuranceEnabled);
  const stepLine = useAi((s) => s.stepLineAvailable);
  const own = useOwnLadder();
  const id = entry.profile.id;
  const vendor = vendorOf(id);
  const set = (patch: Partial<FollowSettings>) => ai.setSettings(id, patch);
  const aiLadder = (entry.profile.logic?.ladder ?? []).filter((a) => a > 0);
  const insuranceOffered = (insuranceEnabled && vendor === "pragmatic") || settings.stepMode === "insure";
  const modes: StepMode[] = ["ai", "mine", ...(insuranceOffered ? (["insure"] as const) : [])];
  const rule = moneyRule(entry);
  const carries = carriesAcrossRooms(entry.profile.roomMode, vendor);
  const showStepLine = stepLine && (settings.stepMode !== "ai" || (settings.holdStep && !carries));
  const limit = settings.stepLimit > 0 && settings.stepLimit < aiLadder.length ? settings.stepLimit : 0;
  const recent = entry.decisions.slice(0, 50).map((d) => d.amount);
  const maxLine = groupMaxBetLine(
    aiLadder,
    partners.map((partner) => partner.profile.logic?.ladder ?? []),
    settings,
    limit,
    recent,
  );
  return (
    <fieldset className="ai-follow-stake">
      <legend>
        금액 단계
        <InfoTip label="금액 단계 설명">
          <p>
            AI 그대로: AI 가 고른 판 · 쪽 · 금액을 그대로 따라갑니다. 내 금액표는 쓰지 않습니다 — AI 가 2단계 20,000원을
            걸면 나도 20,000원입니다. 실베팅에서는 한 번에 1,000만원까지 나갑니다.
          </p>
          <p>
            «안 걸린 판은 단계 그대로» 를 켜면 단계는 내 계정에 실제로 걸린 판의 결과로만 오르내립니다. 금액은 AI 금액표
            × 배율(최대 단계까지)이고, AI 를 같이 걸면(4개까지) 단계 하나를 같이 씁니다.
          </p>
          <p>
            AI 픽만: AI 가 고른 판과 쪽만 따라가고, 금액은 내 금액표로 · 단계는 내 결과로 셉니다. 처음 1단계에서 시작해
            내 금액 방식(설정 → 단계 설정)대로 오르내리고, 무승부는 그대로입니다. 단계는 방마다 따로 셉니다. 따라가기를
            다시 켜거나 고르기를 바꾸면 1단계부터입니다.
          </p>
          {insuranceOffered && <p>{MODE_TIPS.insure}</p>}
          {vendor === "evolution" && insuranceEnabled && (
            <p>
              AI 보험은 프라그마틱 방에서만 됩니다. 에볼루션 방은 타이를 같이 걸지 않아 에볼 AI 에서는 고를 수 없습니다.
            </p>
          )}
          {stepLine && (
            <p>
              «방을 옮겨도 단계 이어서» 를 켜면 어느 방에서 걸든 단계를 한 줄로 이어 셉니다. 끄면 방마다 따로 셉니다.
            </p>
          )}
        </InfoTip>
      </legend>
      {modes.map((mode) => (
        <label key={mode} className="ai-follow-radio" data-checked={settings.stepMode === mode ? "true" : undefined}>
          <input
            type="radio"
            name={`stake-${id}`}
            checked={settings.stepMode === mode}
            data-testid={`ai-stake-${mode}`}
            onChange={() => set({ stepMode: mode, ...(mode === "ai" && { holdStep: true }) })}
          />
          <strong>{STEP_MODE_LABELS[mode]}</strong>
          <span className="ai-follow-example">
            {modeDetail(mode, {
              ladder: own.ladder,
              system: own.system,
              multiplier: settings.multiplier,
              holdStep: settings.holdStep,
            })}
            {mode === "ai" && rule ? ` · ${rule}` : ""}
          </span>
        </label>
      ))}
      {settings.stepMode === "ai" && (
        <div className="ai-follow-ai">
          <label>
            배율
            <InfoTip label="배율 설명">
              <p>AI 가 거는 금액에 곱해서 겁니다.</p>
              <p>예) AI 5,000원 × 3 = 15,000원 · AI 10,000원 × 3 = 30,000원</p>
              <p>실베팅에서는 한 번에 1,000만원까지 나갑니다.</p>
            </InfoTip>
            <select
              value={settings.multiplier}
              data-testid="ai-stake-multiplier"
              onChange={(event) => set({ multiplier: Number(event.target.value) })}
            >
              {MULTIPLIERS.map((m) => (
                <option key={m} value={m}>
                  ×{m}
                </option>
              ))}
            </select>
          </label>
          {aiLadder.length > 1 && (
            <label>
              최대 단계
              <InfoTip label="최대 단계 설명">{stepLimitText(limit, aiLadder, settings.multiplier)}</InfoTip>
              <select value={limit} onChange={(event) => set({ stepLimit: Number(event.target.value) })}>
                <option value={0}>끝까지 ({aiLadder.length}단계)</option>
                {aiLadder.slice(0, -1).map((_, k) => (
                  <option key={k + 1} value={k + 1}>
                    {k + 1}단계까지
                  </option>
                ))}
              </select>
            </label>
          )}
          {maxLine && <p className="ai-follow-max">{maxLine}</p>}
          <label className="ai-follow-check">
            <input
              type="checkbox"
              checked={settings.holdStep}
              onChange={(event) => set({ holdStep: event.target.checked })}
            />
            안 걸린 판은 단계 그대로
          </label>
        </div>
      )}
      {showStepLine && (
        <label className="ai-follow-check">
          <input
            type="checkbox"
            checked={settings.stepAcrossRooms}
            onChange={(event) => set({ stepAcrossRooms: event.target.checked })}
          />
          방을 옮겨도 단계 이어서
        </label>
      )}
      {settings.stepMode === "insure" && (
        <table className="ai-follow-tie">
          <thead>
            <tr>
              <th>단계</th>
              <th>메인</th>
              <th>타이</th>
              <th>타이 맞으면</th>
              <th>메인 맞으면</th>
            </tr>
          </thead>
          <tbody>
            {tieInsurance(own.ladder).map((row) => (
              <tr key={row.step}>
                <td>{row.step}</td>
                <td>{formatAmount(row.main)}</td>
                <td>{formatAmount(row.tie)}</td>
                <td>{formatSigned(row.tieHit) || "0"}</td>
                <td>{formatSigned(row.mainWin) || "0"}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </fieldset>
  );
}

/** The cap and pending-ladder lines of the modes on the operator's ladder. */
export function OwnLadderLines({ withButton, onButton }: { withButton: boolean; onButton?: () => void }) {
  const own = useOwnLadder();
  const cap = capLine(own.ladder, own.perBet);
  const pending = own.running ? pendingLadderText(own.ladder, own.current.ladder) : "";
  return (
    <>
      {cap && <p className="ai-follow-line">⚠️ {cap}</p>}
      {pending && <p className="ai-follow-line">⏳ {pending}</p>}
      {withButton && (
        <button
          type="button"
          className="hb-rail-btn"
          onClick={() => {
            onButton?.();
            dashActions.openSettings("steps");
          }}
        >
          금액표 바꾸기
        </button>
      )}
    </>
  );
}

/** Partner candidates: the followed AIs of the vendor, then the others, this one left out. */
function candidatesOf(ai: AiFollow, aiId: string): LeagueEntry[] {
  const vendor = vendorOf(aiId);
  const same = ai.entries.filter((e) => vendorOf(e.profile.id) === vendor && e.profile.id !== aiId);
  return [...same.filter((e) => ai.isFollowing(e.profile.id)), ...same.filter((e) => !ai.isFollowing(e.profile.id))];
}

/** The partner slots: each takes its chosen candidate if free, else the first one not taken or chosen later. */
export function partnerSlots(
  candidates: readonly string[],
  count: number,
  chosen: readonly (string | undefined)[],
): string[] {
  const slots = Math.max(0, Math.min(count, 4, candidates.length + 1) - 1);
  const taken: string[] = [];
  for (let slot = 0; slot < slots; slot += 1) {
    const wanted = chosen[slot];
    if (wanted && candidates.includes(wanted) && !taken.includes(wanted)) {
      taken.push(wanted);
      continue;
    }
    const later = chosen.slice(slot + 1);
    const free = candidates.find((c) => !taken.includes(c) && !later.includes(c));
    if (free) taken.push(free);
  }
  return taken;
}

/** The follow dialog: starts or stops following one AI, with its stake settings and partners. */
export function FollowDialog() {
  const request = useRailDialogs((s) => s.follow);
  if (!request) return null;
  return <FollowDialogBody key={`${request.aiId}-${request.partner}`} />;
}

function FollowDialogBody() {
  const request = useRailDialogs((s) => s.follow);
  const { ai } = useAiControllers();
  const live = useLiveController();
  useAi((s) => s.follows);
  useAi((s) => s.entries);
  const armed = useReal((s) => s.armed) || live.state.runMode === "real";
  const reverseAvailable = useAi((s) => s.reverseAvailable);
  useAi((s) => s.proposed);
  const strategy = useLive((s) => s.strategy);
  const running = useLive((s) => s.run === "running");
  const own = useOwnLadder();
  const root = useRef<HTMLDivElement>(null);
  const aiId = request?.aiId ?? "";
  const entry = ai.entries.find((e) => e.profile.id === aiId) ?? null;
  const stopping = !request?.partner && ai.isFollowing(aiId);
  const vendor = vendorOf(aiId);
  const followedSame = Object.values(ai.state.follows).filter((f) => vendorOf(f.aiId) === vendor && f.aiId !== aiId);
  const [aiOnly, setAiOnly] = useState(true);
  const [count, setCount] = useState(request?.partner ? Math.min(4, 1 + followedSame.length) : 1);
  const [chosen, setChosen] = useState<(string | undefined)[]>(request?.partner ? followedSame.map((f) => f.aiId) : []);
  const close = (result: boolean | null) => {
    const done = request?.done;
    railDialogs.setState({ follow: null });
    if (result === null) done?.(false);
    return done;
  };
  useDialogFocus(root, true, { onEscape: () => close(null) });
  useEffect(() => {
    if (!aiId) return;
    void ai.loadDetail(aiId);
    // An operator whom the first-run guide sent here follows on their own ladder, unless they chose otherwise.
    if (dashboardUi.getState().guideAi && !ai.isFollowing(aiId) && !ai.state.proposed[aiId]) {
      ai.setSettings(aiId, { stepMode: "mine" });
    }
  }, [ai, aiId]);
  if (!request || !entry) return null;
  const name = entry.profile.name;
  const candidates = candidatesOf(ai, aiId);
  const candidateIds = candidates.map((c) => c.profile.id);
  const partners = partnerSlots(candidateIds, count, chosen);
  const slots = Math.max(0, Math.min(count, 4, candidateIds.length + 1) - 1);
  const partnersSent = partners.length === slots && slots > 0 ? partners : [];
  const switching = followedSame.filter((f) => !partnersSent.includes(f.aiId));
  const showPatterns = usesPatterns(strategy) && hasRules(strategy);
  const settings = ai.settingsFor(aiId);
  const source = request.done ? "chat" : "app";
  const entryTexts = strategy.entries.map((e) => `${e.pattern.join("")} ▶ ${e.bet}`);

  const start = (thenArm: boolean) => {
    const done = close(false);
    void ai.startFollow(aiId, settings, source, partnersSent).then((ok) => {
      if (ok && aiOnly && showPatterns) live.patternsOffForAi();
      done?.(ok);
      if (thenArm) dashActions.requestRealArm();
    });
  };
  const stop = () => {
    const done = close(false);
    void ai.stopFollow(aiId, source).then((ok) => done?.(ok));
  };
  const amountText =
    settings.stepMode === "ai" ? multiplierLabel(settings.multiplier) : modeLabel(settings, own.ladder);

  return (
    <div className="hb-real-overlay ai-follow-overlay">
      <div
        ref={root}
        className="hb-real-dialog ai-follow-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="ai-follow-title"
        data-testid="ai-follow-dialog"
      >
        <header className="hb-real-head">
          <h2 id="ai-follow-title">{stopping ? "따라가기 중지" : "따라가기 시작"}</h2>
          <button type="button" className="hb-real-close" aria-label="닫기" onClick={() => close(null)}>
            ×
          </button>
        </header>
        {stopping && (
          <p className="ai-follow-desc">
            지금까지 복사된 결과는 남고, 새로운 결정은 더 복사하지 않습니다. 이미 걸려 있는 복사는 되돌아가지 않습니다.
          </p>
        )}
        <p className="ai-follow-question">
          <strong>{name}</strong>
          {stopping ? " 따라가기를 중지할까요?" : `${object(name).slice(name.length)} 따라갈까요?`}
          <InfoTip label="따라가기 규칙 설명">{RULE_TIP}</InfoTip>
        </p>
        {!stopping && (
          <>
            {entry.profile.everyMinutes !== undefined && entry.profile.everyMinutes > 0 && (
              <p className="ai-follow-line">
                ⏱ 보통 {Math.round(entry.profile.everyMinutes)}분에 한 번 고릅니다
                <InfoTip label="AI 간격 설명">
                  AI 마다 고르는 간격이 있어 그 사이에는 걸지 않습니다. 간격이 지나도 그 AI 의 조건이 맞는 판이 와야
                  겁니다.
                </InfoTip>
              </p>
            )}
            {switching.length > 0 && (
              <p className="ai-follow-line" data-testid="ai-follow-switch">
                🔁 <strong>{switching.map((f) => f.aiName).join(" · ")}</strong> 따라가기는 멈춥니다
                <InfoTip label="AI 바꾸기 설명">
                  고르지 않은 같은 업체의 지금 AI 는 저절로 멈춥니다. 같이 걸려면 «AI 몇 개» 에서 개수를
                  고르세요(4개까지). 프라 AI 와 에볼 AI 는 따로 따라갑니다.
                </InfoTip>
              </p>
            )}
            {candidates.length > 0 && (
              <fieldset className="ai-follow-count">
                <legend>
                  {followedSame.length === 0 ? (
                    "AI 몇 개"
                  ) : (
                    <>
                      {followedSame.length === 1 ? "지금 따라가는 " : "지금 같이 거는 "}
                      <strong>{followedSame.map((f) => f.aiName).join(" · ")}</strong>
                    </>
                  )}
                  <InfoTip label="AI 몇 개 설명">
                    {followedSame.length > 0 && <p>이 AI 하나: 지금 AI 를 멈추고 이 AI 로 바꿉니다.</p>}
                    <p>
                      2개 ~ 4개: 고른 AI 의 픽을 모두 겁니다. AI 픽만 · AI 보험은 같은 방이면 금액 단계를 같이 셉니다 —
                      그 방에서 어느 AI 픽이든 지면 다음 단계, 맞히면 1단계입니다. AI 그대로면 AI 마다 AI 금액 × 배율로
                      겁니다.
                    </p>
                    <p>
                      같이 거는 AI 가 같은 방 같은 판을 고르면 먼저 온 하나만 걸립니다. 손실 상한은 모두 합쳐서 셉니다.
                    </p>
                  </InfoTip>
                </legend>
                <div className="ai-follow-counts" role="radiogroup" aria-label="AI 몇 개">
                  {[1, 2, 3, 4].map((n) => (
                    <label key={n} data-checked={count === n ? "true" : undefined}>
                      <input
                        type="radio"
                        name="ai-count"
                        checked={count === n}
                        disabled={n - 1 > candidates.length}
                        onChange={() => setCount(n)}
                      />
                      {n === 1 ? "이 AI 하나" : `${n}개`}
                    </label>
                  ))}
                </div>
                {Array.from({ length: slots }, (_, slot) => (
                  <label key={slot} className="ai-follow-partner">
                    같이 걸 AI
                    <select
                      value={partners[slot] ?? ""}
                      onChange={(event) => {
                        const next = [...partners];
                        next[slot] = event.target.value;
                        setChosen(next);
                      }}
                    >
                      {candidates
                        .filter((c) => c.profile.id === partners[slot] || !partners.includes(c.profile.id))
                        .map((c) => (
                          <option key={c.profile.id} value={c.profile.id}>
                            {c.profile.name}
                            {ai.isFollowing(c.profile.id) ? " (지금 따라가는 중)" : ""}
                          </option>
                        ))}
                    </select>
                  </label>
                ))}
              </fieldset>
            )}
            <ul className="ai-follow-facts" aria-label="따라가기 전 두 사실">
              <li data-tone={armed ? "danger" : "ok"}>
                <strong>{armed ? "실제 돈이 나갑니다." : "지금은 돈이 나가지 않습니다."}</strong>
              </li>
              <li data-tone="note">
                <strong>어느 AI 도 우위가 증명되지 않았습니다.</strong>
              </li>
            </ul>
            {armed && (
              <p className="ai-follow-danger" data-testid="ai-follow-armed">
                <strong>실베팅이 켜진 채로 시작합니다</strong> — 다음 유효 결정부터 내 실제 잔액에서 주문이 나갑니다.
              </p>
            )}
            <StakeSettings
              ai={ai}
              entry={entry}
              partners={candidates.filter((c) => partnersSent.includes(c.profile.id))}
            />
            {reverseAvailable && (
              <label className="ai-follow-reverse" data-on={settings.reverse ? "true" : undefined}>
                <input
                  type="checkbox"
                  checked={settings.reverse}
                  onChange={(event) => ai.setSettings(aiId, { reverse: event.target.checked })}
                />
                역베팅 (AI 반대로)
              </label>
            )}
            <p className="ai-follow-line">
              💰 금액 <strong>{amountText}</strong>
              <InfoTip label="따라가기 금액 설명">{MODE_TIPS[settings.stepMode]}</InfoTip>
            </p>
            {settings.stepMode !== "ai" && <OwnLadderLines withButton onButton={() => close(null)} />}
            {showPatterns && (
              <fieldset className="ai-follow-patterns">
                <legend>
                  켜 둔 서식{" "}
                  <strong>
                    {entryTexts.slice(0, 2).join(" · ")}
                    {entryTexts.length > 2 ? ` 외 ${entryTexts.length - 2}개` : ""}
                  </strong>
                  <InfoTip label="서식 고르기 설명">
                    <p>
                      AI 만 걸기를 고르면 켜 둔 서식을 끕니다. 지우지는 않습니다 — 다시 켜려면 설정 → 서식 관리에서
                      켭니다.
                    </p>
                    <p>서식도 같이 걸기를 고르면 서식과 AI 가 둘 다 겁니다.</p>
                  </InfoTip>
                </legend>
                <label>
                  <input type="radio" name="ai-only" checked={aiOnly} onChange={() => setAiOnly(true)} />
                  AI 만 걸기 (서식 끄기)
                </label>
                <label>
                  <input type="radio" name="ai-only" checked={!aiOnly} onChange={() => setAiOnly(false)} />
                  서식도 같이 걸기
                </label>
                {aiOnly && running && <p className="ai-follow-line">지금 실행은 멈출 때까지 서식도 겁니다</p>}
              </fieldset>
            )}
            <details className="ai-follow-more">
              <summary>자세히</summary>
              <p>
                {armed
                  ? `지금 실베팅이 켜진 상태입니다. 시작하면 다음 유효 결정부터 복사가 내 자동 베팅과 같은 가드(${GUARDS}) 아래 실제 주문으로 나갑니다.`
                  : `지금은 실베팅이 꺼져 있어 복사가 가상 기록에만 남습니다. 실베팅을 켜면 같은 가드(${GUARDS}) 아래 실제 주문으로 나갑니다.`}
              </p>
              <p>
                <strong>설정한 비율·상한으로 복사합니다.</strong>{" "}
                <strong>복사분에도 내 이번 실행의 손절·익절이 적용됩니다.</strong>
              </p>
              <ul>
                <li>
                  {settings.stepMode === "mine" ? (
                    <>
                      금액 <strong>내 금액표 · 내 단계</strong> · 방마다 1단계부터 내 결과로 오르내림
                    </>
                  ) : settings.stepMode === "insure" ? (
                    <>
                      금액 <strong>내 금액표 · 내 단계 + 같은 판 타이</strong> · 지면 다음 단계 · 맞거나 타이가 맞으면
                      1단계
                    </>
                  ) : (
                    <>
                      금액 <strong>{multiplierLabel(settings.multiplier)}</strong>
                    </>
                  )}
                </li>
                <li>
                  손실 상한{" "}
                  {settings.lossLimit > 0 ? (
                    <>
                      <strong>{formatAmount(settings.lossLimit)}</strong>원 · 닿으면 복사 자동 중단
                    </>
                  ) : (
                    <strong>없음</strong>
                  )}
                </li>
                <li>
                  이미 지나간 결정은 복사되지 않습니다. <strong>다음 유효 결정부터 복사</strong>됩니다.
                </li>
                <li>
                  복사분은 <strong>내 이번 실행 잔액에서 빠지고</strong> 그 실행의 전체 손절·익절 계산에 함께 들어갑니다
                  — 복사에서 난 손실만으로도 <strong>실행 전체 손절</strong>이 걸려 내 베팅이 멈출 수 있습니다.
                </li>
              </ul>
            </details>
          </>
        )}
        <footer className="ai-follow-buttons">
          {stopping && !armed && (
            <button
              type="button"
              className="hb-rail-btn"
              onClick={() => {
                close(null);
                dashActions.requestRealArm();
              }}
            >
              이 AI로 실베팅 켜기
            </button>
          )}
          {stopping ? (
            <button type="button" className="hb-rail-btn is-danger" data-testid="ai-follow-stop" onClick={stop}>
              따라가기 중지
            </button>
          ) : (
            <button
              type="button"
              className="hb-rail-btn is-primary"
              data-testid="ai-follow-start"
              onClick={() => start(false)}
            >
              {armed ? "따라가기 시작" : "가상으로 따라가기"}
            </button>
          )}
          {!stopping && !armed && (
            <button type="button" className="hb-rail-btn" onClick={() => start(true)}>
              실베팅도 켜기
            </button>
          )}
          <button type="button" className="hb-rail-btn" onClick={() => close(null)}>
            취소
          </button>
        </footer>
      </div>
    </div>
  );
}

export { formatWon, ladderText };
