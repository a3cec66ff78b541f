import { type ReactNode, useEffect, useId, useRef, useState } from "react";
import { formatDateTime } from "../../../domain/format";
import { isSiblingEdition } from "../../../state/edition";
import { useLive, useLiveController, useSessionController, useStore } from "../../../state/providers";
import { bridgeConnectionText, FEED_CONNECTIONS } from "../../../state/sessionTexts";
import { InfoTip } from "../../../ui/InfoTip";
import { getWarningStyle, playSound, setWarningStyle } from "../../../ui/sounds";
import { TID } from "../../../ui/testIds";
import { useHostCanOrder } from "../../bottomBar/hostCanOrder";
import { PhoneCard } from "../../phone/PhoneCard";
import { PanelModal } from "../widgets/settingsWidgets";
import {
  currentStep,
  LIVE_SOURCE_BADGES,
  liveReception,
  newerVersion,
  nextStepLine,
  openFailureText,
  openRefusal,
  screenName,
  VENDOR_BADGES,
  type VendorPanelFacts,
} from "./connectTexts";
import { RecoveryBanner } from "./RecoveryBanner";

const LOGIN_TIP = "아이디·비밀번호는 업체 창에만 입력합니다 — 우리 앱은 비밀번호를 받지도 저장하지도 않습니다.";

/** The "연결" tab: the vendor window, the account and device, reception, the warning sound and logging out. */
export function ConnectTab() {
  const live = useLiveController();
  return (
    <div className="hb-conn">
      <RecoveryBanner />
      {live.live ? <VendorPanel /> : <NoVendorWindow />}
      <AccountCard />
      <WarningSoundCard />
      <PhoneCard />
      <LogoutCard />
      <ReferralCard />
    </div>
  );
}

function Badge({ tone, children, testId }: { tone: string; children: ReactNode; testId?: string }) {
  return (
    <span className="hb-conn-badge" data-tone={tone} data-testid={testId}>
      {children}
    </span>
  );
}

function NoVendorWindow() {
  return (
    <section className="hb-conn-card">
      <h3 className="hb-conn-title">업체 사이트</h3>
      <p>
        업체 창은 Windows 앱에서만 열 수 있습니다.
        <InfoTip label="업체 창 설명">브라우저에서는 서버에 저장된 결과 수신 상태만 확인합니다.</InfoTip>
      </p>
    </section>
  );
}

const laterSteps = (sibling: boolean) =>
  [
    { title: "그 창에서 직접 로그인", hint: "열리는 업체 창에서 직접 로그인하세요.", tip: LOGIN_TIP },
    {
      title: `${screenName()} 진입`,
      hint: `업체 창에서 로그인하고 ${sibling ? "룰렛 게임을" : "바카라 멀티플레이를"} 여세요. 이 칸은 누르지 않아도 됩니다.`,
      tip: sibling
        ? "룰렛 방이 보이는 화면까지 들어갑니다."
        : "여러 테이블이 한 화면에 보이는 멀티플레이(멀티 테이블) 화면까지 들어갑니다.",
    },
  ] as const;

