import { useEffect, useRef, useState } from "react";
import type { NativeClient } from "../../client/nativeClient";
import { usageTrail } from "../../domain/usageTrail";
import { edition } from "../../state/edition";
import { errorReporter } from "../../state/errorReports";
import type { LiveController } from "../../state/live/liveController";
import type { LiveState } from "../../state/live/liveState";
import type { RealView } from "../../state/live/realPlay";
import { useLiveController, useLoadedLive, useSessionController, useStore } from "../../state/providers";
import type { SessionController } from "../../state/session";
import { TID } from "../../ui/testIds";
import {
  BANNER_EVERY_MS,
  BANNER_FIRST_MS,
  belongsToEdition,
  fetchWithProgress,
  type GateView,
  isNewerVersion,
  type LatestInfo,
  runGate,
  usageText,
  type Waiting,
  writeAttempt,
} from "./updateRules";
import "./update.css";

/**
 * Busy: a run is running, real betting is armed (or being armed), or a stop waits for its confirmation. A stopped
 * run keeps its mode and its confirmed stop on screen, so neither of those counts by itself.
 */
export const isBusy = (state: LiveState, real: Pick<RealView, "armed" | "arming">): boolean =>
  state.run === "running" ||
  real.armed ||
  real.arming ||
  (state.stopConfirm !== null && state.stopConfirm.phase !== "confirmed");

const liveBusy = (live: LiveController): boolean => isBusy(live.state, live.real.view);

const event = (stage: string, result: string, details?: Record<string, unknown>) =>
  usageTrail.record("update", usageText(stage, result, details));

const editionArg = () => (edition() === "tarnwick" ? "tarnwick" : undefined);

function pageWaiting(gone: () => boolean): Waiting {
  return { sleep: (ms) => new Promise((done) => setTimeout(done, ms)), now: Date.now, gone };
}

const endPresence = (session: SessionController, client: NativeClient) =>
  session.presence.end("update", (body) => client.heartbeat(body)).catch(() => {});

/** The start-up gate, once per page life, and its toast, card or failure line. */
export function UpdateGate() {
  const session = useSessionController();
  // The gate asks the live engine whether anything runs before it installs, so it starts once the engine has.
  const live = useLoadedLive();
  const status = useStore((state) => state.auth.status);
  const afterAutoReopen = useStore((state) => state.afterAutoReopen);
  const [view, setView] = useState<GateView>({ state: "idle" });
  const started = useRef(false);

  useEffect(() => {
    const client = session.client;
    if (!live || started.current || !client?.canApplyUpdate || status === "booting" || afterAutoReopen) return;
    started.current = true;
    void runGate({
      ...pageWaiting(() => false),
      edition: edition(),
      runningVersion: client.appVersion,
      latest: () => client.latestDownload(editionArg()),
      fetchUpdate: () => client.fetchUpdate(editionArg()),
      apply: (path, via) => client.applyUpdate(path, via),
      busy: () => liveBusy(live),
      event,
      report: (kind, error, context) => errorReporter.report(kind, error, context),
      presenceEnd: () => endPresence(session, client),
      show: setView,
    });
  }, [session, live, status, afterAutoReopen]);

  if (view.state === "idle") return null;
  if (view.state === "downloading") {
    return (
      <output className="hb-update-toast is-quiet" data-testid={TID.updateToast}>
        새 버전 {view.version} 받는 중{view.percent !== null && ` · ${view.percent}%`}
      </output>
    );
  }
  if (view.state === "updating") {
    return (
      <div className="hb-update-card" role="alertdialog" aria-live="assertive" data-testid={TID.updateInstalling}>
        <span className="hb-spinner" aria-hidden="true" />
        <strong>새 버전 {view.version} 설치 중</strong>
        <p>받아서 설치한 뒤 프로그램이 다시 열립니다. 잠시만 기다리세요.</p>
      </div>
    );
  }
  const installNow = async () => {
    const client = session.client;
    if (!client || !view.path) return;
    setView({ ...view, retrying: true });
    writeAttempt({ to: view.version, from: client.appVersion, at: Date.now() });
    event("apply", "applied", { to: view.version, via: "user" });
    await endPresence(session, client);
    try {
      await client.applyUpdate(view.path, "user");
    } catch (failure) {
      errorReporter.report("update_failed", failure, { version: view.version, retry: true });
      setView({ ...view, retrying: false });
    }
  };
  return (
    <div className="hb-update-toast" role="alert" data-tone="failed" data-testid={TID.updateFailed}>
      <p>새 버전 {view.version}을 자동으로 설치하지 못했습니다.</p>
      {view.path ? (
        <>
          <p>받아 둔 파일이 이 PC 에 있습니다.</p>
          <button
            type="button"
            disabled={view.retrying}
            data-testid={TID.updateInstallNow}
            onClick={() => void installNow()}
          >
            {view.retrying ? "설치하는 중…" : "지금 설치"}
          </button>
        </>
      ) : (
        <p>연결 탭에서 «내려받기»로 받으세요.</p>
      )}
      <button type="button" className="hb-update-close" aria-label="닫기" onClick={() => setView({ state: "idle" })}>
        ×
      </button>
    </div>
  );
}

