import type { Snapshot } from "../client/bridgeClient";
import * as desktop from "../client/desktop";
import { ApiError } from "../client/errors";
import { usageTrail } from "../domain/usageTrail";
import { errorReporter, startupFailureText } from "./errorReports";
import { pageFacts, type SessionHost } from "./sessionHost";
import type { SessionReads } from "./sessionReads";
import { type AnonymousReason, asProfile, type Profile } from "./sessionTypes";

const OFFLINE_RETRY_MS = [5_000, 15_000, 30_000, 60_000];

const LOGGED_OUT_TEXT =
  "접속을 종료했습니다. 이 기기의 등록은 해제되었고, 계정의 연결 코드는 그대로 유효합니다 — 다시 접속하려면 같은 코드를 입력하세요.";
const SIGNED_OUT_TEXT =
  "이 기기의 접속 정보를 서버가 더 이상 인정하지 않습니다. 계정의 현재 연결 코드를 다시 입력하면 접속할 수 있습니다.";

export function reasonOfCode(code: string): AnonymousReason {
  if (code === "revoked" || code === "invalid_self_credential" || code === "authentication_required") return "revoked";
  if (code === "expired" || code === "session_expired") return "device_expired";
  if (code === "origin_mismatch") return "origin_mismatch";
  return "auth_error";
}

const connectionReason = (connection: string | undefined): AnonymousReason | null =>
  connection === "revoked" ? "revoked" : connection === "expired" ? "device_expired" : null;

/**
 * The sign-in state machine: boot, the offline retries, connecting with a code, logging out, and the server or the
 * host taking the sign-in away. Entering "connected" starts the reads; leaving it stops them.
 */
export class SessionSignIn {
  readonly #host: SessionHost;
  readonly #reads: SessionReads;
  /** Whether the bridge's close was handled already, so a boot that finds it closed does not report it twice. */
  readonly #closeHandled: () => boolean;
  #offlineTries = 0;
  #identity = "";

  constructor(host: SessionHost, reads: SessionReads, closeHandled: () => boolean) {
    this.#host = host;
    this.#reads = reads;
    this.#closeHandled = closeHandled;
  }

  async boot(): Promise<void> {
    const host = this.#host;
    const client = host.client;
    if (!client) return;
    host.auth({ status: "booting" });
    let snapshot: Snapshot | null;
    try {
      snapshot = await client.status();
    } catch (failure) {
      this.#bootStatusFailed(failure);
      return;
    }
    if (snapshot?.logoutPending || snapshot?.connection === "logout_pending") {
      host.auth({
        status: "logout_pending",
        notice: "이전 로그아웃이 서버에서 확인되지 않았습니다. 완료될 때까지 다른 기능을 쓸 수 없습니다.",
      });
      return;
    }
    if (snapshot && !snapshot.hasCredential) {
      host.auth({ status: "anonymous", reason: connectionReason(snapshot.connection) });
      return;
    }
    try {
      const profile = asProfile(await client.resume());
      usageTrail.record("login_ok", "how=resume");
      this.#connected(profile);
    } catch (failure) {
      const error = failure instanceof ApiError ? failure : new ApiError({ status: 0, message: String(failure) });
      usageTrail.record("login_fail", `how=resume code=${error.code || error.status}`);
      if (error.isAuth) {
        host.auth({ status: "anonymous", notice: error.message, reason: reasonOfCode(error.code) });
        return;
      }
      this.#persistBootFailure("auth.resume", error);
      this.#offline(error.message || "서버 확인에 실패했습니다.");
    }
  }

