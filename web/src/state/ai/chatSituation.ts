// What the conversation reads of the live engine and the league: the situation sent with a typed line, the run's
// facts, the shown tables, and the status and pattern sentences of the quick buttons.
import { patternsSentence, patternText, statusSentence, topAis } from "../../domain/ai";
import { hasRules } from "../../domain/strategy";
import { tableShown } from "../live/scope";
import type { ChatHistory } from "./chatHistory";
import type { ConversationHost } from "./chatHost";
import { setupAsking } from "./chatLines";

export interface RunFacts {
  running: boolean;
  mode: "real" | "virtual" | null;
  profit: number | null;
}

export class ChatSituation {
  readonly #host: ConversationHost;
  readonly #history: ChatHistory;

  constructor(host: ConversationHost, history: ChatHistory) {
    this.#host = host;
    this.#history = history;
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
    const setup = this.#history.state.setup;
    return {
      running,
      mode: running ? state.runMode : null,
      tables: this.visibleTables().length,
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
      tableNames: this.visibleTables()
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

  visibleTables(): { id: string; name: string }[] {
    const { tables, hidden, keywords } = this.#host.live.state;
    const hiddenSet = new Set(hidden);
    return tables.filter((t) => tableShown(t.id, t.name, hiddenSet, keywords)).map((t) => ({ id: t.id, name: t.name }));
  }

  runFacts(): RunFacts {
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
    const facts = this.runFacts();
    return statusSentence({
      ...facts,
      tables: this.visibleTables().length,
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
}