type BannerPhase =
  { phase: "offer" } | { phase: "working"; percent: number | null; downloading: boolean } | { phase: "failed" };

/** The dashboard's offer of a newer version found later; it waits while anything runs. */
export function UpdateBanner() {
  const session = useSessionController();
  const live = useLiveController();
  const busy = useLiveBusy();
  const [version, setVersion] = useState<string | null>(null);
  const [phase, setPhase] = useState<BannerPhase>({ phase: "offer" });
  const alive = useRef(true);

  useEffect(() => {
    const client = session.client;
    alive.current = true;
    if (!client) return;
    const readied = new Set<string>();
    let failedOnce = false;
    const check = async () => {
      try {
        const info = ((await client.latestDownload(editionArg())) ?? {}) as LatestInfo;
        failedOnce = false;
        if (!alive.current || typeof info.version !== "string" || !belongsToEdition(info, edition())) return;
        if (client.appVersion !== null && !isNewerVersion(info.version, client.appVersion)) return;
        setVersion(info.version);
        if (!readied.has(info.version)) {
          readied.add(info.version);
          event("check", "ready", { to: info.version, from: client.appVersion, via: "open" });
        }
      } catch (failure) {
        if (!failedOnce)
          event("check", "failed", { why: (failure as { code?: string }).code ?? "failed", via: "open" });
        failedOnce = true;
      }
    };
    let every: ReturnType<typeof setInterval> | null = null;
    const first = setTimeout(() => {
      void check();
      every = setInterval(() => void check(), BANNER_EVERY_MS);
    }, BANNER_FIRST_MS);
    return () => {
      alive.current = false;
      clearTimeout(first);
      if (every) clearInterval(every);
    };
  }, [session]);

  if (version === null) return null;
  if (busy) {
    return (
      <div className="hb-update-ready is-busy" data-state="busy" data-testid={TID.updateReadyBusy}>
        새 버전 있음 · 멈추면 올리기
      </div>
    );
  }
  const apply = async () => {
    const client = session.client;
    if (!client || phase.phase === "working") return;
    setPhase({ phase: "working", percent: null, downloading: false });
    try {
      const reply = await fetchWithProgress(
        () => client.fetchUpdate(editionArg()),
        (_shown, percent) => alive.current && setPhase({ phase: "working", percent, downloading: true }),
        pageWaiting(() => !alive.current),
      );
      if (!alive.current) return;
      if (!reply) {
        errorReporter.report("update_download_slow", new Error("update_download_slow"), { version, while: "open" });
        setPhase({ phase: "failed" });
        return;
      }
      if (reply.updateAvailable !== true || typeof reply.path !== "string" || reply.path === "") {
        event("fetch", "none", { to: version, via: "open" });
        setVersion(null);
        return;
      }
      if (liveBusy(live)) {
        event("apply", "busy_skip", { to: version, via: "open" });
        setPhase({ phase: "offer" });
        return;
      }
      await endPresence(session, client);
      writeAttempt({ to: version, from: client.appVersion, at: Date.now() });
      event("apply", "applied", { to: version, via: "open" });
      await client.applyUpdate(reply.path, "open");
    } catch (failure) {
      errorReporter.report("update_failed", failure, { version, via: "open" });
      if (alive.current) setPhase({ phase: "failed" });
    }
  };
  const failed = phase.phase === "failed";
  let label = failed ? "다시 올리기" : "지금 올리기";
  if (phase.phase === "working") {
    label = phase.downloading && phase.percent !== null ? `받는 중 ${phase.percent}%` : "올리는 중…";
  }
  return (
    <div className="hb-update-ready" data-state={phase.phase} data-testid={TID.updateReady}>
      <span>{failed ? `새 버전 ${version}을 올리지 못했습니다.` : `새 버전 ${version}이 나왔습니다.`}</span>
      <button
        type="button"
        disabled={phase.phase === "working"}
        data-testid={TID.updateReadyApply}
        onClick={() => void apply()}
      >
        {label}
      </button>
    </div>
  );
}

function useLiveBusy(): boolean {
  const live = useLiveController();
  const [busy, setBusy] = useState(() => liveBusy(live));
  useEffect(() => {
    const update = () => setBusy(liveBusy(live));
    update();
    const offLive = live.store.subscribe(update);
    const offReal = live.real.store.subscribe(update);
    return () => {
      offLive();
      offReal();
    };
  }, [live]);
  return busy;
}
