import { type FormEvent, useLayoutEffect, useRef, useState } from "react";
import type { ApiError } from "../../client/errors";
import { photoKey, photoLine } from "../../client/exitFacts";
import { formatTime } from "../../domain/format";
import { useSessionController, useStore } from "../../state/providers";
import {
  ACCESS_BLOCKS,
  type BlockKind,
  bridgeConnectionText,
  RETRY_WITH_CREDENTIAL,
  unresolvedSentence,
} from "../../state/sessionTexts";
import { TID } from "../../ui/testIds";
import { Logo, WindowButtons } from "../dashboard/top/windowButtons";
import { CODE_FORMAT_TEXT, codeProblem, EXIT_GUIDES, HOST_ABSENT_TEXT, UNRESOLVED_STEP } from "./connectTexts";
import "./connect.css";

type Result = { tone: "ok" | "fail" | "busy"; text: string; traceId?: string | null } | null;

/** Gives the first remedy the focus once it is drawn. */
const focusFirst = (element: HTMLElement | null) => element?.focus();

const LEAVE_MS = 500;

/** As the screen goes (the operator signed in), a still copy of it stays over the next screen and fades out: it takes
 *  no pointer and no focus, and carries no element identifier, so nothing can press or find it twice. */
function fadeOut(screen: HTMLElement): void {
  const copy = screen.cloneNode(true) as HTMLElement;
  for (const node of [copy, ...copy.querySelectorAll<HTMLElement>("*")]) {
    node.removeAttribute("data-testid");
    node.removeAttribute("id");
  }
  copy.setAttribute("aria-hidden", "true");
  copy.inert = true;
  document.body.append(copy);
  // One frame drawn whole, then the fade starts; the copy goes once the fade is over, counted from its start, as
  // the next screen's first frames may hold the two frames back.
  requestAnimationFrame(() =>
    requestAnimationFrame(() => {
      copy.setAttribute("data-leaving", "true");
      setTimeout(() => copy.remove(), LEAVE_MS + 100);
    }),
  );
}

/** Whenever the operator is not signed in: enter a code, or learn why the session broke and what to do. */
export function ConnectScreen() {
  const root = useRef<HTMLElement>(null);
  useLayoutEffect(() => {
    const screen = root.current;
    return () => {
      if (screen) fadeOut(screen);
    };
  }, []);
  const auth = useStore((state) => state.auth);
  const native = useStore((state) => state.native);
  const problem = auth.status === "logout_pending" || auth.status === "offline" || auth.status === "bridge_closed";
  const snapshot = native.snapshot;
  const ended = auth.status === "bridge_closed";
  return (
    <main ref={root} className="connect hb-auth" data-testid={TID.connectOverlay}>
      <header className="connect-strip" data-drag-region>
        <Logo className="connect-logo" />
        {native.available && snapshot && !ended && (
          <span className="connect-host">
            PC 연결 프로그램 · {bridgeConnectionText(snapshot.connection).title} · 버전 {snapshot.clientVersion}
          </span>
        )}
        <WindowButtons />
      </header>
      <section className="connect-card hb-auth-box">
        <p className="hb-auth-brand" aria-hidden="true">
          QUOR<span>VANE</span>
        </p>
        {problem ? <ProblemLayout /> : <ConnectLayout />}
      </section>
    </main>
  );
}

