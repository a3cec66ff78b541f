// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BridgeClient, type BridgeTransport } from "../../client/bridgeClient";
import { NativeClient } from "../../client/nativeClient";
import { newStopConfirmation } from "../../domain/run/lifecycle";
import { LiveController } from "../../state/live/liveController";
import { LiveProvider, StoreProvider } from "../../state/providers";
import { SessionController } from "../../state/session";
import { BRIDGE } from "../../state/testBridge";
import { TID } from "../../ui/testIds";
import { UpdateBanner } from "./UpdatePrompts";
import { BANNER_FIRST_MS, readAttempt } from "./updateRules";

/** A host whose connection host offers 1.1.0 and has its installer on disk; applying it is noted. */
function host() {
  const applied: [string, string | null][] = [];
  let data: (chunk: string) => void = () => {};
  const answers: Record<string, unknown> = {
    "downloads.latest": { version: "1.1.0", edition: "quorvane", fileName: "Quorvane-Windows-1.1.0-https-setup.exe" },
    "downloads.fetch": { updateAvailable: true, path: "/u/Quorvane-Windows-1.1.0-https-setup.exe", version: "1.1.0" },
  };
  const transport: BridgeTransport = {
    deviceName: "테스트 PC",
    write(text) {
      const line = JSON.parse(text) as { id: string; command: string };
      const reply = { id: line.id, bridge: BRIDGE, ok: true, data: answers[line.command] ?? null };
      queueMicrotask(() => data(`${JSON.stringify(reply)}\n`));
    },
    onData: (listener) => {
      data = listener;
      return undefined;
    },
    onClose: () => undefined,
    applyUpdate: async (path, via) => {
      applied.push([path, via]);
    },
  };
  const client = new NativeClient(new BridgeClient(transport));
  client.appVersion = "1.0.0";
  return { client, applied };
}

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers({ toFake: ["setTimeout", "setInterval", "clearTimeout", "clearInterval"] });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("the update banner", () => {
  it("offers a newer version 10 minutes in, waits while anything runs or is armed, then applies it", async () => {
    const { client, applied } = host();
    const live = new LiveController(new SessionController(client), null);
    render(
      <StoreProvider session={live.session}>
        <LiveProvider live={live}>
          <UpdateBanner />
        </LiveProvider>
      </StoreProvider>,
    );
    await act(async () => vi.advanceTimersByTimeAsync(BANNER_FIRST_MS - 1_000));
    expect(screen.queryByTestId(TID.updateReady)).toBeNull();
    await act(async () => vi.advanceTimersByTimeAsync(1_000));
    expect(screen.getByTestId(TID.updateReady).textContent).toContain("새 버전 1.1.0이 나왔습니다.");

    const confirmed = { ...newStopConfirmation("a".repeat(32), "user_requested", 0, 1), phase: "confirmed" as const };
    // Each of these holds the update back: a run, an arming, a stop the server has not confirmed yet.
    const holds: [string, () => void][] = [
      ["running", () => live.store.setState({ run: "running" })],
      ["arming", () => live.real.store.setState({ arming: true })],
      ["armed", () => live.real.store.setState({ arming: false, armed: true })],
      ["stop waiting", () => live.store.setState({ stopConfirm: { ...confirmed, phase: "timeout" } })],
    ];
    for (const [name, hold] of holds) {
      await act(async () => hold());
      expect(screen.queryByTestId(TID.updateReadyBusy)?.textContent, name).toBe("새 버전 있음 · 멈추면 올리기");
      expect(screen.queryByTestId(TID.updateReadyApply), name).toBeNull();
      await act(async () => {
        live.store.setState({ run: "stopped", stopConfirm: null });
        live.real.store.setState({ armed: false, arming: false });
      });
    }

    // A real run that stopped keeps its mode and its confirmed stop: neither holds the update back.
    await act(async () => live.store.setState({ run: "stopped", runMode: "real", stopConfirm: confirmed }));
    await act(async () => fireEvent.click(screen.getByTestId(TID.updateReadyApply)));
    await act(async () => vi.advanceTimersByTimeAsync(100));
    expect(applied).toEqual([["/u/Quorvane-Windows-1.1.0-https-setup.exe", "open"]]);
    expect(readAttempt()).toMatchObject({ to: "1.1.0", from: "1.0.0" });
  });
});
