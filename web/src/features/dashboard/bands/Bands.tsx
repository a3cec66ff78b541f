import { useEffect, useRef, useState } from "react";
import type { ApiError } from "../../../client/errors";
import { isSiblingEdition } from "../../../state/edition";
import { useLive, useLiveController, useReal, useSessionController, useStore } from "../../../state/providers";
import { InfoTip } from "../../../ui/InfoTip";
import { beepIfSoundOn } from "../../../ui/sounds";
import { TID } from "../../../ui/testIds";
import { PanelBoundary } from "../../shell/boundaries";
import { UpdateBanner } from "../../update/UpdatePrompts";
import { gameName } from "../run/checklist";
import {
  bodyLines,
  closeNotice,
  type Notice,
  noticesUnsupported,
  readClosed,
  readNotices,
  shownNotice,
} from "./notices";
import { type VendorProblem, vendorProblem } from "./vendorProblem";

const NOTICE_POLL_MS = 300_000;
const SILENT_MS = 600_000;
const ALARM_EVERY_MS = 600_000;

/** The newest server notice, read when connected and every five minutes after. */
export function NoticeBar() {
  const session = useSessionController();
  const connected = useStore((state) => state.auth.status === "connected");
  const [notices, setNotices] = useState<Notice[]>([]);
  const [closed, setClosed] = useState<string[]>(readClosed);
  const titleRef = useRef<HTMLSpanElement>(null);
  const [titleCut, setTitleCut] = useState(false);

  useEffect(() => {
    const client = session.client;
    if (!connected || !client) return;
    let read = 0;
    let stopped = false;
    const poll = async () => {
      const mine = ++read;
      try {
        const page = (await client.notices(1)) as { items?: unknown };
        if (mine === read && !stopped) setNotices(readNotices(page?.items));
      } catch (failure) {
        if (noticesUnsupported(failure as ApiError)) stopped = true;
      }
    };
    void poll();
    const timer = setInterval(() => {
      if (stopped) clearInterval(timer);
      else void poll();
    }, NOTICE_POLL_MS);
    return () => {
      stopped = true;
      clearInterval(timer);
    };
  }, [session, connected]);

  const notice = shownNotice(notices, closed);
  useEffect(() => {
    const measure = () => {
      const title = titleRef.current;
      setTitleCut(title ? title.scrollWidth - title.clientWidth > 1 : false);
    };
    measure();
    window.addEventListener("resize", measure);
    return () => window.removeEventListener("resize", measure);
  }, [notice]);
  if (!notice) return null;
  const lines = bodyLines(notice);
  return (
    <section
      className="hb-notice-bar"
      aria-label="공지"
      onClickCapture={(event) => fitNoticePopup(event.currentTarget, event.target)}
      onPointerOverCapture={(event) => fitNoticePopup(event.currentTarget, event.target)}
    >
      <div className="hb-notice">
        <span className="hb-notice-badge">📢 공지</span>
        <span ref={titleRef} className="hb-notice-title">
          {notice.title}
        </span>
        {(lines.length > 0 || titleCut) && (
          <InfoTip label="공지 설명" title={lines.length > 0 ? notice.title : "공지"}>
            {lines.length > 0 ? lines.join("\n") : notice.title}
          </InfoTip>
        )}
        <button
          type="button"
          className="hb-notice-close"
          aria-label="공지 닫기"
          onClick={() => setClosed(closeNotice(notice))}
        >
          닫기
        </button>
      </div>
    </section>
  );
}

/**
 * A notice's explanation opens above the bottom bar: the band tells its pop-up how much height is left between the
 * information button and the bottom bar (or the window's bottom when the bar is not on screen), at least 140 px.
 */
function fitNoticePopup(band: HTMLElement, target: EventTarget): void {
  const button = target instanceof Element ? target.closest(".hb-tip-btn") : null;
  if (!button) return;
  const height = window.innerHeight;
  const bar = document.querySelector(`[data-testid="${TID.bottomBar}"]`)?.getBoundingClientRect();
  const limit = bar && bar.top < height && bar.bottom > 0 ? Math.min(bar.top, height) : height;
  const room = Math.max(140, Math.floor(limit - button.getBoundingClientRect().bottom - 18));
  band.style.setProperty("--hb-notice-pop-max", `${room}px`);
}

