// @vitest-environment happy-dom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ScreenSwitch } from "../features/shell/App";
import { ScreenBoundary } from "../features/shell/boundaries";
import { UpdateGate } from "../features/update/UpdatePrompts";
import { readPersistent } from "./errorReports";
import { LiveController } from "./live/liveController";
import { type EngineModule, LiveEngineLoader } from "./liveEngine";
import { LiveEngineProvider, StoreProvider } from "./providers";
import { SessionController } from "./session";

/** An engine module whose import the test settles by hand. */
function engineImport() {
  let settle: { resolve: (module: EngineModule) => void; reject: (error: unknown) => void } | undefined;
  const load = vi.fn(
    () =>
      new Promise<EngineModule>((resolve, reject) => {
        settle = { resolve, reject };
      }),
  );
  const started: SessionController[] = [];
  const module: EngineModule = {
    startLive: (session) => {
      started.push(session);
      return new LiveController(session, null);
    },
  };
  return {
    load,
    started,
    resolve: () => settle?.resolve(module),
    reject: (error: unknown) => settle?.reject(error),
  };
}

const failedFetch = () => new TypeError("Failed to fetch dynamically imported module");

beforeEach(() => localStorage.clear());
afterEach(cleanup);

describe("the live engine's loader", () => {
  it("imports and starts the engine once, and tells its listeners before the callers go on", async () => {
    const session = new SessionController(null);
    const module = engineImport();
    const loader = new LiveEngineLoader(session, module.load);
    const heard: (LiveController | null)[] = [];
    loader.subscribe(() => heard.push(loader.engine));
    const first = loader.load();
    expect(loader.load()).toBe(first);
    expect(loader.engine).toBeNull();
    module.resolve();
    const engine = await first;
    expect(module.load).toHaveBeenCalledTimes(1);
    expect(module.started).toEqual([session]);
    expect(heard).toEqual([engine]);
    expect(loader.engine).toBe(engine);
  });

  it("records a failed load as a boot failure and rejects every caller", async () => {
    const module = engineImport();
    const loader = new LiveEngineLoader(new SessionController(null), module.load);
    const first = loader.load();
    module.reject(failedFetch());
    await expect(first).rejects.toThrow("Failed to fetch");
    await expect(loader.load()).rejects.toThrow("Failed to fetch");
    expect(loader.engine).toBeNull();
    expect(readPersistent(Date.now())).toMatchObject([
      { kind: "boot_failed", message: "live_engine: TypeError", context: { stage: "live_engine" } },
    ]);
  });
});

function connectedPage(module: ReturnType<typeof engineImport>) {
  const session = new SessionController(null);
  const loader = new LiveEngineLoader(session, module.load);
  render(
    <StoreProvider session={session}>
      <LiveEngineProvider engine={loader}>
        <ScreenBoundary>
          <ScreenSwitch />
        </ScreenBoundary>
      </LiveEngineProvider>
    </StoreProvider>,
  );
  return { session, loader };
}

describe("the page before its live engine", () => {
  it("shows the connect screen without it, and asks for it once that screen has painted", async () => {
    const module = engineImport();
    connectedPage(module);
    expect(screen.getByText("연결 코드를 입력해 주세요.")).toBeTruthy();
    expect(module.load).not.toHaveBeenCalled();
    await act(async () => vi.waitFor(() => expect(module.load).toHaveBeenCalledTimes(1)));
  });

  it("shows a failed load as a failed screen once signed in, not a blank page", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const module = engineImport();
    const { session } = connectedPage(module);
    await act(async () =>
      session.store.setState({ auth: { status: "connected", profile: null, notice: null, reason: null } }),
    );
    expect(screen.getByText("접속 상태를 확인하고 있습니다")).toBeTruthy();
    await act(async () => module.reject(failedFetch()));
    await vi.waitFor(() => expect(screen.getByText("화면에 문제가 생겼습니다.")).toBeTruthy());
    expect(readPersistent(Date.now()).map((report) => report.kind)).toContain("boot_failed");
  });

  it("holds the update gate, which asks whether anything runs, until the engine has started", async () => {
    const session = new SessionController(null);
    const asked = vi.fn(async () => ({ version: "1.0.0" }));
    // A desktop client that can install updates; the gate's first step asks for the latest version.
    Object.assign(session, {
      client: { canApplyUpdate: true, appVersion: "1.0.0", latestDownload: asked, fetchUpdate: vi.fn() },
    });
    session.store.setState({ auth: { status: "anonymous", profile: null, notice: null, reason: null } });
    const module = engineImport();
    const loader = new LiveEngineLoader(session, module.load);
    render(
      <StoreProvider session={session}>
        <LiveEngineProvider engine={loader}>
          <UpdateGate />
        </LiveEngineProvider>
      </StoreProvider>,
    );
    void loader.load();
    await act(async () => {});
    expect(asked).not.toHaveBeenCalled();
    await act(async () => module.resolve());
    await vi.waitFor(() => expect(asked).toHaveBeenCalled());
  });
});