function ProblemLayout() {
  const session = useSessionController();
  const auth = useStore((state) => state.auth);
  const native = useStore((state) => state.native);
  const [running, setRunning] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const ended = auth.status === "bridge_closed";
  const exit = native.closedExit;
  const parent = native.closedReason === "protocol" ? "protocol_error" : native.closedParentReason;
  const autoReopen =
    ended &&
    (native.closedParentReason === "budget_expired" || native.closedParentReason === "transport_error") &&
    !exit;
  const heading =
    auth.status === "logout_pending"
      ? "로그아웃을 끝내지 못했습니다"
      : ended
        ? "연결 프로그램이 종료되었습니다"
        : "서버 확인이 필요합니다";
  let action: string;
  if (autoReopen) action = "연결이 잠시 끊겨 자동으로 다시 여는 중입니다. 앱을 끄지 않으셔도 됩니다.";
  else if (auth.status === "logout_pending") action = "네트워크 연결을 확인한 뒤 「로그아웃 다시 시도」를 누르세요.";
  else if (auth.status === "offline")
    action = "로그아웃된 것이 아니니, 네트워크를 확인한 뒤 「서버 확인 다시 시도」를 누르세요.";
  else if (exit) action = EXIT_GUIDES[exit.kind].action;
  else if (parent === "replaced") action = "화면을 새로 고치거나 앱을 다시 실행하세요 — 새 연결을 사용합니다.";
  else if (parent === "startup_failed") action = "앱을 다시 실행하고, 계속되면 앱을 다시 설치하세요.";
  else if (parent === "protocol_error") action = "앱을 다시 실행하고, 계속되면 앱 버전을 확인하세요.";
  else action = "앱을 완전히 닫고 다시 실행하세요.";
  const unresolved = ended ? unresolvedSentence(native.unresolvedCommands) : null;
  const code = ended ? photoLine(photoKey(native.closedParentReason, exit)) : null;

  const run = async (name: string, work: () => Promise<{ ok: boolean; at: number } | undefined>, failed: string) => {
    if (running) return;
    setRunning(name);
    setFailure(null);
    const outcome = await work();
    if (outcome?.ok === false) setFailure(`${failed} · ${formatTime(outcome.at)}`);
    // A reopen that succeeded reloads the page, so its button stays busy.
    if (!outcome?.ok || name === "retry") setRunning(null);
  };
  const kindButton =
    exit?.kind === "windows_update"
      ? {
          label: "Windows 업데이트 열기",
          work: session.openWindowsUpdate,
          failed: "Windows 업데이트 화면을 열지 못했습니다",
        }
      : exit?.kind === "app_control"
        ? {
            label: "Windows 보안 열기",
            work: session.openWindowsSecurity,
            failed: "Windows 보안 화면을 열지 못했습니다",
          }
        : exit?.kind === "files_missing" || exit?.kind === "runtime_broken"
          ? { label: "다시 설치", work: session.openInstallPage, failed: "설치 페이지를 열지 못했습니다" }
          : null;

  return (
    <>
      <h1>{heading}</h1>
      <p className={`connect-action tone-${ended ? "danger" : "warn"}`}>
        {action}
        {unresolved && ` ${unresolved}`}
      </p>
      {auth.status === "offline" && native.available && (
        <p className="connect-note">자동으로 다시 확인하고 있습니다.</p>
      )}
      {code && (
        <p className="connect-code-line" data-testid={TID.bridgeExitCode}>
          {code}
        </p>
      )}
      <div className="connect-buttons">
        {!ended && (
          <button
            type="button"
            disabled={running !== null}
            onClick={() =>
              run(
                "retry",
                async () => {
                  await session.retryNative();
                  return undefined;
                },
                "",
              )
            }
          >
            {running === "retry"
              ? "확인 중..."
              : auth.status === "logout_pending"
                ? "로그아웃 다시 시도"
                : "서버 확인 다시 시도"}
          </button>
        )}
        {autoReopen && (
          <button
            type="button"
            data-testid={TID.bridgeReopen}
            disabled={running !== null}
            onClick={() => run("reopen", () => session.reopenBridge(), "다시 열지 못했습니다")}
          >
            {running === "reopen" ? "다시 여는 중..." : "지금 다시 연결"}
          </button>
        )}
        {exit && kindButton && (
          <button
            ref={focusFirst}
            type="button"
            disabled={running !== null}
            onClick={() => run("kind", kindButton.work, kindButton.failed)}
          >
            {running === "kind" ? "여는 중..." : kindButton.label}
          </button>
        )}
        {exit && (
          <button
            ref={kindButton ? undefined : focusFirst}
            type="button"
            data-testid={TID.bridgeReopen}
            disabled={running !== null}
            onClick={() => run("reopen", () => session.reopenBridge(), "다시 열지 못했습니다")}
          >
            {running === "reopen" ? "다시 여는 중..." : "다시 시도"}
          </button>
        )}
      </div>
      {failure && (
        <p className="connect-result tone-danger" data-testid={TID.bridgeRecoveryResult}>
          {failure}
        </p>
      )}
      <details className="connect-details">
        <summary>자세히</summary>
        {exit && <p>오류 번호 {exit.exitHex ?? exit.exitCode ?? "—"}</p>}
        {exit?.missingFile && (
          <p data-testid={TID.bridgeMissingFile}>
            {exit.kind === "app_control" ? "막힌 파일" : "없어진 파일"} {exit.missingFile}
          </p>
        )}
        {exit && (
          <ol>
            {[...EXIT_GUIDES[exit.kind].steps, ...(native.unresolvedCommands.length > 0 ? [UNRESOLVED_STEP] : [])].map(
              (step) => (
                <li key={step}>{step}</li>
              ),
            )}
          </ol>
        )}
        {auth.notice && <p className="connect-notice">{auth.notice}</p>}
        {auth.status === "logout_pending" && (
          <p>
            로그아웃 요청이 서버에서 확인될 때까지 다른 계정 연결이나 사용자 기능을 쓸 수 없습니다. 프로그램을 껐다 켜도
            이 상태는 유지됩니다.
          </p>
        )}
        {auth.status === "offline" && (
          <p>
            이 PC 에 저장된 접속 정보는 그대로 있습니다. 네트워크가 복구되면 서버 확인을 다시 시도하세요. 로그아웃된
            것이 아닙니다.{lastChecked(native.snapshot)}
          </p>
        )}
        {ended && !exit && (
          <>
            <p>
              {autoReopen
                ? "요청 시간 초과·통신 끊김이면 앱이 스스로 다시 엽니다(바로 · 5초 · 15초 · 30초 · 그 뒤 1분마다). 앱을 끄지 않으셔도 됩니다."
                : "연결 프로그램은 자동으로 다시 실행되지 않습니다."}{" "}
              앱을 닫고 다시 실행하면 이 PC 에 저장된 접속 정보를 서버에서 확인한 뒤 이어서 사용할 수 있습니다.
            </p>
            <ol>
              <li>앱을 완전히 닫고 다시 실행합니다.</li>
              <li>
                {native.unresolvedCommands.length > 0
                  ? "설정 패널의 기록 탭에서 마지막 요청이 반영되었는지 확인합니다."
                  : "진행 중이던 가상 실행은 대시보드에서 그대로 이어집니다."}
              </li>
              <li>
                로그아웃이 필요하면 접속 종료를 다시 요청합니다. 프로그램 종료만으로는 기기 연결이 해제되지 않습니다.
              </li>
            </ol>
          </>
        )}
      </details>
    </>
  );
}