function VendorPanel() {
  const live = useLiveController();
  const state = useLive((s) => s.vendorState);
  const url = useLive((s) => s.vendorUrl);
  const autoOpen = useLive((s) => s.vendorAutoOpen);
  const wasOpen = useLive((s) => s.vendorWasOpen);
  const connection = useLive((s) => s.connection);
  const canOrder = useHostCanOrder();
  const sibling = isSiblingEdition();
  const [recent] = useState(url);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const urlId = useId();
  const errorId = useId();
  const receiving = state === "open" && connection === "connected";
  const facts: VendorPanelFacts = { state, receiving, wasOpen };
  const current = currentStep(facts);
  const badge = VENDOR_BADGES[state];

  const open = async () => {
    const refusal = openRefusal(url);
    if (refusal) {
      setError(refusal);
      return;
    }
    setBusy(true);
    const failure = await live.openVendor();
    setBusy(false);
    setError(failure ? openFailureText(failure) : null);
  };

  const stepState = (index: number) =>
    receiving || index + 1 < current ? "done" : index + 1 === current ? "current" : "todo";

  return (
    <section className="hb-conn-card live-vendor" data-testid={TID.vendorPanel}>
      <h3 className="hb-conn-title">
        업체 사이트
        <InfoTip label="업체 사이트 설명">
          {`업체 창에서 직접 로그인하고 ${screenName()}까지 들어가면 테이블이 수신됩니다. ${LOGIN_TIP}`}
        </InfoTip>
        <Badge tone={badge.tone} testId={TID.vendorState}>
          {badge.text}
        </Badge>
      </h3>
      <p className={`live-vendor-next${state === "closed" && wasOpen ? " is-reopen" : ""}`}>{nextStepLine(facts)}</p>
      <h4 className="hb-set-label">업체 사이트 연결 순서</h4>
      <ol className="live-vendor-steps">
        <li className={`live-vendor-step is-${stepState(0)}`} data-now={current === 1 ? "on" : undefined}>
          <span className="live-vendor-step-title">업체 창 열기</span>
          <label className="hb-set-label" htmlFor={urlId}>
            업체 사이트 주소
          </label>
          <input
            id={urlId}
            className="hb-set-input"
            value={url}
            placeholder="https://"
            inputMode="url"
            aria-invalid={error ? "true" : undefined}
            aria-describedby={error ? errorId : undefined}
            data-testid={TID.vendorUrl}
            onChange={(event) => {
              live.setVendorUrl(event.target.value);
              setError(null);
            }}
          />
          {error && (
            <p id={errorId} className="hb-set-error" role="alert">
              {error}
            </p>
          )}
          <div className="live-vendor-buttons">
            <button
              type="button"
              className="hb-set-primary"
              disabled={busy}
              data-testid={TID.vendorOpen}
              onClick={() => void open()}
            >
              {wasOpen ? "업체 창 다시 열기" : "업체 창 열기"}
            </button>
            <button
              type="button"
              className="hb-set-secondary"
              disabled={busy || state === "closed"}
              data-testid={TID.vendorClose}
              onClick={() => live.closeVendor()}
            >
              업체 창 닫기
            </button>
          </div>
          <label className="hb-conn-check">
            <input
              type="checkbox"
              checked={autoOpen}
              data-testid={TID.vendorAutoOpen}
              onChange={(event) => live.setVendorAutoOpen(event.target.checked)}
            />
            접속 후 업체 창 자동 열기
          </label>
          {recent && recent !== url && (
            <p className="hb-conn-recent">
              최근 주소{" "}
              <button
                type="button"
                className="hb-set-link"
                data-testid={TID.vendorRecent}
                onClick={() => live.setVendorUrl(recent)}
              >
                {recent}
              </button>
            </p>
          )}
        </li>
        {laterSteps(sibling).map((step, offset) => {
          const index = offset + 1;
          return (
            <li
              key={step.title}
              className={`live-vendor-step is-${stepState(index)}`}
              data-now={current === index + 1 ? "on" : undefined}
            >
              <span className="live-vendor-step-title">
                {step.title}
                <InfoTip label={`${step.title} 설명`}>{step.tip}</InfoTip>
              </span>
              {current === index + 1 && <span className="live-vendor-step-hint">{step.hint}</span>}
            </li>
          );
        })}
        <li className={`live-vendor-step is-${stepState(3)}`} data-now={current === 4 ? "on" : undefined}>
          <span className="live-vendor-step-title">
            {receiving ? "수신 중" : "수신 확인"}
            <InfoTip label="수신 확인 설명">
              {(receiving
                ? "라이브 수신 중입니다. 아래 카드에 열린 회차가 나타납니다."
                : `${screenName()}이 열리면 위 상태 띠가 “라이브 수신 중”으로 바뀝니다.`) +
                (canOrder && !sibling
                  ? " 실주문(실베팅)은 하단바 ▶ 실베팅 시작 → 준비 대화상자(사이트 로그인 아이디 · 상한)를 거쳐야만 전송됩니다. 이 창을 닫으면 즉시 해제됩니다 — 실행 중에 다시 열고 바카라 방에 들어가면 그 실행의 한도로 저절로 다시 켜집니다."
                  : "")}
            </InfoTip>
          </span>
        </li>
      </ol>
    </section>
  );
}

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="hb-conn-row">
      <dt>{label}</dt>
      <dd>{children}</dd>
    </div>
  );
}

function linkDeviceName(link: unknown): string | null {
  const name = (link as { deviceName?: unknown } | null)?.deviceName;
  return typeof name === "string" && name !== "" ? name : null;
}

