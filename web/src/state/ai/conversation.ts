// The operator's AI conversation: the lines kept per user, what a typed line or a quick button does, the
// proposal cards and what accepting one changes, the lines the AI adds by itself (greeting, setup, picks,
// suggestions, run changes, the daily brief) and the background log of the lines to the server.
import { createStore, type StoreApi } from "zustand/vanilla";
import { ApiError } from "../../client/errors";
import type { NativeClient } from "../../client/nativeClient";
import {
  type AssistantStatus,
  addKeyword,
  addPattern,
  aiRecordSentence,
  applyLadder,
  availabilityText,
  chatErrorText,
  favouritePatterns,
  GOAL_CHOICES,
  GREETING_NONE,
  GREETING_OWN,
  isDiagnosticQuestion,
  isRefusal,
  isStopWord,
  koreanDay,
  koreanYesterday,
  type LeagueEntry,
  LOSS_CHOICES,
  ladderForLoss,
  ladderRaises,
  ladderShort,
  loosensLoss,
  PHONE_SUGGESTION,
  type Pick,
  type Proposal,
  patternsHolding,
  patternsSentence,
  patternText,
  pickKey,
  pickLineId,
  pickText,
  planLine,
  proposalLabel,
  readAmount,
  readProposal,
  removeKeyword,
  removePattern,
  setupAmountRefusal,
  signedPct,
  soundCommand,
  startedSentence,
  statusSentence,
  stoppedSentence,
  stopsText,
  topAis,
  topSuggestion,
  unavailableCode,
  writeAmount,
  yesterdayPart,
} from "../../domain/ai";
import { formatAmount, formatSigned } from "../../domain/format";
import { recordDay } from "../../domain/real";
import { hasRules, seedPatterns, setPatterns, setPresets, usesPatterns } from "../../domain/strategy";
import type { LiveController } from "../live/liveController";
import { tableShown } from "../live/scope";
import { readJson, readText, writeJson, writeText } from "../storage";
import type { AiFollow } from "./aiFollow";
import { endFollowsOnUserStop } from "./liveLinks";

export const CONVERSATION_KEYS = {
  chat: "tolvek-user.my-ai-chat.v1",
  setup: "tolvek-user.my-ai-setup.v1",
  daily: "tolvek-user.my-ai-daily.v1",
  phone: "tolvek-user.ai-phone-suggest.v1",
  pickAlerts: "tolvek-user.pick-alerts",
  voice: "tolvek-user.ai-voice",
} as const;

const KEPT_LINES = 60;
const HISTORY_LINES = 8;
const TEXT_MAX = 500;
const LOG_BATCH = 20;
const LOG_GAP_MS = 1_500;
const LOG_RETRY_MS = 60_000;
const PICK_KEYS_KEPT = 60;
const QUIET_MS = 180_000;
const BRIEF_GRACE_MS = 6_000;

export interface Line {
  id: string;
  author: "me" | "ai";
  at: number;
  text: string;
  source?: string;
  proposals?: Proposal[];
  settled?: number[];
  cardIndex?: number[];
  outcomes?: { index: number; accepted: boolean }[];
  logId?: number;
  logged?: boolean;
  pick?: { aiName: string; mine: boolean; real: boolean };
  pickIds?: string[];
  /** The setup's choices under its question. */
  choices?: "goal" | "loss";
}

export type SetupStep = "goal" | "loss" | "plan" | "start" | "done" | "declined";

export interface SetupState {
  step: SetupStep;
  goal: number | null;
  loss: number | null;
  lineId: string | null;
  cards: Proposal[];
  settled: number[];
  accepted: number[];
  day: string;
  text: string;
}

export interface ConversationState {
  userId: string;
  lines: Line[];
  waiting: boolean;
  status: AssistantStatus;
  pickAlerts: boolean;
  voice: boolean;
  setup: SetupState | null;
  /** What the operator has typed but not sent. */
  draft: string;
  /** Cards being carried out, by line and index. */
  running: string[];
}

/** What the conversation needs of the dashboard: its dialogs and tabs. */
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

const userKey = (key: string, userId: string) => `${key}:${userId}`;
/** A count from a reply: a whole number 0 or more, else 0. */
const count = (value: unknown) =>
  typeof value === "number" && Number.isFinite(value) && value > 0 ? Math.floor(value) : 0;
const codeOf = (error: unknown) => (error instanceof ApiError ? error.code : "unknown");

/** Lines read back from storage lose their cards. */
function readLines(userId: string): Line[] {
  const stored = readJson(userKey(CONVERSATION_KEYS.chat, userId));
  if (!Array.isArray(stored)) return [];
  return stored
    .filter(
      (line): line is Line =>
        line && typeof line === "object" && typeof line.id === "string" && typeof line.text === "string",
    )
    .map(({ proposals: _cards, settled: _settled, choices: _choices, ...line }) => line)
    .slice(-KEPT_LINES);
}

function readSetup(userId: string): SetupState | null {
  const stored = readJson(userKey(CONVERSATION_KEYS.setup, userId)) as SetupState | null;
  return stored && typeof stored === "object" && typeof stored.step === "string" ? stored : null;
}

/** What the setup's line shows under its text: the amount choices while asking, else the plan's or start's cards. */
const setupExtras = (setup: SetupState): Partial<Line> =>
  setup.step === "goal" || setup.step === "loss"
    ? { choices: setup.step }
    : { proposals: setup.cards, settled: setup.settled, cardIndex: setup.cards.map((_, i) => i) };

const setupActive = (setup: SetupState | null) => setup !== null && setup.step !== "done" && setup.step !== "declined";
const setupAsking = (setup: SetupState | null) => setup?.step === "goal" || setup?.step === "loss";

const emptyStatus = (): AssistantStatus => ({
  known: false,
  available: false,
  reason: null,
  errorCode: null,
  usedToday: 0,
});

const START_REFUSALS: [test: (reason: string) => boolean, text: string][] = [
  [(reason) => reason.includes("활성 서식이 없어"), "서식이 없어 시작해도 고를 것이 없습니다."],
  [(reason) => reason.includes("단계별 금액 설정이 누락"), "금액표가 꺼져 있습니다. 설정 탭에서 금액표를 켜 주세요."],
  [(reason) => reason.startsWith("이전 베팅의 정산"), "이전 베팅 정산을 기다리는 중입니다. 잠시 뒤 다시 눌러 주세요."],
];

export class Conversation {
  readonly store: StoreApi<ConversationState>;
  readonly #host: ConversationHost;
  #counter = 0;
  #logging = false;
  #logBlocked = false;
  #logRetryAt = 0;
  #logTimer: ReturnType<typeof setTimeout> | null = null;
  #starting = false;
  #lastTypedAt = 0;
  #openedAt = 0;
  #seenPicks = new Set<string>();
  #briefCache = new Map<string, BriefFacts | null>();
  #briefTimer: ReturnType<typeof setTimeout> | null = null;
  #lastRun: { running: boolean; mode: "real" | "virtual" | null; profit: number | null } | null = null;
  #unsubscribe: (() => void)[] = [];

