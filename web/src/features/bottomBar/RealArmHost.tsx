import { useCallback, useEffect, useRef, useState } from "react";
import { vendorUrlProblem } from "../../client/liveClient";
import { followMaxBet, REAL_COPY_CEILING } from "../../domain/ai";
import { formatAmount } from "../../domain/format";
import { siteLoginIdProblem } from "../../domain/orderIds";
import {
  balanceAge,
  CHIP_NOTE,
  capsProblem,
  DEFAULT_CAPS,
  digitsOf,
  effectivePerBet,
  exposureRule,
  exposureText,
  FOLLOW_ONLY_EXPOSURE,
  followExposure,
  feedHeld as isFeedHeld,
  isForToday,
  ladderOverCap,
  ladderPerBet,
  lossLimitWalk,
  money,
  type RealCaps,
  realTodayText,
  roundExposure,
} from "../../domain/real";
import { ruleLabels, scaleLadderTo } from "../../domain/strategy";
import { usageTrail } from "../../domain/usageTrail";
import { useLive, useLiveController, useReal, useReview, useSessionController } from "../../state/providers";
import { KEYS, readText, writeText } from "../../state/storage";
import { dashActions } from "../../ui/dashboardUi";
import { focusableIn, useDialogFocus } from "../../ui/dialogFocus";
import { InfoTip } from "../../ui/InfoTip";
import { TID } from "../../ui/testIds";
import { useAi, useAiControllers } from "../ai/aiContext";
import { type Provider, providerOf } from "../dashboard/grid/cardModel";
import { useHostCanOrder } from "./hostCanOrder";
import { blockingItems, READINESS_ID, READINESS_MARKS, type ReadinessItem, readinessItems } from "./readiness";

/** The vendor of the tables in view, for the usage trail: Evolution before speed rooms before any other. */
function vendorOf(providers: readonly Provider[]): string {
  return (["evolution", "speed", "pragmatic"] as const).find((kind) => providers.includes(kind)) ?? "none";
}

/** The real-betting readiness as the arming dialog lists it. */
export function useReadiness(): ReadinessItem[] {
  const hostCanOrder = useHostCanOrder();
  const vendor = useLive((state) => state.vendorState);
  const connection = useLive((state) => state.connection);
  const serverSession = useLive((state) => state.mode === "server" && state.sessionId !== null);
  const localHold = useReview((state) => state.feed.localHold);
  const serverProtection = useReview((state) => isFeedHeld(state.feed.status));
  return readinessItems({ hostCanOrder, vendor, connection, serverSession, localHold, serverProtection });
}

function Checklist({ items }: { items: readonly ReadinessItem[] }) {
  return (
    <ul className="hb-real-checklist-items">
      {items.map((item) => (
        <li key={item.key} data-state={item.state}>
          <span className="hb-real-check-mark" aria-hidden="true">
            {READINESS_MARKS[item.state]}
          </span>
          <strong>{item.label}</strong> {item.text}
        </li>
      ))}
    </ul>
  );
}

const shown = (amount: number) => (amount > 0 ? money(amount) : "없음");
/** The first two names joined, and how many more. */
const firstTwo = (names: readonly string[]) =>
  `${names.slice(0, 2).join(" · ")}${names.length > 2 ? ` 외 ${names.length - 2}개` : ""}`;
const ALL_IN_TEXT =
  "잔액이 그 판 금액보다 적으면 판을 건너뛰지 않고 테이블마다 남은 잔액 전부를 겁니다. 끄면 그 판은 건너뜁니다(설정 → 베팅 조건).";
const UID_TIP =
  "업체 사이트에 로그인할 때 쓰는 아이디입니다. 처음 한 번 넣으면 이 PC 가 기억합니다. 비밀번호는 여기 넣지 않습니다 — 업체 창에만 입력하세요.";

/** Ticks once a second while the dialog is open, for the age of the balance reading. */
function useNow(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 1_000);
    return () => clearInterval(timer);
  }, []);
  return now;
}