/** " 마지막 서버 확인 <time>." when the connection host says when the server last recognised this device. */
function lastChecked(snapshot: Record<string, unknown> | null): string {
  const at = snapshot?.lastCheckedAt;
  const time = typeof at === "number" ? at : typeof at === "string" ? Date.parse(at) : Number.NaN;
  return Number.isFinite(time) ? ` 마지막 서버 확인 ${formatTime(time)}.` : "";
}

function blockKind(
  auth: { status: string; reason: string | null },
  snapshot: { connection: string; hasCredential: boolean } | null,
): BlockKind | null {
  if (
    auth.status === "anonymous" &&
    (auth.reason === "revoked" || auth.reason === "device_expired" || auth.reason === "origin_mismatch")
  ) {
    return auth.reason;
  }
  if (auth.reason === "logged_out" || snapshot?.hasCredential) return null;
  if (snapshot?.connection === "revoked") return "revoked";
  return snapshot?.connection === "expired" ? "device_expired" : null;
}

function ConnectLayout() {
  const session = useSessionController();
  const auth = useStore((state) => state.auth);
  const native = useStore((state) => state.native);
  const [code, setCode] = useState("");
  const [result, setResult] = useState<Result>(null);
  const block = blockKind(auth, native.snapshot);
  const texts = block ? ACCESS_BLOCKS[block] : null;
  const busy = result?.tone === "busy";

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    const trimmed = code.trim();
    const problem = codeProblem(trimmed);
    if (problem) {
      setResult({ tone: "fail", text: CODE_FORMAT_TEXT });
      return;
    }
    setResult({ tone: "busy", text: "연결 확인 중..." });
    try {
      await session.connect(trimmed);
      setCode("");
      setResult({ tone: "ok", text: "연결 성공! 대시보드로 이동합니다." });
    } catch (failure) {
      const error = failure as ApiError;
      const transport = error.isTransport === true;
      const retry = error.retryAfterSec ? ` ${error.retryAfterSec}초 후 다시 시도할 수 있습니다.` : "";
      const keep = transport ? " 입력한 코드는 그대로 남아 있으니 잠시 후 다시 「연결 및 시작」을 누르세요." : "";
      setResult({
        tone: "fail",
        text: `${transport ? "연결을 확인하지 못했습니다" : "연결 실패"}: ${error.message || "접속하지 못했습니다."}${retry}${keep}`,
        traceId: error.traceId,
      });
    }
  };

  return (
    <>
      <h1>{texts?.heading ?? "연결 코드를 입력해 주세요."}</h1>
      {!native.available && (
        <p className="connect-action tone-warn" role="status">
          {HOST_ABSENT_TEXT}
        </p>
      )}
      {texts && (
        <div className={`connect-block tone-${texts.tone}`} data-testid={TID.accessBlock}>
          <p>{texts.action}</p>
          <button type="button" disabled data-testid={TID.accessRetry}>
            {RETRY_WITH_CREDENTIAL}
          </button>
          <details>
            <summary>자세히</summary>
            <p>{texts.notice}</p>
            <p>{texts.hint}</p>
            <p data-testid={TID.accessCodeNote}>{texts.codeNote}</p>
          </details>
        </div>
      )}
      <form className="connect-form" onSubmit={submit}>
        <label htmlFor="connect-code">연결 코드</label>
        <input
          id="connect-code"
          className="hb-auth-input"
          data-testid={TID.connectCode}
          placeholder="예: connect_xxxxxxxx"
          autoComplete="off"
          autoCapitalize="off"
          spellCheck={false}
          maxLength={128}
          value={code}
          disabled={!native.available}
          ref={focusFirst}
          onChange={(event) => {
            setCode(event.target.value);
            if (result?.tone === "fail") setResult(null);
          }}
        />
        <button
          type="submit"
          className="hb-auth-button"
          data-loading={busy ? "true" : undefined}
          data-testid={TID.connectSubmit}
          disabled={busy || code.trim() === "" || !native.available}
        >
          {busy ? "연결 확인 중..." : "연결 및 시작"}
        </button>
      </form>
      {result && (
        <p
          className="connect-result"
          data-ok={result.tone === "fail" ? "false" : "true"}
          data-testid={TID.connectMessage}
        >
          {result.text}
          {result.traceId && <small> 문의 번호 {result.traceId}</small>}
        </p>
      )}
      {!result && !texts && auth.notice && <p className="connect-notice">{auth.notice}</p>}
      <p className="connect-device">
        {native.available
          ? `기기 이름: ${native.deviceName || "이 PC"}`
          : "코드는 서버로만 전송되며 저장되지 않습니다."}
      </p>
      <details className="connect-details">
        <summary>연결 코드 · 기기 · 접속 종료 안내</summary>
        <ul>
          {native.available && <li>기기 이름은 PC 연결 프로그램의 설정값입니다.</li>}
          <li>
            {native.available
              ? "앱을 그냥 닫으면 이 PC 에 암호화되어 저장된 접속 정보가 유지되어 다음 실행 때 코드 없이 이어집니다."
              : "창을 그냥 닫으면 이 브라우저의 접속 정보가 유지되어 다음에 코드 없이 이어집니다."}{" "}
            「접속 종료」는 이 기기의 등록만 해제하며 계정 코드는 계속 유효합니다. 실행 중지는 접속 종료가 아닙니다.
          </li>
        </ul>
      </details>
    </>
  );
}