  #bootStatusFailed(failure: unknown): void {
    const host = this.#host;
    const error = failure instanceof ApiError ? failure : new ApiError({ status: 0 });
    const snapshot = host.client?.snapshot;
    const reason =
      error.code === "origin_mismatch"
        ? "origin_mismatch"
        : error.status === 401 && reasonOfCode(error.code) !== "auth_error"
          ? reasonOfCode(error.code)
          : snapshot && !snapshot.hasCredential
            ? connectionReason(snapshot.connection)
            : null;
    if (reason) {
      host.auth({ status: "anonymous", reason, notice: error.message });
      return;
    }
    const closed = error.code === "bridge_closed" || error.code === "bridge_protocol";
    if (!(closed && this.#closeHandled())) this.#persistBootFailure("bridge.status", error);
    if (closed || host.state().auth.status === "bridge_closed") {
      host.auth({ status: "bridge_closed", notice: error.message });
      return;
    }
    this.#offline(error.message);
  }

  #persistBootFailure(stage: string, error: ApiError): void {
    if (this.#offlineTries > 0) return;
    errorReporter.persist("boot_failed", startupFailureText(stage, error), {
      stage,
      code: error.code,
      status: error.status,
      ...pageFacts(this.#host.client),
    });
  }

  #offline(notice: string): void {
    this.#host.auth({ status: "offline", notice });
    const delay = OFFLINE_RETRY_MS[Math.min(this.#offlineTries, OFFLINE_RETRY_MS.length - 1)] as number;
    this.#offlineTries += 1;
    this.#reads.later(delay, () => {
      if (this.#host.state().auth.status === "offline") void this.boot();
    });
  }

  #connected(profile: Profile | null): void {
    this.#offlineTries = 0;
    this.#host.auth({ status: "connected", profile });
    this.#sendIdentity(profile);
    void errorReporter.deliverToHost();
    void errorReporter.deliverToServer();
    this.#reads.start();
  }

  #sendIdentity(profile: Profile | null): void {
    const key = profile ? `${profile.id}|${profile.deviceId}` : "";
    if (key === this.#identity) return;
    this.#identity = key;
    void desktop.setIdentity(profile ? `#${profile.id}` : null, profile?.deviceId ?? null);
  }

  async connect(code: string): Promise<void> {
    const client = this.#host.client;
    if (!client) throw new ApiError({ status: 0, code: "network" });
    try {
      await client.connect(code);
    } catch (failure) {
      const error = failure as ApiError;
      usageTrail.record("login_fail", `how=code code=${error.code}${error.status ? ` status=${error.status}` : ""}`);
      throw failure;
    }
    const profile = asProfile(await client.resume());
    usageTrail.record("login_ok", "how=code");
    this.#connected(profile);
  }

  async logout(): Promise<void> {
    const host = this.#host;
    const client = host.client;
    if (!client) return;
    this.#reads.stop();
    await host.presence.end("logout", (body) => client.heartbeat(body));
    try {
      await client.logout();
    } catch (failure) {
      const error = failure as ApiError;
      if (client.snapshot?.logoutPending || error.code === "logout_pending") {
        this.#reads.reset();
        host.auth({
          status: "logout_pending",
          notice: "로그아웃 요청이 서버에서 확인되지 않았습니다. 네트워크가 복구되면 다시 시도해 주세요.",
        });
        return;
      }
      // A logout whose outcome is unknown is not shown as done: while a credential may still be stored, the
      // operator stays signed in and sees why.
      if (
        ["bridge_closed", "bridge_protocol", "bridge_timeout"].includes(error.code) ||
        client.snapshot?.hasCredential
      ) {
        host.set({ auth: { ...host.state().auth, notice: error.message } });
        if (host.state().auth.status === "connected") this.#reads.start();
        throw failure;
      }
      this.#loggedOut();
      if (!error.isAuth) throw failure;
      return;
    }
    this.#loggedOut();
  }

  #loggedOut(): void {
    this.#sendIdentity(null);
    this.#reads.reset();
    this.#host.auth({ status: "anonymous", notice: LOGGED_OUT_TEXT, reason: "logged_out" });
  }

  /** Logout pending: ask again; otherwise boot again. */
  async retryNative(): Promise<void> {
    const host = this.#host;
    const client = host.client;
    if (!client) return;
    if (host.state().auth.status !== "logout_pending") {
      await this.boot();
      return;
    }
    try {
      await client.logout();
      this.#sendIdentity(null);
      host.auth({
        status: "anonymous",
        reason: "logged_out",
        notice:
          "로그아웃이 완료되었습니다. 이 기기의 등록만 해제되었고 계정의 연결 코드는 그대로 유효합니다 — 다시 접속하려면 같은 코드를 입력하세요.",
      });
    } catch (failure) {
      host.set({
        auth: { ...host.state().auth, notice: `로그아웃을 아직 완료하지 못했습니다: ${(failure as Error).message}` },
      });
    }
  }

  /** Signs this device in to another account: the current one is logged out first. */
  async connectReplacing(code: string): Promise<void> {
    const client = this.#host.client;
    if (!client) throw new ApiError({ status: 0, code: "network" });
    this.#reads.stop();
    try {
      await client.logout();
      this.#sendIdentity(null);
      this.#reads.reset();
      await this.connect(code);
    } catch (failure) {
      this.#sendIdentity(null);
      this.#reads.reset();
      this.#host.auth({ status: "anonymous", notice: (failure as Error).message || null });
      throw failure;
    }
  }

  /** The server no longer takes this device's credential. */
  signedOut(error: unknown): void {
    const apiError = error instanceof ApiError ? error : null;
    this.#reads.stop();
    this.#reads.reset();
    this.#host.auth({
      status: "anonymous",
      notice: apiError?.message || SIGNED_OUT_TEXT,
      reason: apiError ? reasonOfCode(apiError.code) : "revoked",
    });
  }

  /** A new state of the host: a logout still pending, or a credential taken away, ends the connection. */
  onSnapshot(snapshot: Snapshot): void {
    const host = this.#host;
    host.set({ native: { ...host.state().native, snapshot } });
    if (host.state().auth.status !== "connected") return;
    const gone = connectionReason(snapshot.connection);
    if (snapshot.logoutPending) {
      this.#reads.stop();
      this.#reads.reset();
      host.auth({ status: "logout_pending", notice: "로그아웃이 서버에서 아직 확인되지 않았습니다." });
    } else if (!snapshot.hasCredential && gone) {
      this.#reads.stop();
      this.#reads.reset();
      host.auth({ status: "anonymous", reason: gone });
    }
  }
}
