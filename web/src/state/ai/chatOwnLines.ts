// The lines the AI adds by itself as the run and the league change: the run's start and stop, the picks of the
// followed AIs and of the operator's own, the suggestion to follow the league's best, and to link a phone.
import {
  PHONE_SUGGESTION,
  type Pick,
  pickKey,
  pickLineId,
  pickText,
  startedSentence,
  stoppedSentence,
  topAis,
  topSuggestion,
} from "../../domain/ai";
import { readText, writeText } from "../storage";
import { type ChatHistory, CONVERSATION_KEYS } from "./chatHistory";
import { type ConversationHost, hostNow } from "./chatHost";
import type { Line } from "./chatLines";
import type { ChatSetup } from "./chatSetup";
import type { ChatSituation, RunFacts } from "./chatSituation";

const PICK_KEYS_KEPT = 60;

export class ChatOwnLines {
  readonly #host: ConversationHost;
  readonly #history: ChatHistory;
  readonly #situation: ChatSituation;
  readonly #setup: ChatSetup;
  #openedAt = 0;
  #seenPicks = new Set<string>();
  #lastRun: RunFacts | null = null;

  constructor(host: ConversationHost, history: ChatHistory, situation: ChatSituation, setup: ChatSetup) {
    this.#host = host;
    this.#history = history;
    this.#situation = situation;
    this.#setup = setup;
  }

  /** The tab opened: picks older than a minute before now are not told. */
  open(openedAt: number): void {
    this.#openedAt = openedAt;
  }

  /** The picks already told in these lines are not told again. */
  reset(lines: readonly Line[]): void {
    this.#seenPicks = new Set();
    for (const line of lines) for (const key of line.pickIds ?? []) this.#seenPicks.add(key);
  }

  /** Takes the run as it is now, so that only later changes are told. */
  noteRun(): void {
    this.#lastRun = this.#situation.runFacts();
  }

  watchRun(): void {
    const facts = this.#situation.runFacts();
    const last = this.#lastRun;
    this.#lastRun = facts;
    if (!last) return;
    if (!last.running && facts.running && facts.mode) this.#history.say(startedSentence(facts.mode));
    if (last.running && !facts.running) {
      this.#history.say(stoppedSentence(last.profit));
      if (last.mode === "virtual") void this.#suggestPhone();
    }
    if (last.running !== facts.running) this.#setup.tick();
  }

  watchLeague(): void {
    this.#setup.tick();
    this.#notePicks();
    this.#suggestFollow();
  }

  /** New picks of followed AIs and of the operator's own AI join one line per AI and minute. */
  #notePicks(): void {
    const ai = this.#host.ai;
    const history = this.#history;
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
    if (!history.state.pickAlerts) {
      for (const pick of picks) this.#seenPicks.add(pickKey(pick));
      return;
    }
    for (const pick of picks.sort((a, b) => a.at - b.at)) {
      const key = pickKey(pick);
      if (this.#seenPicks.has(key)) continue;
      this.#seenPicks.add(key);
      const id = pickLineId(pick);
      const line = history.state.lines.find((l) => l.id === id);
      if (line) {
        const keys = [...(line.pickIds ?? []), key].slice(-PICK_KEYS_KEPT);
        const first = line.text.replace(/ 외 \d+건$/, "");
        history.patch(id, (l) => ({ ...l, pickIds: keys, text: `${first} 외 ${keys.length - 1}건` }));
      } else {
        history.add({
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
    writeText(CONVERSATION_KEYS.phone, String(hostNow(this.#host)));
    this.#history.say(PHONE_SUGGESTION, {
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
    if (this.#history.state.lines.some((l) => l.id === id)) return;
    this.#history.say(topSuggestion(top, ai.state.yesterday), {
      id,
      proposals: [{ kind: "follow_ai", name: top.profile.name }],
      cardIndex: [0],
      settled: [],
    });
  }
}