  constructor(host: ConversationHost) {
    this.#host = host;
    const userId = host.userId();
    this.store = createStore<ConversationState>(() => ({
      userId,
      lines: readLines(userId),
      waiting: false,
      status: emptyStatus(),
      pickAlerts: readText(CONVERSATION_KEYS.pickAlerts) !== "off",
      voice: readText(CONVERSATION_KEYS.voice) === "on",
      setup: readSetup(userId),
      draft: "",
      running: [],
    }));
  }

  get state(): ConversationState {
    return this.store.getState();
  }

  #now(): number {
    return this.#host.now?.() ?? Date.now();
  }

  #set(patch: Partial<ConversationState>): void {
    this.store.setState(patch);
  }

  // Opening and the user ----------------------------------------------------------------------------------------------

  /** The tab opened: read the user's lines and the assistant's status, and start the AI's own lines. */
  open(): () => void {
    this.#openedAt = this.#now();
    this.#switchUser(this.#host.userId(), true);
    const live = this.#host.live;
    this.#unsubscribe = [
      live.store.subscribe(() => this.#watchRun()),
      this.#host.ai.store.subscribe(() => this.#watchLeague()),
    ];
    this.#lastRun = this.#runFacts();
    this.#watchLeague();
    this.#scheduleBrief(0);
    return () => this.close();
  }

  close(): void {
    for (const stop of this.#unsubscribe) stop();
    this.#unsubscribe = [];
    if (this.#briefTimer) clearTimeout(this.#briefTimer);
  }

  /** Called when the signed-in user may have changed: another user never sees this one's lines. */
  userChanged(): void {
    const userId = this.#host.userId();
    if (userId !== this.state.userId) this.#switchUser(userId, true);
  }

  #switchUser(userId: string, askStatus: boolean): void {
    this.#seenPicks = new Set();
    this.#set({ userId, lines: readLines(userId), setup: readSetup(userId), waiting: false, running: [], draft: "" });
    for (const line of this.state.lines) for (const key of line.pickIds ?? []) this.#seenPicks.add(key);
    if (askStatus) void this.#readStatus();
    this.#greet();
    this.#tickSetup();
  }

  async #readStatus(): Promise<void> {
    const client = this.#host.client();
    const userId = this.state.userId;
    if (!client) {
      this.#set({ status: { ...emptyStatus(), known: true, errorCode: "ai_api_unavailable" } });
      return;
    }
    this.#set({ status: emptyStatus() });
    try {
      const reply = (await client.call("assistant.status", {})) as Record<string, unknown> | null;
      if (userId !== this.state.userId) return;
      this.#set({
        status: {
          known: true,
          available: reply?.available === true,
          reason: typeof reply?.reason === "string" ? reply.reason : null,
          errorCode: null,
          usedToday: count(reply?.usedToday),
        },
      });
    } catch (error) {
      if (userId === this.state.userId)
        this.#set({ status: { ...emptyStatus(), known: true, errorCode: codeOf(error) } });
    }
  }

  get availability(): string | null {
    return availabilityText(this.state.status);
  }

  setDraft(draft: string): void {
    this.#set({ draft });
  }

  // Lines --------------------------------------------------------------------------------------------------------------

  #lineId(): string {
    this.#counter += 1;
    return `l${this.#now().toString(36)}${this.#counter.toString(36)}`;
  }

  #write(lines: Line[]): void {
    const kept = lines.slice(-KEPT_LINES);
    this.#set({ lines: kept });
    writeJson(
      userKey(CONVERSATION_KEYS.chat, this.state.userId),
      kept.map(({ proposals: _p, settled: _s, ...line }) => line),
    );
    this.#scheduleLog();
  }

  #add(line: Omit<Line, "id" | "at"> & { id?: string; at?: number }): Line {
    const full: Line = { ...line, id: line.id ?? this.#lineId(), at: line.at ?? this.#now() };
    this.#write([...this.state.lines, full]);
    if (full.author === "ai" && !full.pick && this.state.voice) this.#host.speak?.(full.text);
    return full;
  }

  say(text: string, extra: Partial<Line> = {}): Line {
    return this.#add({ author: "ai", text, ...extra });
  }

  #mine(text: string, source?: string): Line {
    this.#lastTypedAt = source === undefined ? this.#now() : this.#lastTypedAt;
    return this.#add({ author: "me", text, ...(source && { source }) });
  }

  #patch(lineId: string, patch: (line: Line) => Line): void {
    this.#write(this.state.lines.map((line) => (line.id === lineId ? patch(line) : line)));
  }

  // Typed lines -------------------------------------------------------------------------------------------------------

  /** A typed line: stop words, sound commands and setup answers are handled here; the rest goes to the server. */
  async type(typed: string): Promise<void> {
    const text = typed.trim().slice(0, TEXT_MAX);
    if (text === "" || this.state.waiting) return;
    const history = this.#history();
    this.#mine(text);
    this.#set({ draft: "" });
    if (isStopWord(text)) {
      await this.stopRun();
      return;
    }
    const sound = soundCommand(text);
    if (sound) {
      this.setPickAlerts(sound === "on");
      return;
    }
    const setup = this.state.setup;
    const unavailable = this.availability !== null && this.state.status.known && !this.state.status.available;
    if (setupAsking(setup)) {
      const amount = readAmount(text);
      if (amount !== null) {
        this.#answerSetup(amount, false);
        return;
      }
      if (isRefusal(text)) {
        this.#declineSetup(false);
        return;
      }
      if (unavailable && (/\d/.test(text) || /만 ?원|천 ?원/.test(text))) {
        this.say("금액을 숫자로 적어 주세요. 예: 5만원");
        return;
      }
    }
    if (unavailable && !isDiagnosticQuestion(text)) {
      this.say(chatErrorText(unavailableCode(this.state.status)));
      return;
    }
    await this.#askServer(text, history);
  }

  /** The last lines that are not picks, for the server's context. */
  #history(): { role: "user" | "assistant"; text: string }[] {
    return this.state.lines
      .filter((line) => !line.pick && line.text)
      .slice(-HISTORY_LINES)
      .map((line) => ({ role: line.author === "me" ? "user" : "assistant", text: line.text.slice(0, TEXT_MAX) }));
  }

  async #askServer(text: string, history: { role: string; text: string }[]): Promise<void> {
    const client = this.#host.client();
    if (!client) {
      this.say(chatErrorText("ai_api_unavailable"));
      return;
    }
    // The operator's line is sent with the chat itself, so it counts as logged.
    this.#write(this.state.lines.map((line, i, all) => (i === all.length - 1 ? { ...line, logged: true } : line)));
    this.#set({ waiting: true });
    const userId = this.state.userId;
    try {
      const sessionId = this.#host.live.state.sessionId;
      const reply = (await client.call("assistant.chat", {
        body: { text, situation: this.situation(), history, ...(sessionId && { sessionId }) },
      })) as Record<string, unknown> | null;
      if (userId !== this.state.userId) return;
      const logId = typeof reply?.logId === "number" ? reply.logId : undefined;
      const replyText = typeof reply?.reply === "string" ? reply.reply : "";
      if (reply?.model === "diagnostic") {
        this.say(replyText || "네.", { ...(logId !== undefined && { logId, logged: true }) });
        return;
      }
      const raw = Array.isArray(reply?.proposals) ? reply.proposals : [];
      const cards: { card: Proposal; index: number }[] = [];
      let setupAnswer: number | null = null;
      let stopNow = false;
      raw.forEach((item, index) => {
        const card = readProposal(item);
        if (!card) return;
        const setup = this.state.setup;
        if (
          card.kind === "set_stops" &&
          setupAsking(setup) &&
          card.waitAfterWin === undefined &&
          card.waitAfterLoss === undefined
        ) {
          const asked = setup?.step === "goal" ? card.stopWin : card.stopLoss;
          const other = setup?.step === "goal" ? card.stopLoss : card.stopWin;
          if (asked !== undefined && asked > 0 && other === undefined) {
            setupAnswer = asked;
            return;
          }
        }
        if (card.kind === "stop_run") {
          stopNow = true;
          return;
        }
        cards.push({ card, index });
      });
      const shown = cards.slice(0, 4);
      this.say(replyText || (shown.length > 0 ? "아래 카드를 누르시면 바뀝니다." : "네."), {
        ...(logId !== undefined && { logId, logged: true }),
        ...(shown.length > 0 && {
          proposals: shown.map((c) => c.card),
          cardIndex: shown.map((c) => c.index),
          settled: [],
        }),
      });
      this.#set({ status: { ...this.state.status, usedToday: this.state.status.usedToday + 1 } });
      if (setupAnswer !== null) this.#answerSetup(setupAnswer, false);
      if (stopNow) await this.stopRun();
    } catch (error) {
      const code = codeOf(error);
      this.say(chatErrorText(code));
      if (code === "assistant_switched_off") {
        this.#set({
          status: { ...this.state.status, known: true, available: false, reason: "switched_off", errorCode: null },
        });
      }
    } finally {
      this.#set({ waiting: false });
    }
  }

  /** The situation sent with a typed line. */
  situation(): Record<string, unknown> {
    const { live, ai } = this.#host;
    const state = live.state;
    const running = state.run === "running";
    const strategy = state.strategy;
    const entryText = (entries: typeof strategy.entries) =>
      entries.map((e) => patternText(e.pattern.join(""), e.bet)).slice(0, 20);
    const runEntries = state.runStrategy ? entryText(state.runStrategy.entries) : null;
    const current = entryText(strategy.entries);
    const entries = ai.entries;
    const mine = entries.find((e) => e.profile.mine);
    const tops = topAis(entries).map((e) => ({
      name: e.profile.name,
      returnPct: e.stats.returnPct,
      winRatePct: e.stats.winRatePct,
      decisions: e.stats.decisions,
      followers: e.stats.followers,
      following: ai.isFollowing(e.profile.id),
    }));
    const yesterday = ai.state.yesterday;
    const journey = ai.state.journey;
    const setup = this.state.setup;
    return {
      running,
      mode: running ? state.runMode : null,
      tables: this.#visibleTables().length,
      profit: running ? (state.runMode === "real" ? this.#realProfit() : state.ledger.profit) : null,
      patterns: runEntries ?? current,
      ...(runEntries && runEntries.join() !== current.join() && { patternsNext: current }),
      followSettings: Object.values(ai.state.follows).map((f) => ({
        name: f.aiName,
        ratio: f.settings.ratio,
        cap: f.settings.perDecisionCap,
        maxStep: f.settings.maxStep,
        sizing: f.settings.sizing ?? "ratio",
        ...(f.settings.stepMode !== "ai" && { stepMode: f.settings.stepMode }),
      })),
      aiCopy: Object.keys(ai.state.follows).length > 0 && live.real.view.armed ? "active" : "off",
      ladder: strategy.ladder.slice(0, 12),
      myAiName: mine?.profile.name ?? null,
      following: Object.values(ai.state.follows).map((f) => f.aiName),
      aiNames: entries
        .filter((e) => !e.profile.mine)
        .slice(0, 40)
        .map((e) => e.profile.name),
      stops: {
        stopWin: strategy.stopWin,
        stopLoss: strategy.stopLoss,
        waitAfterWin: strategy.waitAfterWin,
        waitAfterLoss: strategy.waitAfterLoss,
      },
      excludedKeywords: state.keywords.slice(0, 20),
      tableNames: this.#visibleTables()
        .slice(0, 30)
        .map((t) => t.name),
      targets: state.targets.length > 0 ? state.targets.length : null,
      topAis: tops,
      ...(yesterday &&
        yesterday.profit > 0 && {
          yesterdayBest: {
            name: yesterday.name,
            profit: yesterday.profit,
            newFollowersToday: yesterday.newFollowersToday,
          },
        }),
      followingYesterday: ai.state.yesterdayFollowed
        .filter((f) => f.profit > 0)
        .slice(0, 3)
        .map((f) => ({ name: f.name, profit: f.profit, daysFollowing: f.days })),
      ...(journey?.step === "real" &&
        journey.virtualProfit > 0 && {
          virtualWeek: { profit: journey.virtualProfit, days: journey.virtualDays, plusDays: journey.virtualPlusDays },
        }),
      ...(setupAsking(setup) && { setup: { step: setup?.step, goal: setup?.goal, loss: setup?.loss } }),
    };
  }

  #realProfit(): number | null {
    const view = this.#host.live.real.view as unknown as { realProfit?: number };
    return typeof view.realProfit === "number" ? view.realProfit : null;
  }

  #visibleTables(): { id: string; name: string }[] {
    const { tables, hidden, keywords } = this.#host.live.state;
    const hiddenSet = new Set(hidden);
    return tables.filter((t) => tableShown(t.id, t.name, hiddenSet, keywords)).map((t) => ({ id: t.id, name: t.name }));
  }

  // Stop, quick buttons, toggles ----------------------------------------------------------------------------------------

  /** The operator's stop: drops real play, stops the run and ends the follows. */
  async stopRun(): Promise<void> {
    const live = this.#host.live;
    if (live.state.run !== "running") {
      this.say("지금은 멈춰 있습니다.");
      return;
    }
    this.say("멈춥니다.");
    await live.real.disarm("user").catch(() => undefined);
    await live.stop();
    await endFollowsOnUserStop((text) => live.log("system", text), "chat");
  }

  #runFacts() {
    const state = this.#host.live.state;
    const running = state.run === "running";
    return {
      running,
      mode: running ? state.runMode : null,
      profit: running ? (state.runMode === "real" ? this.#realProfit() : state.ledger.profit) : null,
    };
  }

  statusText(): string {
    const state = this.#host.live.state;
    const facts = this.#runFacts();
    return statusSentence({
      ...facts,
      tables: this.#visibleTables().length,
      hasPatterns: hasRules(state.runStrategy ?? state.strategy),
    });
  }

  patternText(): string {
    const state = this.#host.live.state;
    const text = (entries: typeof state.strategy.entries) => entries.map((e) => patternText(e.pattern.join(""), e.bet));
    return patternsSentence(
      text(state.strategy.entries),
      state.runStrategy && state.run === "running" ? text(state.runStrategy.entries) : null,
    );
  }

  async quick(label: "지금 어때?" | "멈춰" | "오늘 요약" | "서식 보기"): Promise<void> {
    this.#mine(label, "quick");
    if (label === "멈춰") {
      await this.stopRun();
      return;
    }
    if (label === "지금 어때?") this.say(this.statusText());
    else if (label === "서식 보기") this.say(this.patternText());
    else {
      const mine = this.#host.ai.entries.find((e) => e.profile.mine);
      this.say(mine ? `${this.statusText()} ${aiRecordSentence(mine)}` : this.statusText());
    }
  }

  setPickAlerts(on: boolean): void {
    writeText(CONVERSATION_KEYS.pickAlerts, on ? "on" : "off");
    this.#set({ pickAlerts: on });
    this.say(on ? "픽 알림을 켰습니다." : "픽 알림을 껐습니다. 소리도 나지 않습니다.");
  }

  setVoice(on: boolean): void {
    if (on && !(this.#host.hasKoreanVoice?.() ?? false)) {
      this.say("이 PC 에는 한국어 목소리가 없어 소리로 읽어 드릴 수 없습니다.");
      return;
    }
    writeText(CONVERSATION_KEYS.voice, on ? "on" : "off");
    this.#set({ voice: on });
    this.say(on ? "이제 소리로 읽어 드립니다." : "소리로 읽기를 껐습니다.");
  }

  // Cards -------------------------------------------------------------------------------------------------------------

  /** Answers one card of a line; "네" carries it out. */
  async answer(lineId: string, index: number, accepted: boolean): Promise<void> {
    const line = this.state.lines.find((l) => l.id === lineId);
    const card = line?.proposals?.[index];
    if (!line || !card || line.settled?.includes(index)) return;
    const serverIndex = line.cardIndex?.[index] ?? index;
    this.#patch(lineId, (l) => ({
      ...l,
      settled: [...(l.settled ?? []), index],
      ...(l.logId === undefined && { outcomes: [...(l.outcomes ?? []), { index: serverIndex, accepted }] }),
    }));
    if (line.logId !== undefined) void this.#outcome(line.logId, serverIndex, accepted);
    const setup = this.state.setup;
    const planCard = setup?.lineId === lineId;
    if (!accepted) {
      if (card.kind === "follow_ai" && line.id.startsWith("nudge:"))
        this.#patch(lineId, ({ proposals: _p, ...l }) => ({ ...l, settled: [] }));
      if (planCard) this.#settleSetupCard(index, false, true);
      return;
    }
    const key = `${lineId}#${index}`;
    this.#set({ running: [...this.state.running, key] });
    try {
      const done = await this.#carryOut(card);
      if (planCard) this.#settleSetupCard(index, done);
    } finally {
      this.#set({ running: this.state.running.filter((k) => k !== key) });
      if (planCard) this.#tickSetup();
    }
  }

  async answerAll(lineId: string): Promise<void> {
    const line = this.state.lines.find((l) => l.id === lineId);
    for (const [index] of (line?.proposals ?? []).entries()) {
      if (!this.state.lines.find((l) => l.id === lineId)?.settled?.includes(index))
        await this.answer(lineId, index, true);
    }
  }

  async #outcome(logId: number, index: number, accepted: boolean): Promise<void> {
    const client = this.#host.client();
    if (!client || !this.#offers("assistant.outcome")) return;
    await client.call("assistant.outcome", { body: { logId, index, accepted } }).catch(() => undefined);
  }

  #offers(method: string): boolean {
    const capabilities = this.#host.client()?.capabilities;
    return capabilities ? capabilities.has(method) : false;
  }

  /** Carries out an accepted card; answers whether it changed what it proposed. */
  async #carryOut(card: Proposal): Promise<boolean> {
    const { live, ai } = this.#host;
    const now = this.#now();
    switch (card.kind) {
      case "add_pattern":
      case "remove_pattern": {
        const name = patternText(card.sequence, card.bet);
        const patterns = seedPatterns(live.state.strategy, now);
        if (card.kind === "remove_pattern") {
          // A locked pattern is opened with its code before a card may change it.
          for (const locked of patternsHolding(patterns, card.sequence, card.bet).filter(
            (p) => p.password !== undefined,
          )) {
            if (!(await this.#host.askPatternCode(locked.name, locked.password ?? ""))) {
              this.say(`${name} 서식은 잠겨 있어 그대로 두었습니다.`);
              return false;
            }
          }
        }
        const result =
          card.kind === "add_pattern"
            ? addPattern(patterns, card.sequence, card.bet, now)
            : removePattern(patterns, card.sequence, card.bet);
        if (!result.changed) {
          this.say(card.kind === "add_pattern" ? `${name} 는 이미 켜져 있습니다.` : `${name} 서식이 없습니다.`);
          return false;
        }
        live.setStrategy(setPatterns(live.state.strategy, result.patterns));
        this.say(card.kind === "add_pattern" ? `서식을 추가했습니다 · ${name}` : `서식을 뺐습니다 · ${name}`);
        return true;
      }
      case "start_virtual":
        return await this.startVirtual();
      case "stop_run":
        await this.stopRun();
        return true;
      case "open_phone_link":
        this.#host.openSettingsTab("connect");
        this.say("설정 → 연결 탭을 열었습니다. «휴대폰 링크 만들기» 를 누르고 휴대폰 카메라로 QR 을 찍으세요.");
        return true;
      case "open_real_arm":
        if (!this.#host.hostCanOrder()) {
          this.say("실베팅은 Windows 앱에서 업체 창을 연결한 뒤에 켤 수 있습니다.");
          return false;
        }
        if (live.state.run === "running" && live.state.runMode === "real") {
          this.say("이미 실베팅이 돌고 있습니다.");
          return false;
        }
        this.#host.requestRealArm();
        this.say("실베팅 확인 창을 열었습니다. 창에서 직접 확인해 주세요.");
        return true;
      case "follow_ai":
      case "unfollow_ai":
        return await this.#followCard(card.kind, card.name);
      case "create_my_ai":
        if (ai.entries.some((e) => e.profile.mine)) {
          this.say("내 AI 는 하나만 만들 수 있습니다.");
          return false;
        }
        this.#host.openCreateDialog(card.name);
        return true;
      case "set_ladder":
        return await this.#setLadder(card.amounts);
      case "set_stops":
        return await this.#setStops(card);
      case "limit_tables": {
        const visible = this.#visibleTables();
        if (card.count > 0 && card.count < visible.length) {
          const chosen = visible.slice(0, card.count);
          live.setTargets(chosen.map((t) => t.id));
          const names = chosen
            .slice(0, 3)
            .map((t) => t.name)
            .join(", ");
          this.say(`테이블 ${chosen.length}개만 돌립니다 · ${names}${chosen.length > 3 ? " …" : ""}`);
        } else {
          live.setTargets([]);
          this.say("들어온 테이블 전부 돌립니다.");
        }
        return true;
      }
      case "exclude_tables":
      case "include_tables": {
        const { hidden, keywords } = live.state;
        const next =
          card.kind === "exclude_tables" ? addKeyword(keywords, card.keyword) : removeKeyword(keywords, card.keyword);
        if (!next) {
          this.say(
            card.kind === "exclude_tables"
              ? `«${card.keyword}» 든 테이블은 이미 빠져 있습니다.`
              : `«${card.keyword}» 로 뺀 테이블이 없습니다.`,
          );
          return false;
        }
        live.setTableFilters(hidden, next);
        this.say(
          card.kind === "exclude_tables"
            ? `«${card.keyword}» 든 테이블을 뺐습니다.`
            : `«${card.keyword}» 든 테이블을 다시 넣었습니다.`,
        );
        return true;
      }
    }
  }

  async #followCard(kind: "follow_ai" | "unfollow_ai", name: string): Promise<boolean> {
    const ai = this.#host.ai;
    const entry = ai.entries.find((e) => e.profile.name === name);
    if (!entry) {
      this.say("그 이름의 AI 를 찾지 못했습니다.");
      return false;
    }
    const aiId = entry.profile.id;
    if (kind === "follow_ai" && ai.isFollowing(aiId)) {
      this.say("이미 따라가고 있습니다.");
      return false;
    }
    if (kind === "unfollow_ai" && !ai.isFollowing(aiId)) {
      this.say("따라가고 있지 않습니다.");
      return false;
    }
    const before = Object.values(ai.state.follows).filter((f) => f.aiId !== aiId);
    const done = await this.#host.openFollowDialog(aiId);
    if (kind === "unfollow_ai") {
      this.say(done ? `${name} 따라가기를 멈췄습니다.` : `${name} 따라가기는 그대로입니다.`);
      return done;
    }
    if (!done) {
      this.say(`${name} 따라가기는 시작하지 않았습니다.`);
      return false;
    }
    // Only the follows that really ended are named: those of the other vendor, or partners, go on.
    const stopped = before.filter((f) => !ai.isFollowing(f.aiId)).map((f) => f.aiName);
    this.say(
      `${name} 따라가기를 시작했습니다.${stopped.length > 0 ? ` ${stopped.join(" · ")} 따라가기는 멈췄습니다.` : ""}`,
    );
    return true;
  }

  async #setLadder(amounts: number[]): Promise<boolean> {
    const live = this.#host.live;
    const current = live.state.strategy.ladder;
    const text = ladderShort(amounts);
    if (ladderRaises(current, amounts)) {
      const yes = await this.#host.confirm({
        icon: "💰",
        title: "금액이 올라갑니다",
        color: "#f39c12",
        amount: `최고 ${formatAmount(Math.max(0, ...current))} → ${formatAmount(Math.max(...amounts))}원`,
        msg: `새 금액표: ${text}\n이대로 바꿀까요?`,
        confirmLabel: "바꾸기",
        cancelLabel: "그대로 두기",
      });
      if (!yes) {
        this.say("금액표는 그대로 두었습니다.");
        return false;
      }
    }
    const strategy = live.state.strategy;
    live.setStrategy(setPresets(strategy, applyLadder(strategy.stepPresets, amounts, this.#now())));
    this.say(`금액표를 바꿨습니다 · ${text}`);
    return true;
  }

  async #setStops(card: Extract<Proposal, { kind: "set_stops" }>): Promise<boolean> {
    const live = this.#host.live;
    const current = live.state.strategy.stopLoss;
    if (loosensLoss(current, card)) {
      const yes = await this.#host.confirm({
        icon: "⚠️",
        title: "손실 멈춤이 느슨해집니다",
        color: "#f39c12",
        msg: `지금은 ${formatAmount(current)}원 잃으면 멈춥니다.\n${stopsText({ stopLoss: card.stopLoss })} 로 바꿀까요?`,
        confirmLabel: "바꾸기",
        cancelLabel: "그대로 두기",
      });
      if (!yes) {
        this.say("멈춤 조건은 그대로 두었습니다.");
        return false;
      }
    }
    const { kind: _kind, ...stops } = card;
    live.setStrategy(stops);
    this.say(`멈춤 조건을 바꿨습니다 · ${stopsText(stops)}`);
    return true;
  }

  /** A virtual start from a card, with the start checks first; only one runs at a time. */
  async startVirtual(): Promise<boolean> {
    const live = this.#host.live;
    const state = live.state;
    if (this.#starting) return false;
    if (state.run === "running") return this.#refuse("이미 돌고 있습니다.");
    if (state.stopConfirm && state.stopConfirm.phase !== "confirmed") {
      return this.#refuse("멈춘 것을 확인하는 중입니다. 잠시 뒤 다시 눌러 주세요.");
    }
    if (state.tables.length === 0) {
      return this.#refuse(
        this.#host.bridgeAvailable() && state.vendorState !== "open"
          ? "업체 창이 아직 안 열렸습니다. 먼저 업체 창을 열어 주세요."
          : "테이블이 아직 안 들어왔습니다. 업체 창에서 바카라 멀티플레이를 열어 주세요.",
      );
    }
    const visible = this.#visibleTables();
    const targets = state.targets.filter((id) => visible.some((t) => t.id === id));
    if (visible.length === 0 || (state.targets.length > 0 && targets.length === 0)) {
      return this.#refuse("베팅할 테이블이 없습니다. 테이블 설정에서 뺀 테이블을 확인해 주세요.");
    }
    if (usesPatterns(state.strategy) && !hasRules(state.strategy) && this.#host.ai.followCount === 0) {
      return this.#refuse("서식이 없어 시작해도 고를 것이 없습니다.");
    }
    this.#starting = true;
    try {
      const balance = this.#host.startBalance();
      const result = await live.startVirtual(balance > 0 ? { startBalance: balance } : {});
      if (result.ok) return true;
      const reason = result.reason;
      const known = START_REFUSALS.find(([test]) => test(reason));
      return this.#refuse(known?.[1] ?? (reason || "가상베팅을 시작하지 못했습니다. 아래 시작 버튼을 눌러 주세요."));
    } finally {
      this.#starting = false;
    }
  }

  #refuse(text: string): false {
    this.say(text);
    return false;
  }

  // Setup ---------------------------------------------------------------------------------------------------------------

  #writeSetup(setup: SetupState | null): void {
    this.#set({ setup });
    writeJson(userKey(CONVERSATION_KEYS.setup, this.state.userId), setup);
  }

  #greet(): void {
    if (this.state.lines.length > 0 || setupActive(this.state.setup)) return;
    const mine = this.#host.ai.entries.find((e) => e.profile.mine);
    this.say(mine ? GREETING_OWN(mine.profile.name) : GREETING_NONE);
  }

  /** Starts, closes or re-asks the setup as the operator's patterns, follows and run allow. */
  #tickSetup(): void {
    const live = this.#host.live;
    const state = live.state;
    const ruled = hasRules(state.strategy);
    const following = Object.keys(this.#host.ai.state.follows).length > 0;
    const running = state.run === "running";
    const today = koreanDay(this.#now());
    let setup = this.state.setup;
    if (setupAsking(setup) && (ruled || following)) {
      this.#writeSetup({ ...(setup as SetupState), step: "done", day: today });
      return;
    }
    if (setup?.step === "start" && (running || !ruled)) {
      this.#writeSetup({ ...setup, step: "done", day: today });
      return;
    }
    if (setup && setupActive(setup) && setup.lineId) {
      const line = this.state.lines.find((l) => l.id === setup?.lineId);
      // Lines read back from storage lose their cards and choices; the setup keeps them, so its line is
      // answerable again.
      if (line && !line.proposals && !line.choices) {
        const extra = setupExtras(setup);
        this.#patch(line.id, (l) => ({ ...l, ...extra }));
      } else if (!line && !running) {
        this.#askSetup(setup);
        return;
      }
    }
    if (setup?.step === "plan") {
      const answered = setup.settled.length >= setup.cards.length;
      if (answered && this.state.running.length === 0) this.#afterPlan(setup);
      return;
    }
    if (running) return;
    if (!setupActive(setup)) {
      const fresh = setup === null || setup.day !== today;
      if (!ruled && !following && usesPatterns(state.strategy) && fresh) {
        const lead =
          this.state.lines.length <= 1
            ? "처음 설정을 도와 드리겠습니다. 두 가지만 여쭙겠습니다. "
            : "서식이 아직 없어 두 가지만 여쭙겠습니다. ";
        setup = {
          step: "goal",
          goal: null,
          loss: null,
          lineId: null,
          cards: [],
          settled: [],
          accepted: [],
          day: today,
          text: `${lead}하루에 얼마 벌면 만족하시겠어요?`,
        };
        this.#askSetup(setup);
      }
    }
  }

  #askSetup(setup: SetupState): void {
    const id = `setup:${setup.step}:${this.#lineId()}`;
    this.say(setup.text, { id, ...setupExtras(setup) });
    this.#writeSetup({ ...setup, lineId: id });
  }

  /** A setup choice pressed under its question. */
  choose(amount: number | "later"): void {
    if (amount === "later") {
      this.#mine("나중에");
      this.#declineSetup(true);
      return;
    }
    this.#mine(writeAmount(amount));
    this.#answerSetup(amount, true);
  }

  #answerSetup(amount: number, _chosen: boolean): void {
    const setup = this.state.setup;
    if (!setup || !setupAsking(setup)) return;
    const refusal = setupAmountRefusal(amount);
    if (refusal) {
      this.say(refusal);
      return;
    }
    const today = koreanDay(this.#now());
    if (setup.step === "goal") {
      this.#askSetup({
        ...setup,
        step: "loss",
        goal: amount,
        day: today,
        text: "하루에 얼마까지 잃어도 괜찮으세요? 그만큼 잃으면 멈추게 해 드립니다.",
      });
      return;
    }
    const top = topAis(this.#host.ai.entries)[0] ?? null;
    const favourites = top ? favouritePatterns(top.decisions.map((d) => d.matched)) : [];
    const patterns =
      favourites.length > 0
        ? favourites
        : [
            { sequence: "BB", bet: "B" as const },
            { sequence: "PP", bet: "P" as const },
          ];
    const cards: Proposal[] = [
      ...patterns.map((p) => ({ kind: "add_pattern" as const, sequence: p.sequence, bet: p.bet })),
      { kind: "set_ladder", amounts: ladderForLoss(amount) },
      { kind: "set_stops", stopWin: setup.goal ?? 0, stopLoss: amount },
    ];
    this.#askSetup({
      ...setup,
      step: "plan",
      loss: amount,
      day: today,
      cards,
      settled: [],
      accepted: [],
      text: planLine(favourites.length > 0 && top ? top.profile.name : null),
    });
  }

  #declineSetup(_chosen: boolean): void {
    const setup = this.state.setup;
    if (!setup) return;
    this.say("알겠습니다. 설정 탭에서 언제든 정할 수 있습니다.");
    this.#writeSetup({ ...setup, step: "declined", day: koreanDay(this.#now()) });
  }

  /** `done`: the card was declined (false from "아니요") or carried out (true); a failed start keeps asking. */
  #settleSetupCard(index: number, done: boolean, declined = false): void {
    const setup = this.state.setup;
    if (!setup) return;
    if (setup.step === "start") {
      if (done || declined) {
        this.#writeSetup({ ...setup, step: "done", settled: [index] });
      } else if (setup.lineId) {
        this.#patch(setup.lineId, (l) => ({ ...l, settled: (l.settled ?? []).filter((i) => i !== index) }));
      }
      return;
    }
    const accepted = done;
    this.#writeSetup({
      ...setup,
      settled: [...new Set([...setup.settled, index])],
      accepted: accepted ? [...new Set([...setup.accepted, index])] : setup.accepted,
    });
    this.#tickSetup();
  }

  #afterPlan(setup: SetupState): void {
    const live = this.#host.live;
    const ruled = hasRules(live.state.strategy);
    const today = koreanDay(this.#now());
    if (ruled && live.state.run !== "running") {
      const cards: Proposal[] = [{ kind: "start_virtual" }];
      this.#askSetup({
        ...setup,
        step: "start",
        cards,
        settled: [],
        accepted: [],
        day: today,
        text: "다 됐습니다. 가상으로 먼저 돌려 볼까요? 돈은 나가지 않습니다.",
      });
      return;
    }
    if (!ruled) {
      this.say(
        setup.accepted.length > 0
          ? "서식이 없으면 시작해도 고르지 않습니다. 설정 탭에서 서식을 골라 주세요."
          : "알겠습니다. 설정 탭에서 언제든 정할 수 있습니다.",
      );
    }
    this.#writeSetup({ ...setup, step: "done", day: today });
  }

  // The AI's own lines: picks, suggestions, run changes -------------------------------------------------------------------

  #watchRun(): void {
    const facts = this.#runFacts();
    const last = this.#lastRun;
    this.#lastRun = facts;
    if (!last) return;
    if (!last.running && facts.running && facts.mode) this.say(startedSentence(facts.mode));
    if (last.running && !facts.running) {
      this.say(stoppedSentence(last.profit));
      if (last.mode === "virtual") void this.#suggestPhone();
    }
    if (last.running !== facts.running) this.#tickSetup();
  }

  #watchLeague(): void {
    this.#tickSetup();
    this.#notePicks();
    this.#suggestFollow();
  }

  /** New picks of followed AIs and of the operator's own AI join one line per AI and minute. */
  #notePicks(): void {
    const ai = this.#host.ai;
    const real = this.#host.live.real.view.armed && this.#host.live.state.runMode === "real";
    const picks: Pick[] = [];
    for (const entry of ai.state.entries) {
      const mine = entry.profile.mine === true;
      if (!mine && !ai.isFollowing(entry.profile.id)) continue;
      for (const d of entry.decisions) {
        const at = Date.parse(d.at);
        if (!Number.isFinite(at) || at < this.#openedAt - 60_000 || d.side === undefined) continue;
        picks.push({
          aiId: entry.profile.id,
          aiName: mine ? `${entry.profile.name}(내 AI)` : entry.profile.name,
          tableId: String(d.tableId ?? ""),
          tableName: typeof d.tableName === "string" ? d.tableName : undefined,
          roundId: String(d.roundId ?? d.id),
          side: d.side === "P" || d.side === "T" ? d.side : "B",
          step: d.step,
          amount: d.amount,
          at,
          mine,
        });
      }
    }
    if (!this.state.pickAlerts) {
      for (const pick of picks) this.#seenPicks.add(pickKey(pick));
      return;
    }
    for (const pick of picks.sort((a, b) => a.at - b.at)) {
      const key = pickKey(pick);
      if (this.#seenPicks.has(key)) continue;
      this.#seenPicks.add(key);
      const id = pickLineId(pick);
      const line = this.state.lines.find((l) => l.id === id);
      if (line) {
        const keys = [...(line.pickIds ?? []), key].slice(-PICK_KEYS_KEPT);
        const first = line.text.replace(/ 외 \d+건$/, "");
        this.#patch(id, (l) => ({ ...l, pickIds: keys, text: `${first} 외 ${keys.length - 1}건` }));
      } else {
        this.#add({
          id,
          author: "ai",
          text: pickText(pick),
          pick: { aiName: pick.aiName, mine: pick.mine, real: !pick.mine && real },
          pickIds: [key],
          at: pick.at,
        });
      }
    }
  }

  /** After a virtual run, once ever: linking a phone, when the phone link is not active. */
  async #suggestPhone(): Promise<void> {
    if (readText(CONVERSATION_KEYS.phone)) return;
    const check = this.#host.phoneLinked?.() ?? null;
    if (!check) return;
    let active: boolean;
    try {
      active = await check;
    } catch {
      return;
    }
    if (active || readText(CONVERSATION_KEYS.phone)) return;
    writeText(CONVERSATION_KEYS.phone, String(this.#now()));
    this.say(PHONE_SUGGESTION, {
      id: "phone-suggest",
      proposals: [{ kind: "open_phone_link" }],
      cardIndex: [0],
      settled: [],
    });
  }

  #suggestFollow(): void {
    const ai = this.#host.ai;
    if (this.#host.live.state.run === "running" || ai.state.journey?.step === "real") return;
    const tops = topAis(ai.entries);
    const top = tops[0];
    if (!top || tops.some((e) => ai.isFollowing(e.profile.id))) return;
    const id = `nudge:${top.profile.name}`;
    if (this.state.lines.some((l) => l.id === id)) return;
    this.say(topSuggestion(top, ai.state.yesterday), {
      id,
      proposals: [{ kind: "follow_ai", name: top.profile.name }],
      cardIndex: [0],
      settled: [],
    });
  }

  // The daily brief -----------------------------------------------------------------------------------------------------

  #scheduleBrief(delayMs: number): void {
    if (this.#briefTimer) clearTimeout(this.#briefTimer);
    this.#briefTimer = setTimeout(() => void this.#tryBrief(), delayMs);
  }

  #busy(): boolean {
    const s = this.state;
    return this.#host.live.state.run === "running" || s.waiting || s.draft.trim() !== "" || setupActive(s.setup);
  }

  async #tryBrief(): Promise<void> {
    const userId = this.state.userId;
    const today = koreanDay(this.#now());
    if (readText(userKey(CONVERSATION_KEYS.daily, userId)) === today) return;
    const ready = this.#host.ai.state.available || this.#now() - this.#openedAt >= BRIEF_GRACE_MS;
    if (!ready) {
      this.#scheduleBrief(BRIEF_GRACE_MS);
      return;
    }
    const quietFor = this.#now() - this.#lastTypedAt;
    if (quietFor < QUIET_MS) {
      this.#scheduleBrief(QUIET_MS - quietFor + 100);
      return;
    }
    if (this.#busy()) {
      this.#scheduleBrief(30_000);
      return;
    }
    const facts = await this.#briefFacts(userId, koreanYesterday(this.#now()));
    if (facts === null || userId !== this.state.userId || this.#busy()) return;
    writeText(userKey(CONVERSATION_KEYS.daily, userId), today);
    const brief = this.#briefText(facts);
    if (brief)
      this.say(brief.text, {
        id: `daily:${today}`,
        ...(brief.card && { proposals: [brief.card], cardIndex: [0], settled: [] }),
      });
  }

  async #briefFacts(userId: string, day: string): Promise<BriefFacts | null> {
    const cacheKey = `${userId}|${day}`;
    if (this.#briefCache.has(cacheKey)) return this.#briefCache.get(cacheKey) ?? null;
    const client = this.#host.client();
    if (!client) return null;
    const facts: BriefFacts = {
      virtualRuns: 0,
      virtualProfit: 0,
      realRuns: 0,
      realProfit: 0,
      ran: false,
      byPattern: [],
    };
    try {
      let read = 0;
      for (let page = 1; page <= 3; page += 1) {
        const reply = (await client.call("live.list", { page, pageSize: 30 })) as {
          items?: unknown[];
          total?: number;
        } | null;
        const items = (reply?.items ?? []) as Record<string, unknown>[];
        read += items.length;
        for (const run of items) {
          const started = Date.parse(String(run.startedAt ?? ""));
          if (!Number.isFinite(started)) continue;
          facts.ran ||= true;
          if (koreanDay(started) !== day) continue;
          const real = run.real as { profit?: number } | undefined;
          const ledger = run.ledger as { profit?: number } | undefined;
          if (real) {
            facts.realRuns += 1;
            facts.realProfit += Number(real.profit) || 0;
          } else {
            facts.virtualRuns += 1;
            facts.virtualProfit += Number(ledger?.profit) || 0;
          }
        }
        const last = items.at(-1);
        const lastDay = last ? koreanDay(Date.parse(String(last.startedAt ?? ""))) : "";
        if (items.length < 30 || read >= Number(reply?.total ?? 0) || lastDay < day) break;
      }
      // The server's record of the day's real result, when it is about that day, counts every real run of it.
      const record = this.#host.live.real.view.today;
      if (facts.realRuns > 0 && record && recordDay(record) === day) facts.realProfit = record.result;
      if (facts.virtualRuns + facts.realRuns > 0 && this.#offers("live.realReport")) {
        try {
          const report = (await client.call("live.realReport", {
            days: 1,
            kind: facts.realRuns > 0 ? "real" : "virtual",
            skipToday: true,
          })) as { byPattern?: unknown } | null;
          facts.byPattern = Array.isArray(report?.byPattern) ? (report.byPattern as BriefFacts["byPattern"]) : [];
        } catch {
          // The worst-pattern sentence is left out.
        }
      }
    } catch {
      return null;
    }
    this.#briefCache.set(cacheKey, facts);
    return facts;
  }

  #briefText(facts: BriefFacts): { text: string; card?: Proposal } | null {
    const ai = this.#host.ai;
    const strategy = this.#host.live.state.strategy;
    const ruled = hasRules(strategy);
    const journey = ai.state.journey;
    if (!facts.ran) {
      return journey?.step === "virtual" && ruled
        ? {
            text: "서식은 준비되어 있습니다. 가상으로 먼저 한 번 돌려 볼까요? 돈은 나가지 않습니다.",
            card: { kind: "start_virtual" },
          }
        : null;
    }
    const runs = facts.virtualRuns + facts.realRuns;
    const parts = [
      facts.virtualRuns > 0 && `가상 ${facts.virtualRuns}번 ${formatSigned(facts.virtualProfit)}원`,
      facts.realRuns > 0 && `실베팅 ${facts.realRuns}번 ${formatSigned(facts.realProfit)}원`,
    ].filter(Boolean);
    const top = topAis(ai.entries)[0] ?? null;
    const best =
      ai.state.yesterday && ai.state.yesterday.profit > 0 && !ai.isFollowing(ai.state.yesterday.aiId)
        ? ai.state.yesterday
        : null;
    if (runs === 0 && !top && !best) return null;
    let text = parts.length > 0 ? `어제는 ${parts.join(", ")}이었습니다.` : "어제는 돌리지 않으셨습니다.";
    const followed = ai.state.yesterdayFollowed.filter((f) => f.profit > 0).slice(0, 2);
    if (followed.length > 0) {
      text += ` ${followed.map((f) => `따라가는 ${f.name}: 어제 가상 ${formatSigned(f.profit)}(${f.days}일째)`).join(", ")}.`;
    }
    if (best) text += yesterdayPart(top, best);
    else if (top) text += ` 리그 1위는 ${top.profile.name}(최근 가상 수익률 ${signedPct(top.stats.returnPct)})입니다.`;
    const total = facts.virtualProfit + facts.realProfit;
    if (runs > 0 && total < 0 && strategy.stopLoss === 0) {
      const loss = Math.min(1_000_000, Math.max(10_000, Math.ceil(-total / 10_000) * 10_000));
      return {
        text: `${text} 오늘은 ${formatAmount(loss)}원 잃으면 멈추게 해 둘까요?`,
        card: { kind: "set_stops", stopLoss: loss },
      };
    }
    const worst = runs > 0 ? this.#worstPattern(facts.byPattern) : null;
    if (worst) {
      return {
        text: `${text} 어제 ${worst.label} 서식은 ${worst.bets}판 ${formatSigned(worst.profit)}원이었습니다. 이 서식을 끌까요?`,
        card: { kind: "remove_pattern", sequence: worst.sequence, bet: worst.bet },
      };
    }
    if (journey?.step === "real" && journey.virtualProfit > 0 && facts.realRuns === 0 && total >= 0) {
      return {
        text: `${text} 가상으로 최근 7일 ${formatSigned(journey.virtualProfit)}원입니다(돌린 ${journey.virtualDays}일 중 ${journey.virtualPlusDays}일 플러스). 같은 설정으로 실베팅을 켜 볼까요? 확인 창에서 직접 켭니다.`,
        card: { kind: "open_real_arm" },
      };
    }
    if (facts.virtualRuns > 0 && facts.virtualProfit > 0 && facts.realRuns === 0 && ruled) {
      return { text: `${text} 오늘도 가상으로 돌려 볼까요?`, card: { kind: "start_virtual" } };
    }
    if (best)
      return {
        text: `${text} 따라가 볼까요? 실베팅을 켜지 않으면 가상으로만 따라갑니다.`,
        card: { kind: "follow_ai", name: best.name },
      };
    return { text };
  }

  #worstPattern(
    lines: BriefFacts["byPattern"],
  ): { label: string; bets: number; profit: number; sequence: string; bet: "P" | "B" } | null {
    const active = this.#host.live.state.strategy.entries.map((e) => `${e.pattern.join("")}>${e.bet}`);
    let worst: { label: string; bets: number; profit: number; sequence: string; bet: "P" | "B" } | null = null;
    for (const line of lines) {
      const match = /^([PBT]{1,12})>([PB])$/.exec(String(line.key ?? ""));
      if (!match || !(line.profit < 0) || !(line.bets >= 5) || !active.includes(line.key)) continue;
      if (!worst || line.profit < worst.profit) {
        worst = {
          label: String(line.label ?? line.key),
          bets: line.bets,
          profit: line.profit,
          sequence: match[1] ?? "",
          bet: match[2] === "P" ? "P" : "B",
        };
      }
    }
    return worst;
  }

  // Logging -------------------------------------------------------------------------------------------------------------

  #scheduleLog(): void {
    if (this.#logging || this.#logBlocked || this.#logTimer) return;
    const delay = Math.max(LOG_GAP_MS, this.#logRetryAt - this.#now());
    this.#logTimer = setTimeout(() => {
      this.#logTimer = null;
      void this.#sendLog();
    }, delay);
  }

  async #sendLog(): Promise<void> {
    const client = this.#host.client();
    if (!client || this.#logging || this.#logBlocked) return;
    const userId = this.state.userId;
    const batch = this.state.lines
      .filter((l) => !l.pick && !l.logged && l.logId === undefined && l.text)
      .slice(0, LOG_BATCH);
    if (batch.length === 0) return;
    this.#logging = true;
    try {
      const reply = (await client.call("assistant.log", {
        body: {
          lines: batch.map((l) => ({
            id: l.id,
            author: l.author,
            source: messageKind(l),
            text: l.text,
            at: new Date(l.at).toISOString(),
            proposals: l.proposals ?? [],
          })),
        },
      })) as { ids?: { id: string; logId: number }[] } | null;
      if (userId !== this.state.userId) return;
      const ids = new Map((reply?.ids ?? []).map((item) => [item.id, item.logId]));
      const sent = new Set(batch.map((l) => l.id));
      const kept: { logId: number; index: number; accepted: boolean }[] = [];
      this.#write(
        this.state.lines.map((l) => {
          if (!sent.has(l.id)) return l;
          const logId = l.proposals ? ids.get(l.id) : undefined;
          if (logId !== undefined) for (const o of l.outcomes ?? []) kept.push({ logId, ...o });
          return { ...l, logged: true, ...(logId !== undefined && { logId, outcomes: [] }) };
        }),
      );
      for (const o of kept) void this.#outcome(o.logId, o.index, o.accepted);
    } catch (error) {
      const code = codeOf(error);
      if (code === "host_update_required" || code === "ai_api_unavailable") this.#logBlocked = true;
      else this.#logRetryAt = this.#now() + LOG_RETRY_MS;
    } finally {
      this.#logging = false;
    }
    this.#scheduleLog();
  }
}

interface BriefFacts {
  virtualRuns: number;
  virtualProfit: number;
  realRuns: number;
  realProfit: number;
  ran: boolean;
  byPattern: { key: string; label?: string; bets: number; profit: number }[];
}

/** A line's kind for the log: its id's kind, else its source, else who wrote it. */
export function messageKind(line: Pick_<Line, "id" | "source" | "author">): string {
  for (const kind of ["daily", "nudge", "setup"]) if (line.id.startsWith(`${kind}:`)) return kind;
  return line.source ?? (line.author === "me" ? "typed" : "app");
}
type Pick_<T, K extends keyof T> = { [P in K]: T[P] };

export const GOALS = GOAL_CHOICES;
export const LOSSES = LOSS_CHOICES;
export type { LeagueEntry };
export { proposalLabel, writeAmount };