function AccountCard() {
  const session = useSessionController();
  const profile = useStore((s) => s.auth.profile);
  const feed = useStore((s) => s.feed);
  const native = useStore((s) => s.native);
  const connection = useLive((s) => s.connection);
  const tables = useLive((s) => s.tables.length);
  const mode = useLive((s) => s.mode);
  const lastFeedAt = useLive((s) => s.lastTableEventAt);
  const hasLive = useLiveController().live !== null;
  const [latest, setLatest] = useState<string | null>(null);
  const asked = useRef(false);
  const snapshot = native.snapshot;

  useEffect(() => {
    const client = session.client;
    if (asked.current || !client) return;
    asked.current = true;
    client
      .latestDownload()
      .then((reply) => {
        const version = (reply as { version?: unknown } | null)?.version;
        if (typeof version === "string") setLatest(version);
      })
      .catch(() => {});
  }, [session]);

  // Beside a vendor window the results come from it, and its feed says how they come; a browser sees only the
  // server's stored reception.
  const liveFeed = hasLive ? liveReception(connection) : null;
  const reception = FEED_CONNECTIONS[liveFeed ?? feed?.connection ?? "not_linked"] ?? FEED_CONNECTIONS.not_linked;
  const fetchError = liveFeed ? null : (feed?.fetchError ?? null);
  const receptionDetail = fetchError ?? reception?.detail ?? "";
  const receptionInLine = Boolean(fetchError) || reception?.tone !== "ok";
  const receivedAt = liveFeed ? lastFeedAt : (feed?.lastReceivedAt ?? null);
  const bridge = snapshot ? bridgeConnectionText(snapshot.connection) : null;
  const sourceBadge = LIVE_SOURCE_BADGES[connection ?? "waiting"];
  const serverRecord = mode === "server";
  return (
    <section className="hb-conn-card">
      <h3 className="hb-conn-title">
        계정 · 기기 <Badge tone={reception?.tone ?? "neutral"}>{reception?.title}</Badge>
      </h3>
      <dl className="hb-conn-kv">
        <Row label="계정">{profile?.displayName ?? "—"}</Row>
        <Row label="기기">
          {linkDeviceName(feed?.link) ?? (native.deviceName || "이 브라우저")}
          {native.available && <Badge tone="info">PC 연결 프로그램</Badge>}
        </Row>
        <Row label="프로그램 버전">
          {snapshot ? (
            <>
              {snapshot.clientVersion}
              {bridge && <Badge tone={bridge.tone}>{bridge.title}</Badge>}
              {snapshot.logoutPending && (
                <>
                  <Badge tone="warn">로그아웃 미완료</Badge>
                  <InfoTip label="로그아웃 미완료 설명">
                    서버가 로그아웃을 확인할 때까지 다른 계정 연결이 막힙니다.
                  </InfoTip>
                </>
              )}
            </>
          ) : (
            <>
              웹 브라우저
              {native.available && (
                <InfoTip label="프로그램 버전 설명">PC 연결 프로그램 상태 정보를 아직 받지 못했습니다.</InfoTip>
              )}
            </>
          )}
        </Row>
        {latest && snapshot && newerVersion(latest, snapshot.clientVersion) && (
          <Row label="새 버전">
            {latest} 있음{" "}
            <button
              type="button"
              className="hb-set-secondary"
              data-testid={TID.connDownload}
              onClick={() => void session.client?.openDownload().catch(() => {})}
            >
              내려받기
            </button>
            <InfoTip label="새 버전 설명">
              {isSiblingEdition()
                ? "내려받기를 누르면 브라우저에서 설치 파일을 받습니다. 프로그램을 닫은 뒤 설치하세요."
                : "내려받기를 누르면 브라우저에서 설치 파일을 받습니다. 실베팅을 끄고 프로그램을 닫은 뒤 설치하세요."}
            </InfoTip>
          </Row>
        )}
        <Row label="결과 수신">
          <Badge tone={reception?.tone ?? "neutral"}>{reception?.title}</Badge> 마지막 수신 {formatDateTime(receivedAt)}
          {receptionInLine ? (
            <span className="hb-conn-detail">{receptionDetail}</span>
          ) : (
            <InfoTip label="결과 수신 설명">{receptionDetail}</InfoTip>
          )}
        </Row>
        <Row label="라이브 소스">
          <Badge tone={sourceBadge.tone}>{sourceBadge.text}</Badge>
          {hasLive ? "PC 연결 프로그램(브리지)" : "없음"} · 테이블 {tables}개 ·{" "}
          {serverRecord ? "서버 기록" : "이 PC 계산"}
          <InfoTip label="라이브 소스 설명">
            {serverRecord
              ? "테이블 상태를 보내는 곳과 수신 중인 테이블 수입니다. 기록은 서버 기록에 남습니다."
              : "테이블 상태를 보내는 곳과 수신 중인 테이블 수입니다. 기록은 이 PC 에서 계산하며 서버 기록은 만들어지지 않습니다."}
          </InfoTip>
        </Row>
      </dl>
    </section>
  );
}

