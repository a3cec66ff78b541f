// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";
import { fakeLiveTransport } from "../../client/fakeLiveTransport";
import { LiveClient } from "../../client/liveClient";
import { LiveController } from "../../state/live/liveController";
import { LiveProvider, StoreProvider } from "../../state/providers";
import { SessionController } from "../../state/session";
import { TID } from "../../ui/testIds";
import { VideoMenu } from "./VideoMenu";

const media = (status: string) => ({
  status,
  sourceKind: "media_stream",
  paused: status === "paused",
  ended: false,
  readyState: 4,
  currentTime: 12,
  width: 640,
  height: 360,
  errorCode: null,
  bufferedSeconds: null,
  totalFrames: null,
  droppedFrames: null,
});

afterEach(() => {
  cleanup();
  Reflect.deleteProperty(window, "__quorvaneLive");
});

it("colours each room's chip by its state: playing green, a stalled video in the warning colour, the rest quiet", async () => {
  const { transport, deliver } = fakeLiveTransport();
  const rooms = [
    { tableId: "evo_a", name: "A", media: media("playing") },
    { tableId: "evo_b", name: "B", media: media("stalled") },
    { tableId: "evo_c", name: "C", media: media("paused") },
  ];
  Object.assign(window, {
    __quorvaneLive: {
      videoRooms: async () => ({ available: true, focused: false, reason: "video_rooms_observed", rooms }),
      focusVideo: async () => null,
    },
  });
  const session = new SessionController(null);
  const live = new LiveController(session, new LiveClient(transport));
  render(
    <StoreProvider session={session}>
      <LiveProvider live={live}>
        <VideoMenu />
      </LiveProvider>
    </StoreProvider>,
  );
  act(() =>
    deliver({
      type: "events",
      at: new Date().toISOString(),
      events: [{ kind: "tables", tables: [{ id: "evo_a", name: "A", provider: "evolution", gameType: "baccarat" }] }],
    }),
  );
  await act(async () => fireEvent.click(screen.getByTestId(TID.videoMenu)));
  const tone = async (id: string) => (await screen.findByTestId(TID.videoRoomStatus(id))).getAttribute("data-tone");
  expect([await tone("evo_a"), await tone("evo_b"), await tone("evo_c")]).toEqual(["live", "warn", "wait"]);
});