/** The AIs this operator follows, with the largest stake each one can ask for (null when not known). */
function useFollowed(): { name: string; stake: number | null }[] {
  const follows = useAi((state) => state.follows);
  const entries = useAi((state) => state.entries);
  return Object.values(follows)
    .filter((follow) => follow.active)
    .map((follow) => {
      const ladder = entries.find((entry) => entry.profile.id === follow.aiId)?.profile.logic?.ladder ?? [];
      return { name: follow.aiName, stake: followMaxBet(ladder, follow.settings) };
    });
}

type LimitKey = "perSession" | "maxTables" | "lossLimit" | "dailyLossLimit" | "balanceFloor";
const LIMIT_FIELDS: { key: LimitKey; label: string; testId: string; tip: (value: number) => string }[] = [
  {
    key: "perSession",
    label: "이번 실행 총액 상한",
    testId: TID.realArmPerSession,
    tip: (v) =>
      `이번 실행에서 건 금액의 합이 이 금액에 닿으면 더 걸지 않습니다. 비우면 제한이 없습니다. 예) ${money(v || 1_000_000)}이면 이번 실행에서 모두 합쳐 ${money(v || 1_000_000)}까지 겁니다.`,
  },
  {
    key: "maxTables",
    label: "동시 테이블",
    testId: TID.realArmMaxTables,
    tip: () =>
      "한 회차에 동시에 베팅하는 테이블 수입니다. 한 판 최대 금액 = 동시 테이블 × 금액표 꼭대기. 자리가 없어 쉰 테이블은 단계를 올리지 않습니다.",
  },
  {
    key: "lossLimit",
    label: "손실 상한",
    testId: TID.realArmLossLimit,
    tip: (v) =>
      `이번 실행에서 잃은 돈이 이 금액이 되면 자동으로 멈춥니다. 자동으로 다시 시작하지 않습니다. 비우면 없음. 예) ${money(v || 300_000)}이면 이번 실행 손익이 −${money(v || 300_000)}이 되는 순간 멈춥니다.`,
  },
  {
    key: "dailyLossLimit",
    label: "하루 손실 한도",
    testId: TID.realArmDailyLossLimit,
    tip: (v) =>
      `오늘(자정부터) 실베팅 손익을 모두 합쳐 이 금액만큼 줄면 서버가 멈춥니다. 자정에 새로 셉니다. 비우면 없음. 예) ${money(v || 500_000)}이면 오늘 −${money(v || 500_000)}이 되면 멈춥니다.`,
  },
  {
    key: "balanceFloor",
    label: "잔액 하한",
    testId: TID.realArmBalanceFloor,
    tip: (v) =>
      `업체 잔액이 이 금액까지 내려오면 자동으로 멈춥니다. 100원 단위, 비우면 없음. 예) 잔액 ${money((v || 1_000_000) + 15_000)}에 하한 ${money(v || 1_000_000)}이면 15,000원만 잃어도 멈춥니다. 보통은 비워 두세요.`,
  },
];

/**
 * The real-play arming dialog, the only way into real play: what goes out, the readiness of the connection, the
 * site login id, the limits of this run and what one round can cost; it hands the id and the limits to the arming.
 */
