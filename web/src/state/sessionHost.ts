// What the parts of the session store share: the bridge client, the store itself and the presence report.
import type { NativeClient } from "../client/nativeClient";
import type { Presence } from "./presence";
import type { SessionState } from "./sessionTypes";
import type { StartRecords } from "./startRecords";

export interface SessionHost {
  readonly client: NativeClient | null;
  readonly presence: Presence;
  readonly records: StartRecords | null;
  state(): SessionState;
  set(patch: Partial<SessionState>): void;
  /** Sets the sign-in state; the profile, notice and reason not given are cleared. */
  auth(auth: Partial<SessionState["auth"]>): void;
}

/** What every start-up and bridge report says of the page: versions, whether the machine is online, its age. */
export function pageFacts(client: NativeClient | null) {
  return {
    appVersion: client?.appVersion ?? null,
    hostVersion: client?.snapshot?.clientVersion ?? null,
    native: true,
    online: typeof navigator === "undefined" ? null : navigator.onLine,
    uptimeSec: Math.round(performance.now() / 1_000),
  };
}
