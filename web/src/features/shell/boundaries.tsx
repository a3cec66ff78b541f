import { Component, type ErrorInfo, type ReactNode } from "react";
import { crashReloadAllowed, errorReporter } from "../../state/errorReports";
import { useLive, useLoadedLive, useReal } from "../../state/providers";
import { KEYS, readJson, writeJson } from "../../state/storage";
import { TID } from "../../ui/testIds";
import { useOperatorStop } from "../dashboard/top/operatorStop";

const RELOAD_SOON_MS = 4_000;
const RELOAD_LATE_MS = 605_000;
const SCREEN_RETRY_MS = 5_000;
const SCREEN_RETRY_WINDOW_MS = 300_000;

export function reloadAllowed(): boolean {
  return crashReloadAllowed(
    Date.now(),
    () => readJson(KEYS.crashReloads, "session"),
    (times) => writeJson(KEYS.crashReloads, times, "session"),
  );
}

function reloadPage(): void {
  void errorReporter.flush().finally(() => location.reload());
}

/** The outermost boundary: a crashed page records what happened and reloads itself, a few times at most. */
export class AppBoundary extends Component<{ children: ReactNode }, { failed: boolean; soon: boolean }> {
  override state = { failed: false, soon: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  override componentDidCatch(error: Error, info: ErrorInfo): void {
    errorReporter.screenCrash("app", error, (info.componentStack ?? "").slice(0, 500));
    const soon = reloadAllowed();
    this.setState({ soon });
    setTimeout(reloadPage, soon ? RELOAD_SOON_MS : RELOAD_LATE_MS);
  }

  override render() {
    if (!this.state.failed) return this.props.children;
    return (
      <main className="hb-fail">
        <h1>화면에 문제가 생겼습니다.</h1>
        {this.state.soon ? (
          <p>잠시 뒤 다시 엽니다.</p>
        ) : (
          <button type="button" onClick={reloadPage}>
            다시 열기
          </button>
        )}
      </main>
    );
  }
}

/**
 * While real betting runs or is armed, a crashed screen still offers the stop: the orders go on without a screen,
 * and the operator must be able to end them from here.
 */
function RealStopStrip() {
  // Before the live engine has started nothing can run or be armed.
  return useLoadedLive() ? <RealStop /> : null;
}

function RealStop() {
  const realRun = useLive((state) => state.run === "running" && state.runMode === "real");
  const armed = useReal((state) => state.armed);
  const { busy, stop } = useOperatorStop({ disarm: true, endFollows: false });
  if (!realRun && !armed) return null;
  return (
    <div className="hb-fail-real" role="status">
      <strong>● 실베팅 중</strong>
      <button
        type="button"
        data-testid={TID.screenRealStop}
        disabled={busy}
        aria-busy={busy ? "true" : undefined}
        onClick={() => void stop()}
      >
        {busy ? "⏳ 중지 요청 중…" : "⏹ 즉시 중지"}
      </button>
    </div>
  );
}

/** Around the screen switch: one automatic retry, then a manual reopen. */
export class ScreenBoundary extends Component<{ children: ReactNode }, { failed: boolean; down: boolean }> {
  override state = { failed: false, down: false };
  #lastRetry = 0;

  static getDerivedStateFromError() {
    return { failed: true };
  }

  override componentDidCatch(error: Error, info: ErrorInfo): void {
    errorReporter.screenCrash("screen", error, (info.componentStack ?? "").slice(0, 500));
    void errorReporter.flush();
    const now = Date.now();
    if (now - this.#lastRetry < SCREEN_RETRY_WINDOW_MS) {
      this.setState({ down: true });
      return;
    }
    this.#lastRetry = now;
    setTimeout(() => this.setState({ failed: false, down: false }), SCREEN_RETRY_MS);
  }

  override render() {
    if (!this.state.failed) return this.props.children;
    return (
      <main className="hb-fail">
        <RealStopStrip />
        <h1>화면에 문제가 생겼습니다.</h1>
        {this.state.down ? (
          <>
            <p>오류는 자동으로 기록되었습니다. 다시 열면 이어서 쓸 수 있습니다.</p>
            <button type="button" onClick={reloadPage}>
              다시 열기
            </button>
          </>
        ) : (
          <p>잠시 뒤 다시 불러옵니다.</p>
        )}
      </main>
    );
  }
}

/** One band of the dashboard: a failed band stays down after three crashes in five minutes, the rest works on. */
export class PanelBoundary extends Component<
  { panel: string; children: ReactNode },
  { failed: boolean; down: boolean }
> {
  override state = { failed: false, down: false };
  #crashes: number[] = [];

  static getDerivedStateFromError() {
    return { failed: true };
  }

  override componentDidCatch(error: Error, info: ErrorInfo): void {
    errorReporter.screenCrash(this.props.panel, error, (info.componentStack ?? "").slice(0, 500));
    void errorReporter.flush();
    const now = Date.now();
    this.#crashes = [...this.#crashes.filter((at) => now - at < SCREEN_RETRY_WINDOW_MS), now];
    if (this.#crashes.length > 3) {
      this.setState({ down: true });
      return;
    }
    setTimeout(() => this.setState({ failed: false }), 3_000);
  }

  override render() {
    if (!this.state.failed) return this.props.children;
    return this.state.down ? (
      <div className="panel-down">
        이 칸을 열 수 없습니다 ·{" "}
        <button type="button" onClick={() => this.setState({ failed: false, down: false })}>
          다시 열기
        </button>
      </div>
    ) : (
      <div className="panel-down">이 칸을 다시 불러오는 중…</div>
    );
  }
}
