import { createLiveClient } from "../../client/liveClient";
import { followSelectedRule } from "../ruleSeed";
import type { SessionController } from "../session";
import { LiveController } from "./liveController";

/** The live engine of this page, on the vendor window's channel, following the rule chosen in the stored view. */
export function startLive(session: SessionController): LiveController {
  const live = new LiveController(session, createLiveClient());
  followSelectedRule(session, live);
  return live;
}