export function RealArmHost({ onClose }: { onClose: () => void }) {
  const live = useLiveController();
  const items = useReadiness();
  const vendor = useLive((state) => state.vendorState);
  const url = useLive((state) => state.vendorUrl);
  const strategy = useLive((state) => state.strategy);
  const providers = useLive((state) => state.tables.map(providerOf).join(","));
  const progress = useReal((state) => state.progress);
  const feedHeld = useReview((state) => state.feed.localHold || isFeedHeld(state.feed.status));
  const armed = useReal((state) => state.armed);
  const followed = useFollowed();
  const resuming = useReal((state) => state.resuming);
  const realRun = useLive((state) => state.run === "running" && state.runMode === "real");
  const dailyLocked = (armed || resuming) && realRun;
  const balance = useReal((state) => state.balance);
  const balanceReadAt = useReal((state) => state.balanceReadAt);
  const now = useNow();
  const age = balanceAge(balanceReadAt, now);
  const realToday = useReal((state) => state.today);
  const todayLine = realToday && isForToday(realToday, now) ? realTodayText(realToday) : null;
  const session = useSessionController();
  const copySupported = session.client?.supports("copyExecution") ?? false;
  const root = useRef<HTMLDivElement>(null);
  const blocking = blockingItems(items);
  const vendorName = vendorOf(providers ? (providers.split(",") as Provider[]) : []);
  const targetsOwnLogin = vendorName === "evolution" || vendorName === "speed";
  const [storedUid] = useState(() => readText(KEYS.vendorUid)?.trim() ?? "");
  // Whether the id is needed, where its field goes and its hint are decided when the dialog opens.
  const [requireUid] = useState(() => live.real.view.needUid);
  const [uidOutside] = useState(() => requireUid || !(targetsOwnLogin || storedUid !== ""));
  const [uidHint] = useState(() =>
    requireUid
      ? "사이트 로그인 아이디를 넣어 주세요 — 넣어야 주문이 나갑니다"
      : followed.length > 0
        ? "AI 따라가기는 사이트 로그인 아이디가 있어야 겁니다"
        : "한 번 넣어 두면 첫 판부터 나갑니다",
  );
  const [uid, setUid] = useState(storedUid);
  const [limits, setLimits] = useState<Omit<RealCaps, "perBet">>(() => {
    const start = live.real.storedCaps() ?? DEFAULT_CAPS;
    const { perBet: _, ...rest } = start;
    return rest;
  });
  const [more, setMore] = useState(() => readText(KEYS.realArmMoreOpen) === "1");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [raised, setRaised] = useState(false);
  const runRunning = useLive((state) => state.run === "running");
  const following = followed.length > 0;
  const perBet = effectivePerBet(
    following ? REAL_COPY_CEILING : ladderPerBet(strategy.ladder, strategy.roomMode),
    limits.perSession,
  );
  const caps: RealCaps = { ...limits, perBet };
  const problem = capsProblem(caps);
  const typedProblem = uid.trim() !== "" ? siteLoginIdProblem(uid.trim()) : null;
  const uidMissing = uidOutside && uid.trim() === "";
  const ladder = strategy.roomMode === "distribution" ? [] : strategy.ladder;
  const exposure = roundExposure(caps, ladder);
  const labels = ruleLabels(strategy);
  const aiOnly = following && labels.length === 0;
  const aiExposure = aiOnly
    ? followExposure(
        caps,
        followed.map((ai) => ai.stake),
        exposure.basis,
      )
    : null;
  const allStakesKnown = aiOnly && followed.every((ai) => ai.stake !== null);
  const walk = aiOnly ? null : lossLimitWalk(caps, exposure, ladder);
  const overCap = allStakesKnown ? null : ladderOverCap(ladder, perBet);
  const shownBalance = balance !== null && age?.level !== "degraded" ? balance : null;
  const exposureTip = aiExposure ? FOLLOW_ONLY_EXPOSURE : exposureText(caps, exposure, balance);
  const chipNote = exposure.ceiling > (aiExposure?.exposure ?? exposure.exposure);

  const { ai } = useAiControllers();
  useEffect(() => {
    usageTrail.record("arm_open", `vendor=${vendorName}`);
  }, [vendorName]);
  // The followed AIs are read afresh, so that what goes out counts every follow made elsewhere.
  useEffect(() => {
    void ai.read();
  }, [ai]);
  // Today's real result, which the snapshots of a stopped run no longer bring.
  useEffect(() => {
    void live.refreshRealToday();
  }, [live]);
  useEffect(() => {
    if (problem || typedProblem) setMore(true);
  }, [problem, typedProblem]);

  const close = useCallback(() => {
    if (busy) return;
    usageTrail.record("arm_cancel");
    live.real.clearNeedUid();
    onClose();
  }, [busy, onClose, live]);
  // The first input in view takes the focus; one inside a folded block does not count.
  const firstInput = useCallback(
    () => focusableIn(root.current ?? document.body).find((element) => element instanceof HTMLInputElement) ?? null,
    [],
  );
  useDialogFocus(root, true, { onEscape: close, initialFocus: firstInput });

  const openVendor = () => {
    if (vendorUrlProblem(url.trim())) {
      onClose();
      dashActions.openSettings("connect");
      return;
    }
    void live.openVendor();
  };
  const toggleMore = (open: boolean) => {
    setMore(open);
    writeText(KEYS.realArmMoreOpen, open ? "1" : "0");
  };
  const setLimit = (key: LimitKey, text: string) => {
    setError(null);
    setLimits((current) => ({ ...current, [key]: digitsOf(text) }));
  };
  const submit = async () => {
    setError(null);
    const check = uid.trim() !== "" || requireUid ? siteLoginIdProblem(uid.trim()) : null;
    const failure = check ?? capsProblem(caps);
    if (failure) {
      setError(failure);
      return;
    }
    setBusy(true);
    try {
      const result = await live.armReal(uid.trim() || null, caps);
      if (result.ok) {
        usageTrail.record("arm_ok", `vendor=${vendorName} perBet=${caps.perBet}`);
        live.real.clearNeedUid();
        onClose();
        return;
      }
      setError(result.reason || "실베팅을 시작하지 못했습니다.");
    } finally {
      setBusy(false);
    }
  };
  const receiving = items.find((item) => item.key === "feed")?.state === "ok";
  const busyText =
    progress?.phase === "settling"
      ? "이전 주문 확인 중…"
      : progress?.phase === "reviewing" && progress.total !== undefined
        ? `이전 주문 확인 중 ${progress.done}/${progress.total}`
        : "켜는 중…";
  const betting =
    labels.length > 0 || following
      ? [
          labels.length > 0 ? `서식 ${firstTwo(labels)}` : null,
          following ? `따라가기 ${firstTwo(followed.map((ai) => ai.name))}` : null,
        ]
          .filter(Boolean)
          .join(" · ")
      : "서식도 따라가는 AI 도 없음";
  const copyText = copySupported
    ? `따라가는 AI ${followed.length}개 — 실베팅을 켜면 그 판단도 내 자동 베팅과 같은 스위치·같은 가드 아래 실제 주문으로 나갑니다. 복사 전용 스위치는 따로 없습니다.`
    : `따라가는 AI ${followed.length}개 — 이 설치본은 AI 복사 실행을 지원하지 않습니다. 실베팅을 켜도 복사는 가상 기록에만 남습니다.`;
  const firstStep = strategy.ladder.find((amount) => amount > 0) ?? 0;
  const evoMin = targetsOwnLogin && !allStakesKnown && firstStep > 0 && firstStep < 10_000;
  useEffect(() => {
    if (evoMin) usageTrail.record("arm_notice", "evo_min per_bet=0 ladder=1");
  }, [evoMin]);
  const errorHead = error ? (error.match(/^.*?[.!](?: |$)/)?.[0] ?? error) : "";
  const uidBlock = (
    <div className="hb-real-uid">
      <span className="hb-real-label">
        <label htmlFor="hb-real-uid-input">사이트 로그인 아이디</label>{" "}
        <InfoTip label="사이트 로그인 아이디 설명">{UID_TIP}</InfoTip>
      </span>
      {uidOutside && (
        <p className="hb-real-hint" data-testid={TID.realArmUidHint}>
          {uidHint}
        </p>
      )}
      <input
        id="hb-real-uid-input"
        data-testid={TID.realArmUid}
        placeholder="로그인 아이디(비밀번호 아님)"
        value={uid}
        disabled={busy}
        autoComplete="off"
        onChange={(event) => {
          setError(null);
          setUid(event.target.value);
        }}
      />
      {typedProblem && <p className="hb-real-hint is-bad">{typedProblem}</p>}
    </div>
  );
  return (
    <div className="hb-real-overlay">
      <div
        ref={root}
        className="hb-real-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="hb-real-title"
        data-testid={TID.realArmDialog}
      >
        <header className="hb-real-head">
          <h2 id="hb-real-title">🔴 실베팅 켜기</h2>
          <button type="button" className="hb-real-close" aria-label="닫기" disabled={busy} onClick={close}>
            ×
          </button>
        </header>
        <p className="hb-real-fact">
          <strong>실제 돈이 나갑니다</strong>
          {following && <span> · 어느 AI 도 우위가 증명되지 않았습니다</span>}
        </p>
        <p
          className="hb-real-betting"
          title={`켜면 이것들이 실제 돈으로 겁니다. 서식은 설정 → 서식 관리에서 끄고 켭니다. 내 AI 는 가상으로만 고릅니다 — 돈이 나가지 않습니다.${following && copySupported ? ` ${copyText}` : ""}`}
        >
          🎯 거는 것 {betting}
        </p>
        {labels.length > 0 && following && !armed && (
          <button
            type="button"
            className="hb-real-ai-only"
            data-testid={TID.realArmAiOnly}
            disabled={busy}
            onClick={() => live.patternsOffForAi()}
          >
            AI 만 걸기 (서식 끄기)
          </button>
        )}
        {following && (!copySupported || betting === "") && (
          <p
            className={copySupported ? "hb-real-hint" : "hb-real-warning"}
            data-testid={TID.realArmCopyNotice}
            data-supported={copySupported ? undefined : "0"}
            title={copyText}
          >
            🤖 따라가는 AI {followed.length}개 · {copySupported ? "같은 스위치로 실주문" : "복사 실행 지원 안 함"}
          </p>
        )}
        {feedHeld && (
          <p
            className="hb-real-warning"
            data-testid={TID.realArmFeedHeld}
            title="이번 실행은 새 주문을 막는 중입니다. 실베팅을 켜도 서버가 새 주문을 받지 않습니다 — 새로 걸려면 새로 시작하세요."
          >
            🛡️ 새 주문 막는 중 · 새 주문 없음
          </p>
        )}
        <section className="hb-real-checklist" id={READINESS_ID} data-missing={blocking.length || undefined}>
          {blocking.length === 0 ? (
            <details>
              <summary className="is-ok">✓ 연결 확인됨</summary>
              <Checklist items={items} />
            </details>
          ) : (
            <>
              <h3>시작 전 조건</h3>
              <p className="hb-real-missing">연결 확인 필요: {blocking.map((item) => item.label).join(" · ")}</p>
              {vendor === "closed" ? (
                <button
                  type="button"
                  className="hb-real-vendor"
                  data-testid={TID.realArmOpenVendor}
                  disabled={busy}
                  onClick={openVendor}
                >
                  업체 창 열기
                </button>
              ) : (
                vendor === "open" &&
                !receiving && (
                  <button
                    type="button"
                    className="hb-real-vendor"
                    data-testid={TID.realArmFocusVendor}
                    disabled={busy}
                    onClick={() => void live.live?.focus()}
                  >
                    업체 창 보기
                  </button>
                )
              )}
              <details>
                <summary>연결 상태 자세히</summary>
                <Checklist items={items} />
              </details>
            </>
          )}
        </section>
        {uidOutside && uidBlock}
        <details
          className="hb-real-more"
          open={more}
          // Opened by the dialog itself (an invalid limit or id), the block fires this too: only the operator's own
          // press is written down.
          onToggle={(event) => {
            if (event.currentTarget.open !== more) toggleMore(event.currentTarget.open);
          }}
        >
          <summary>
            자세히 설정 (선택){" "}
            <span className="hb-real-more-summary">
              동시 {limits.maxTables}개 · 손실 상한 {shown(limits.lossLimit)} · 하루 {shown(limits.dailyLossLimit)} ·
              잔액 하한 {shown(limits.balanceFloor)}
            </span>
          </summary>
          {!uidOutside && uidBlock}
          <div className="hb-real-limits">
            {LIMIT_FIELDS.map(({ key, label, testId, tip }) => (
              <div key={key} className="hb-real-limit">
                <span className="hb-real-label">
                  <label htmlFor={`hb-real-${key}`}>{label}</label>{" "}
                  <InfoTip label={`${label} 설명`}>{tip(limits[key])}</InfoTip>
                </span>
                <input
                  id={`hb-real-${key}`}
                  inputMode="numeric"
                  data-testid={testId}
                  placeholder="없음"
                  disabled={busy}
                  readOnly={key === "dailyLossLimit" && dailyLocked}
                  value={limits[key] > 0 ? limits[key].toLocaleString("ko-KR") : ""}
                  onChange={(event) => setLimit(key, event.target.value)}
                />
                {key === "lossLimit" && <small>결과 안 온·확인 중인 금액도 포함합니다.</small>}
                {key === "dailyLossLimit" && dailyLocked && <small>실행 중에는 바꿀 수 없습니다</small>}
                {key === "dailyLossLimit" && todayLine && <small data-testid={TID.realArmToday}>{todayLine}</small>}
              </div>
            ))}
          </div>
        </details>
        <p
          className="hb-real-exposure"
          data-testid={TID.realArmExposure}
          title={chipNote ? `${exposureTip} ${CHIP_NOTE}` : exposureTip}
        >
          한 판 최대 금액 {money(aiExposure?.exposure ?? exposure.exposure)} ={" "}
          {aiExposure ? aiExposure.summary : `${caps.maxTables}개 × ${money(exposure.basis)}(${exposure.label})`} · 잔액{" "}
          {shownBalance !== null ? money(shownBalance) : "확인 대기"}
        </p>
        {walk && (
          <p
            className={walk.tone === "alert" ? "hb-real-warning" : "hb-real-hint"}
            data-testid={TID.realArmLossLimitWarning}
            data-tone={walk.tone}
            title={walk.detail}
          >
            {walk.tone === "alert" ? "⚠️ " : ""}손실 상한 {money(caps.lossLimit)}이 한 판 최대 금액{" "}
            {money(exposure.exposure)}보다 작습니다 — {walk.tail}
          </p>
        )}
        {strategy.allInOnShortage && (
          <p className="hb-real-hint" data-testid={TID.realArmAllIn} title={ALL_IN_TEXT}>
            💰 잔액 부족 시 테이블마다 남은 잔액 전부를 겁니다
          </p>
        )}
        {age && age.level !== "fresh" && (
          <p className="hb-real-hint" data-testid={TID.realArmBalanceAge} data-level={age.level}>
            {age.level === "degraded"
              ? "잔액 갱신 지연 · 실베팅은 그대로 시작할 수 있습니다."
              : `⏳ 현재 잔액은 ${age.text}에 읽은 값입니다.`}
          </p>
        )}
        {problem && <p className="hb-real-hint is-bad">{problem}</p>}
        {evoMin && (
          <div className="hb-real-warning" data-testid={TID.realArmEvoMin}>
            <p
              title={`${vendorName === "speed" ? "SPEED 바카라 방은 한 판에 10,000원보다 적게 걸 수 없고, 5,000원 칩 단위로만 걸립니다. 맞지 않는 판은 건너뜁니다(돈은 나가지 않습니다)." : "에볼루션 방은 한 판에 10,000원보다 적게 걸 수 없습니다. 그보다 작은 판은 건너뜁니다(돈은 나가지 않습니다)."} 금액표는 같은 비율로 커집니다. 예) 1,000 · 2,000 · 4,000 → 10,000 · 20,000 · 40,000. ${vendorName === "speed" ? "에볼루션" : "SPEED 바카라"} 방도 같은 금액표를 씁니다.`}
            >
              ⚠️ {vendorName === "speed" ? "SPEED 바카라는" : "에볼루션은"} 1만원부터 걸립니다
            </p>
            {runRunning ? (
              <p>금액표는 멈춘 뒤 바꿀 수 있습니다</p>
            ) : (
              <button
                type="button"
                data-testid={TID.realArmLadderRaise}
                disabled={busy}
                onClick={() => {
                  usageTrail.record("evo_min_fix", "what=ladder");
                  // The vendor's smallest stake, by the ladder's own scaling rule (whole ten-thousands).
                  const scaled = scaleLadderTo(live.state.strategy, 10_000);
                  if (scaled) {
                    live.setStrategy(scaled);
                    live.log(
                      "system",
                      `[단계 설정] ${vendorName === "speed" ? "SPEED 바카라는" : "에볼루션은"} 1만원부터 — 금액표를 ${strategy.ladder.map(formatAmount).join(" · ")} → ${scaled.ladder.map(formatAmount).join(" · ")} 로 바꿨습니다.`,
                    );
                  }
                  setRaised(true);
                }}
              >
                금액표 {money(firstStep)}부터 → 10,000원부터
              </button>
            )}
          </div>
        )}
        {raised && !evoMin && <p className="hb-real-hint">✓ 금액표를 10,000원부터로 바꿨습니다</p>}
        {overCap && (
          <p className="hb-real-warning" data-testid={TID.realArmLadderWarning} title={overCap}>
            ⚠️ 단계 금액 초과 — 주문은 {money(perBet)}으로 줄어듭니다.
          </p>
        )}
        <details className="hb-real-guide">
          <summary>한도 계산 및 자동 중지 안내</summary>
          <p data-testid={TID.realArmExposureDetail}>{exposureTip}</p>
          {chipNote && <p>{CHIP_NOTE}</p>}
          <p data-testid={TID.realArmExposureRuleDetail}>{exposureRule(caps, exposure)}</p>
          {walk && <p data-testid={TID.realArmLossLimitDetail}>{walk.detail}</p>}
          {strategy.allInOnShortage && <p>{ALL_IN_TEXT}</p>}
          {overCap && <p>{overCap}</p>}
          <p>
            손실 상한·잔액 하한에 닿으면 자동 중지되며 자동으로 재시작하지 않습니다. 손실 계산에는 결과 안 온·확인 중인
            금액도 포함됩니다.
          </p>
          <p>
            하루 손실 한도는 오늘(자정부터) 켜고 끈 실베팅 손익을 모두 합쳐 서버가 지킵니다. 닿으면 서버가 멈추고,
            자정에 새로 셉니다.
          </p>
          <p>
            누적 상한을 비우면 누적 제한은 없습니다. 업체 창이 15분 동안 조용하면 실베팅 꺼짐 · 금액 100원 단위 · 초당
            5건, 분당 300건.
          </p>
          <p>
            잔액 제한은 없습니다: 한 판 최대 금액이 잔액보다 커도 시작할 수 있습니다. 비밀번호는 업체 창에만 입력하세요.
          </p>
        </details>
        {error && (
          <p className="hb-real-error" role="alert" data-testid={TID.realArmError}>
            <strong>{errorHead}</strong>
            {error.slice(errorHead.length)}
          </p>
        )}
        <div className="hb-real-buttons">
          <button type="button" data-testid={TID.realArmCancel} disabled={busy} onClick={close}>
            취소
          </button>
          <button
            type="button"
            className="hb-real-submit"
            data-testid={TID.realArmSubmit}
            disabled={busy || problem !== null || typedProblem !== null || uidMissing}
            onClick={() => void submit()}
          >
            {busy ? busyText : "실베팅 시작"}
          </button>
        </div>
      </div>
    </div>
  );
}
