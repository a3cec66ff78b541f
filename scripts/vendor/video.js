// The vendor window's video scripts. On Evolution's pages: the room video view in every frame, and in the top frame the
// page video source that copies a room's video to the main window and the camera controller that owns the rooms'
// cameras. On the second vendor's speed game: the same video source, relayed.
import hosts from "../../resources/vendor-hosts.json";
import { reportScriptMiss } from "./common/script_miss";
import { installCamera } from "./video/camera";
import { installMiniPlayer } from "./video/mini_player";
import { installVideoSource } from "./video/source";
import { speedPage } from "./video/speed";

const evolutionPage = (address) => {
  if (address.protocol !== "https:") return false;
  const host = address.hostname.toLowerCase().replace(/\.+$/, "");
  return (
    address.pathname.startsWith("/frontend/evo/") ||
    hosts.evolutionDomains.some((domain) => host === domain || host.endsWith(`.${domain}`))
  );
};

const publish = (event) => {
  const invoke = window.__quorvaneHost?.invoke;
  if (typeof invoke !== "function") return;
  invoke("live_publish", { events: [{ ...event, at: new Date().toISOString() }] }).catch(() => undefined);
};

const speedHost = (address) => {
  const host = address.hostname.toLowerCase().replace(/\.+$/, "");
  return address.protocol === "https:" && (host === hosts.speedHost || host.endsWith(`.${hosts.speedHost}`));
};

// The second vendor's speed game: the same source, relayed, copying the room's own video.
if (speedHost(new URL(location.href)) && window.top === window) {
  installVideoSource(window, () => undefined, speedPage(window), true);
}

if (evolutionPage(new URL(location.href))) {
  installMiniPlayer(window, publish);
  if (window.top === window) {
    // Each miss is counted, and told at most once every ten minutes per action and reason with the count since.
    const missed = new Map();
    installCamera(window, (action, reason) =>
      reportScriptMiss(window, missed, `${action}|${reason}`, { script: "camera", action, reason }, Date.now()),
    );
    installVideoSource(window, (session, tableId) =>
      window.__quorvaneVideoCamera?.({ action: "observe", session, tableId }),
    );
  }
}