function useTick(ms: number): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), ms);
    return () => clearInterval(timer);
  }, [ms]);
  return now;
}

function useVendorProblem(): VendorProblem {
  const armed = useReal((state) => state.armed);
  const rejectStreak = useReal((state) => state.rejectStreak);
  const orders = useReal((state) => state.orders);
  const realRunning = useLive((state) => state.run === "running" && state.runMode === "real");
  const linkDownSince = useLive((state) => state.linkDownSince);
  const now = useTick(linkDownSince !== null && realRunning ? 1_000 : 30_000);
  return vendorProblem({ armed, rejectStreak, orders, realRunning, linkDownSince, now });
}

/** During a run, a warning when no table event has come for ten minutes; a vendor problem speaks instead. */
export function FeedSilent() {
  const running = useLive((state) => state.run === "running");
  const startedAt = useLive((state) => state.runStartedAt ?? 0);
  const lastEvent = useLive((state) => state.lastTableEventAt ?? 0);
  const problem = useVendorProblem();
  const now = useTick(30_000);
  if (!running || problem) return null;
  const silentMs = now - Math.max(startedAt, lastEvent);
  if (silentMs < SILENT_MS) return null;
  return (
    <div className="hb-feed-silent" role="alert" data-testid={TID.feedSilent}>
      <span className="hb-feed-icon" aria-hidden="true">
        ⚠️
      </span>
      <strong className="hb-feed-title">
        {Math.max(1, Math.floor(silentMs / 60_000))}분째 테이블이 들어오지 않습니다
      </strong>
      <span className="hb-feed-hint">
        업체 창에서 {gameName(isSiblingEdition() ? "sibling" : "main").object} 확인하세요.
      </span>
      <FocusVendor testId={TID.feedSilentFocus} />
    </div>
  );
}

function FocusVendor({ testId }: { testId: string }) {
  const live = useLiveController();
  if (!live.live) return null;
  return (
    <button type="button" className="hb-feed-button" data-testid={testId} onClick={() => void live.live?.focus()}>
      업체 창 보기
    </button>
  );
}

const PROBLEM_TEXTS = {
  login: {
    icon: "🔑",
    title: "업체 창에서 다시 로그인해 주세요",
    hint: "로그인이 풀려 업체가 주문을 받지 않습니다 · 돈은 나가지 않습니다",
  },
  link: {
    icon: "🔌",
    title: "업체 게임 연결이 끊겼습니다",
    hint: "업체 창에서 로그인 · 게임 입장을 확인하세요 · 다시 붙으면 실베팅이 저절로 이어집니다",
  },
} as const;

/** Real betting blocked by the vendor's side, with a double beep at once and every ten minutes while it stands. */
export function VendorLogin() {
  const problem = useVendorProblem();
  useEffect(() => {
    if (!problem) return;
    beepIfSoundOn();
    const timer = setInterval(beepIfSoundOn, ALARM_EVERY_MS);
    return () => clearInterval(timer);
  }, [problem]);
  if (!problem) return null;
  const text = PROBLEM_TEXTS[problem];
  return (
    <div
      className="hb-feed-silent hb-login-expired"
      role="alert"
      data-testid={TID.vendorLoginBanner}
      data-problem={problem}
    >
      <span className="hb-feed-icon" aria-hidden="true">
        {text.icon}
      </span>
      <strong className="hb-feed-title">{text.title}</strong>
      <span className="hb-feed-hint">{text.hint}</span>
      <FocusVendor testId={TID.vendorLoginFocus} />
    </div>
  );
}

/** The bands under the title bar, each of which fails alone: the notice, a silent feed, the vendor login, an update. */
export function NoticeBands() {
  return (
    <div className="hb-bands">
      <PanelBoundary panel="notice_bar">
        <NoticeBar />
      </PanelBoundary>
      <PanelBoundary panel="feed_silent">
        <FeedSilent />
      </PanelBoundary>
      <PanelBoundary panel="vendor_login">
        <VendorLogin />
      </PanelBoundary>
      <PanelBoundary panel="update_ready">
        <UpdateBanner />
      </PanelBoundary>
    </div>
  );
}
