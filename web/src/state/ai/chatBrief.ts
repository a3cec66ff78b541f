// The daily brief: once a day, when the operator is quiet, yesterday's runs, the followed AIs and the league in
// one line, with the one card that fits best.
import { koreanDay, koreanYesterday, type Proposal, signedPct, topAis, yesterdayPart } from "../../domain/ai";
import { formatAmount, formatSigned } from "../../domain/format";
import { recordDay } from "../../domain/real";
import { hasRules } from "../../domain/strategy";
import { readText, writeText } from "../storage";
import { type ChatHistory, CONVERSATION_KEYS, userKey } from "./chatHistory";
import { type ConversationHost, hostNow } from "./chatHost";
import { setupActive } from "./chatLines";
import { listRuns, offers, yesterdayByPattern } from "./chatTransport";

const QUIET_MS = 180_000;
const BRIEF_GRACE_MS = 6_000;
const RUN_PAGE = 30;

interface BriefFacts {
  virtualRuns: number;
  virtualProfit: number;
  realRuns: number;
  realProfit: number;
  ran: boolean;
  byPattern: { key: string; label?: string; bets: number; profit: number }[];
}

export class ChatBrief {
  readonly #host: ConversationHost;
  readonly #history: ChatHistory;
  #openedAt = 0;
  #cache = new Map<string, BriefFacts | null>();
  #timer: ReturnType<typeof setTimeout> | null = null;

  constructor(host: ConversationHost, history: ChatHistory) {
    this.#host = host;
    this.#history = history;
  }

  /** The tab opened: the brief is tried at once. */
  open(openedAt: number): void {
    this.#openedAt = openedAt;
    this.#schedule(0);
  }

  close(): void {
    if (this.#timer) clearTimeout(this.#timer);
  }

  #now(): number {
    return hostNow(this.#host);
  }

  #schedule(delayMs: number): void {
    if (this.#timer) clearTimeout(this.#timer);
    this.#timer = setTimeout(() => void this.#try(), delayMs);
  }

  #busy(): boolean {
    const s = this.#history.state;
    return this.#host.live.state.run === "running" || s.waiting || s.draft.trim() !== "" || setupActive(s.setup);
  }

  async #try(): Promise<void> {
    const history = this.#history;
    const userId = history.state.userId;
    const today = koreanDay(this.#now());
    if (readText(userKey(CONVERSATION_KEYS.daily, userId)) === today) return;
    const ready = this.#host.ai.state.available || this.#now() - this.#openedAt >= BRIEF_GRACE_MS;
    if (!ready) {
      this.#schedule(BRIEF_GRACE_MS);
      return;
    }
    const quietFor = this.#now() - history.lastTypedAt;
    if (quietFor < QUIET_MS) {
      this.#schedule(QUIET_MS - quietFor + 100);
      return;
    }
    if (this.#busy()) {
      this.#schedule(30_000);
      return;
    }
    const facts = await this.#facts(userId, koreanYesterday(this.#now()));
    if (facts === null || userId !== history.state.userId || this.#busy()) return;
    writeText(userKey(CONVERSATION_KEYS.daily, userId), today);
    const brief = this.#text(facts);
    if (brief)
      history.say(brief.text, {
        id: `daily:${today}`,
        ...(brief.card && { proposals: [brief.card], cardIndex: [0], settled: [] }),
      });
  }

  async #facts(userId: string, day: string): Promise<BriefFacts | null> {
    const cacheKey = `${userId}|${day}`;
    if (this.#cache.has(cacheKey)) return this.#cache.get(cacheKey) ?? null;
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
        const { items, total } = await listRuns(client, page, RUN_PAGE);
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
        if (items.length < RUN_PAGE || read >= total || lastDay < day) break;
      }
      // The server's record of the day's real result, when it is about that day, counts every real run of it.
      const record = this.#host.live.real.view.today;
      if (facts.realRuns > 0 && record && recordDay(record) === day) facts.realProfit = record.result;
      if (facts.virtualRuns + facts.realRuns > 0 && offers(this.#host.client(), "live.realReport")) {
        try {
          const byPattern = await yesterdayByPattern(client, facts.realRuns > 0 ? "real" : "virtual");
          facts.byPattern = byPattern as BriefFacts["byPattern"];
        } catch {
          // The worst-pattern sentence is left out.
        }
      }
    } catch {
      return null;
    }
    this.#cache.set(cacheKey, facts);
    return facts;
  }

  #text(facts: BriefFacts): { text: string; card?: Proposal } | null {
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
}
