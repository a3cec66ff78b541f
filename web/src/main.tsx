import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { createClient } from "./client";
import { usageTrail } from "./domain/usageTrail";
import { App } from "./features/shell/App";
import { AppBoundary, reloadAllowed } from "./features/shell/boundaries";
import { errorReporter } from "./state/errorReports";
import { LiveEngineLoader } from "./state/liveEngine";
import { LiveEngineProvider, StoreProvider } from "./state/providers";
import { SessionController } from "./state/session";
import { DashboardUiProvider } from "./ui/dashboardUi";
import "./ui/styles/tokens.css";
import "./ui/styles/base.css";
import "./ui/styles/console.css";
// The connected screens' rules are part of the entry sheet, so no screen paints before its rules are there: the
// dashboard, its cards, bottom bar and video band, the speed board, the single-room screen, panels and dialogs.
// Their order is the order these screens import them.
import "./features/phone/phone.css";
import "./features/real/real.css";
import "./features/ai/railHost.css";
import "./features/speedBoard/speedBoard.css";
import "./features/dashboard/run/run.css";
import "./features/dashboard/bottombar.css";
import "./features/bottomBar/bottomBar.css";
import "./features/guide/onboarding.css";
import "./features/settings/settingsPanel.css";
import "./features/video/videoBand.css";
import "./features/dashboard/grid/card.css";
import "./features/dashboard/dashboard.css";
import "./features/single/single.css";

errorReporter.listen(window);

/** An error that escaped every boundary: a bare page, built without the component library, that reloads itself. */
function crashScreen(error: unknown): void {
  console.error(error);
  errorReporter.screenCrash("root", error, "");
  setTimeout(() => {
    if (document.getElementById("crash-screen")) return;
    const soon = reloadAllowed();
    const main = document.createElement("main");
    main.id = "crash-screen";
    main.className = "hb-fail";
    const heading = document.createElement("h1");
    heading.textContent = "화면에 문제가 생겼습니다.";
    main.append(heading);
    if (soon) {
      const line = document.createElement("p");
      line.textContent = "잠시 뒤 다시 엽니다.";
      main.append(line);
    } else {
      const button = document.createElement("button");
      button.textContent = "다시 열기";
      button.onclick = () => location.reload();
      main.append(button);
    }
    document.body.append(main);
    setTimeout(() => location.reload(), soon ? 4_000 : 605_000);
  });
}

const session = new SessionController(createClient());
// The live engine loads once the first screen has painted (the screen switch asks for it), or when a screen needs it.
const engine = new LiveEngineLoader(session);
usageTrail.record("app_start");

const root = document.getElementById("root");
if (root) {
  createRoot(root, { onUncaughtError: crashScreen }).render(
    <StrictMode>
      <AppBoundary>
        <StoreProvider session={session}>
          <LiveEngineProvider engine={engine}>
            <DashboardUiProvider>
              <App />
            </DashboardUiProvider>
          </LiveEngineProvider>
        </StoreProvider>
      </AppBoundary>
    </StrictMode>,
  );
}
void session.boot();
