// What the AI conversation needs of the dashboard around it: the live engine, the follows, the server link, and the
// dialogs and tabs it opens.
import type { NativeClient } from "../../client/nativeClient";
import type { LiveController } from "../live/liveController";
import type { AiFollow } from "./aiFollow";

export interface ConversationHost {
  live: LiveController;
  ai: AiFollow;
  client: () => NativeClient | null;
  userId: () => string;
  bridgeAvailable: () => boolean;
  hostCanOrder: () => boolean;
  startBalance: () => number;
  openSettingsTab: (tab: "connect" | "steps" | "patterns") => void;
  requestRealArm: () => void;
  /** Opens the follow dialog for an AI; answers whether the follow started (or stopped). */
  openFollowDialog: (aiId: string) => Promise<boolean>;
  openCreateDialog: (name: string) => void;
  /** Asks for the code of a locked pattern; answers whether it opened. */
  askPatternCode: (name: string, stored: string) => Promise<boolean>;
  confirm: (request: {
    icon: string;
    title: string;
    amount?: string;
    msg: string;
    color?: string;
    confirmLabel: string;
    cancelLabel: string;
  }) => Promise<boolean>;
  /** Whether the phone link is active; null when the interface has no phone-link client. */
  phoneLinked?: () => Promise<boolean> | null;
  speak?: (text: string) => boolean;
  hasKoreanVoice?: () => boolean;
  now?: () => number;
}

/** The host's clock, or the page's. */
export const hostNow = (host: ConversationHost): number => host.now?.() ?? Date.now();
