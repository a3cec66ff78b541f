import { useEffect, useState } from "react";
import { useLive, useLiveController } from "../../state/providers";
import { useConsoleRoutes } from "../../ui/consoleRoutes";
import { useDashUi } from "../../ui/dashboardUi";
import { TID } from "../../ui/testIds";
import { RailHost } from "../ai/RailHost";
import { BottomBar } from "../bottomBar/BottomBar";
import { Guide } from "../guide/Guide";
import { useRemoteStart } from "../phone/useRemoteStart";
import { RealBanner } from "../real/RealBanner";
import { SettingsPanel } from "../settings/SettingsPanel";
import { PanelBoundary } from "../shell/boundaries";
import { SpeedBoard, SpeedRooms, useSpeedBoard } from "../speedBoard/SpeedBoard";
import { useCardVideoFeed, useVideoBand, VideoBandContext } from "../video/useVideoBand";
import { VideoBand } from "../video/VideoBand";
import { NoticeBands } from "./bands/Bands";
import { ResultEffects } from "./bands/Effects";
import { TableGrid } from "./grid/TableGrid";
import { RunArea } from "./run/RunArea";
import { useSoundTriggers } from "./soundTriggers";
import { TitleBar } from "./top/TitleBar";
import { useVendorFeedWatch } from "./vendorFeed";
import "./dashboard.css";

const NARROW_QUERY = "(max-width: 1759px)";

function useNarrow(): boolean {
  const [narrow, setNarrow] = useState(() => typeof matchMedia === "function" && matchMedia(NARROW_QUERY).matches);
  useEffect(() => {
    if (typeof matchMedia !== "function") return;
    const query = matchMedia(NARROW_QUERY);
    const change = () => setNarrow(query.matches);
    query.addEventListener("change", change);
    return () => query.removeEventListener("change", change);
  }, []);
  return narrow;
}

/** The operator's main screen: bands above, the grid between the rail and the settings panel, the bar below. */
export function Dashboard() {
  const live = useLiveController();
  const narrow = useNarrow();
  const settingsOpen = useDashUi((state) => state.settingsOpen);
  const railOpen = useDashUi((state) => state.railOpen);
  const density = useDashUi((state) => state.density);
  const run = useLive((state) => state.run);
  const speedBoard = useSpeedBoard();
  const videoBand = useVideoBand();
  useCardVideoFeed(videoBand);
  useVendorFeedWatch(live.live);
  useRemoteStart();
  useSoundTriggers(live);
  useConsoleRoutes();
  useEffect(() => {
    document.documentElement.dataset.theme = "dark";
    document.title = "대시보드";
  }, []);
  const band = (
    <PanelBoundary panel="video_band">
      <VideoBand />
    </PanelBoundary>
  );
  return (
    <VideoBandContext.Provider value={videoBand}>
      <div
        className="hb-root"
        data-testid={TID.shell}
        data-settings={settingsOpen ? "open" : "closed"}
        data-rail={railOpen ? "open" : "closed"}
        data-density={density}
        data-run={run}
        data-layout={narrow ? "narrow" : "wide"}
        data-merged={narrow ? "true" : undefined}
      >
        <PanelBoundary panel="win_effect">
          <ResultEffects />
        </PanelBoundary>
        <PanelBoundary panel="top_stats">
          <TitleBar narrow={narrow} />
        </PanelBoundary>
        <PanelBoundary panel="real_banner">
          <RealBanner />
        </PanelBoundary>
        <NoticeBands />
        <main className="hb-main">
          <PanelBoundary panel="ai_rail">
            <RailHost />
          </PanelBoundary>
          <PanelBoundary panel="table_grid">
            {speedBoard ? (
              <div className="hb-board-scroll">
                {band}
                <PanelBoundary panel="speed_board">
                  <SpeedBoard view={speedBoard} />
                </PanelBoundary>
              </div>
            ) : (
              <TableGrid
                lead={
                  <>
                    <PanelBoundary panel="speed_rooms">
                      <SpeedRooms inBoard={false} placement="band" />
                    </PanelBoundary>
                    <PanelBoundary panel="onboarding">
                      <Guide />
                    </PanelBoundary>
                  </>
                }
                band={band}
                top={
                  <PanelBoundary panel="run_summary">
                    <RunArea />
                  </PanelBoundary>
                }
              />
            )}
          </PanelBoundary>
          <PanelBoundary panel="settings_panel">
            <SettingsPanel />
          </PanelBoundary>
        </main>
        <BottomBar chips={speedBoard === null} />
      </div>
    </VideoBandContext.Provider>
  );
}
