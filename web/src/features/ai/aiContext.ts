// The AI follow provider and the conversation of the dashboard, made once per live engine, and the rail's dialogs
// (follow, creation, pattern lock) that several tabs open.
import { useStore } from "zustand";
import { createStore } from "zustand/vanilla";
import { AiFollow, type AiState } from "../../state/ai/aiFollow";
import type { ConversationState } from "../../state/ai/chatLines";
import { Conversation } from "../../state/ai/conversation";
import { registerFollowEnding } from "../../state/ai/liveLinks";
import type { LiveController } from "../../state/live/liveController";
import { useLiveController } from "../../state/providers";
import { dashActions, dashboardUi } from "../../ui/dashboardUi";
import { confirm } from "../../ui/dialogs";
import { koreanVoice, speakText } from "../../ui/speech";
import { lockOpens } from "../settings/patterns/lock";

export interface RailDialogs {
  follow: { aiId: string; partner: boolean; done?: (ok: boolean) => void } | null;
  create: { name: string } | null;
  remove: { aiId: string; name: string } | null;
  lock: { name: string; stored: string; done: (ok: boolean) => void } | null;
}

export const railDialogs = createStore<RailDialogs>(() => ({ follow: null, create: null, remove: null, lock: null }));

export function useRailDialogs<T>(select: (state: RailDialogs) => T): T {
  return useStore(railDialogs, select);
}

export const openFollowDialog = (aiId: string, partner = false, done?: (ok: boolean) => void) =>
  railDialogs.setState({ follow: { aiId, partner, ...(done && { done }) } });

export interface AiControllers {
  ai: AiFollow;
  conversation: Conversation;
}

const made = new WeakMap<LiveController, AiControllers>();

export function aiControllers(live: LiveController): AiControllers {
  const known = made.get(live);
  if (known) return known;
  const session = live.session;
  const ai = new AiFollow({
    client: () => (session.state.auth.status === "connected" ? session.client : null),
    runActive: () => live.state.run === "running" || (session.state.session?.state ?? "") === "running",
  });
  const conversation = new Conversation({
    live,
    ai,
    client: () => (session.state.auth.status === "connected" ? session.client : null),
    userId: () => session.state.auth.profile?.id ?? "guest",
    bridgeAvailable: () => session.state.native.available,
    hostCanOrder: () => live.live !== null && (session.client?.supports("realOrders") ?? false),
    startBalance: () => dashboardUi.getState().startBalance,
    openSettingsTab: (tab) => dashActions.openSettings(tab),
    requestRealArm: () => dashActions.requestRealArm(),
    openFollowDialog: (aiId) => new Promise((resolve) => openFollowDialog(aiId, false, resolve)),
    openCreateDialog: (name) => railDialogs.setState({ create: { name } }),
    askPatternCode: (name, stored) =>
      new Promise((resolve) => railDialogs.setState({ lock: { name, stored, done: resolve } })),
    confirm,
    phoneLinked: () => {
      const client = session.state.auth.status === "connected" ? session.client : null;
      if (!client?.supports("phoneLink")) return null;
      return client.call("phoneLink.get", {}).then((reply) => (reply as { active?: unknown } | null)?.active === true);
    },
    // The conversation reads its lines only while its own reading aloud is on.
    speak: (text) => speakText(text, { force: true }),
    hasKoreanVoice: () => koreanVoice() !== null,
  });
  // A user who signs out or in sees none of the last one's league, follows or lines.
  let lastUser = session.state.auth.profile?.id ?? "guest";
  session.store.subscribe((next) => {
    const user = next.auth.status === "connected" ? (next.auth.profile?.id ?? "guest") : "guest";
    if (user === lastUser) return;
    lastUser = user;
    ai.reset();
    conversation.userChanged();
    if (next.auth.status === "connected") void ai.read();
  });
  registerFollowEnding((source) => ai.stopAllFollows(source));
  const controllers = { ai, conversation };
  made.set(live, controllers);
  return controllers;
}

export function useAiControllers(): AiControllers {
  return aiControllers(useLiveController());
}

/** A part of the AI follow provider's state; used outside the dashboard's provider it fails loudly. */
export function useAi<T>(select: (state: AiState) => T): T {
  const live = useLiveController();
  if (!live) throw new Error("useAi 는 AiProvider 안에서만 쓸 수 있습니다.");
  return useStore(aiControllers(live).ai.store, select);
}

export function useConversation<T>(select: (state: ConversationState) => T): T {
  return useStore(useAiControllers().conversation.store, select);
}

export async function checkLock(stored: string, typed: string): Promise<boolean> {
  return await lockOpens(stored, typed);
}