function WarningSoundCard() {
  const [style, setStyle] = useState(getWarningStyle);
  const choose = (next: "voice" | "beep") => {
    setWarningStyle(next);
    setStyle(next);
    playSound("warning", { immediate: true });
  };
  return (
    <section className="hb-conn-card">
      <h3 className="hb-conn-title">
        경고 소리
        <InfoTip label="경고 소리 설명">
          위험 단계에 들어갈 때 나는 소리입니다. 누르면 한 번 들려줍니다. 소리 전체 켜기·끄기는 아래 막대의 소리
          단추입니다.
        </InfoTip>
      </h3>
      <div className="hb-conn-sound">
        {(
          [
            ["voice", "음성"],
            ["beep", "삐 소리"],
          ] as const
        ).map(([value, text]) => (
          <button
            key={value}
            type="button"
            aria-pressed={style === value}
            data-testid={TID.connSoundStyle(value)}
            onClick={() => choose(value)}
          >
            {text}
          </button>
        ))}
      </div>
    </section>
  );
}

function LogoutCard() {
  const session = useSessionController();
  const native = useStore((s) => s.native.available);
  const [asking, setAsking] = useState(false);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const logout = async () => {
    setBusy(true);
    setFailure(null);
    try {
      await session.logout();
      setAsking(false);
    } catch (error) {
      setFailure((error as Error)?.message || "접속을 종료하지 못했습니다.");
    } finally {
      setBusy(false);
    }
  };
  return (
    <section className="hb-conn-card">
      <button
        type="button"
        className="hb-conn-logout"
        data-testid={TID.connLogout}
        onClick={() => {
          setFailure(null);
          setAsking(true);
        }}
      >
        접속 종료
      </button>
      <p className="hb-set-hint" data-testid={TID.connLogoutHint}>
        접속을 종료하면 이 기기의 등록만 해제됩니다.
      </p>
      <details className="hb-conn-more">
        <summary>자세히</summary>
        <p>
          {"계정의 연결 코드는 그대로 유효하며, 다시 접속할 때 같은 코드를 입력합니다. "}
          {native
            ? "앱을 그냥 닫는 것은 접속 종료가 아니며 이 PC 에 암호화되어 저장된 접속 정보가 유지됩니다."
            : "창을 그냥 닫는 것은 접속 종료가 아니며 이 브라우저의 접속 정보가 유지됩니다."}
          {" 진행 중인 가상 베팅은 먼저 중지해 주세요 — 실행 중지는 접속 종료가 아닙니다."}
        </p>
      </details>
      {asking && (
        <PanelModal
          tone="danger"
          icon="⏏️"
          title="접속 종료"
          msg={
            "이 기기의 등록이 해제되고 저장된 접속 정보가 삭제됩니다. 계정의 연결 코드는 그대로 유효하므로 다시 접속할 때 같은 코드를 입력하면 됩니다(관리자가 코드를 교체한 경우는 제외). 다시 접속해도 실행은 자동으로 시작되지 않습니다." +
            (native
              ? "\nPC 연결 프로그램이 서버에서 로그아웃을 확인할 때까지 «로그아웃 미완료» 로 남고, 그동안 다른 계정 연결은 막힙니다."
              : "")
          }
          onEscape={() => !busy && setAsking(false)}
          testId={TID.connLogoutDialog}
          buttons={[
            {
              label: busy ? "종료 중…" : "접속 종료",
              onClick: () => void (busy ? undefined : logout()),
              tone: "danger",
              testId: TID.connLogoutConfirm,
            },
            { label: "취소", onClick: () => !busy && setAsking(false), tone: "neutral", focus: true },
          ]}
        >
          {failure && (
            <p className="hb-set-error" role="alert">
              {failure}
            </p>
          )}
        </PanelModal>
      )}
    </section>
  );
}

function ReferralCard() {
  const profile = useStore((s) => s.auth.profile);
  const [copied, setCopied] = useState(false);
  const code = typeof profile?.referralCode === "string" ? profile.referralCode : null;
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 2_000);
    return () => clearTimeout(timer);
  }, [copied]);
  if (!code) return null;
  const invited = Number(profile?.referralInvited) || 0;
  return (
    <section className="hb-conn-card">
      <h3 className="hb-conn-title">
        내 추천 코드
        <InfoTip label="추천 코드 설명">
          친구가 가입할 때 관리자에게 이 코드를 말하면 추천으로 기록됩니다.
          {!isSiblingEdition() && " 따라가기 성과 카드의 «자랑하기» 그림에도 이 코드가 들어갑니다."}
        </InfoTip>
      </h3>
      <p className="hb-conn-referral">
        <code>{code}</code>
        <button
          type="button"
          className="hb-set-secondary"
          onClick={() =>
            void navigator.clipboard
              ?.writeText(code)
              .then(() => setCopied(true))
              .catch(() => {})
          }
        >
          {copied ? "복사됨" : "복사"}
        </button>
        {invited > 0 && <span>추천 {invited}명</span>}
      </p>
    </section>
  );
}
