// The proposal cards: answering one, and what carrying out an accepted card changes (patterns, ladder, stops,
// tables, follows, a virtual start, the stop, the phone link and the real-play dialog).
import {
  addKeyword,
  addPattern,
  applyLadder,
  ladderRaises,
  ladderShort,
  loosensLoss,
  type Proposal,
  patternsHolding,
  patternText,
  removeKeyword,
  removePattern,
  stopsText,
} from "../../domain/ai";
import { formatAmount } from "../../domain/format";
import { hasRules, seedPatterns, setPatterns, setPresets, usesPatterns } from "../../domain/strategy";
import type { ChatHistory } from "./chatHistory";
import { type ConversationHost, hostNow } from "./chatHost";
import type { ChatSetup } from "./chatSetup";
import type { ChatSituation } from "./chatSituation";
import { sendOutcome } from "./chatTransport";
import { endFollowsOnUserStop } from "./liveLinks";

const START_REFUSALS: [test: (reason: string) => boolean, text: string][] = [
  [(reason) => reason.includes("활성 서식이 없어"), "서식이 없어 시작해도 고를 것이 없습니다."],
  [(reason) => reason.includes("단계별 금액 설정이 누락"), "금액표가 꺼져 있습니다. 설정 탭에서 금액표를 켜 주세요."],
  [(reason) => reason.startsWith("이전 베팅의 정산"), "이전 베팅 정산을 기다리는 중입니다. 잠시 뒤 다시 눌러 주세요."],
];

export class ChatCards {
  readonly #host: ConversationHost;
  readonly #history: ChatHistory;
  readonly #situation: ChatSituation;
  readonly #setup: ChatSetup;
  #starting = false;

  constructor(host: ConversationHost, history: ChatHistory, situation: ChatSituation, setup: ChatSetup) {
    this.#host = host;
    this.#history = history;
    this.#situation = situation;
    this.#setup = setup;
  }

  #say(text: string): void {
    this.#history.say(text);
  }

  /** Answers one card of a line; "네" carries it out. */
  async answer(lineId: string, index: number, accepted: boolean): Promise<void> {
    const history = this.#history;
    const line = history.state.lines.find((l) => l.id === lineId);
    const card = line?.proposals?.[index];
    if (!line || !card || line.settled?.includes(index)) return;
    const serverIndex = line.cardIndex?.[index] ?? index;
    history.patch(lineId, (l) => ({
      ...l,
      settled: [...(l.settled ?? []), index],
      ...(l.logId === undefined && { outcomes: [...(l.outcomes ?? []), { index: serverIndex, accepted }] }),
    }));
    if (line.logId !== undefined) void sendOutcome(this.#host.client(), line.logId, serverIndex, accepted);
    const planCard = this.#setup.owns(lineId);
    if (!accepted) {
      if (card.kind === "follow_ai" && line.id.startsWith("nudge:"))
        history.patch(lineId, ({ proposals: _p, ...l }) => ({ ...l, settled: [] }));
      if (planCard) this.#setup.settleCard(index, false, true);
      return;
    }
    const key = `${lineId}#${index}`;
    history.set({ running: [...history.state.running, key] });
    try {
      const done = await this.#carryOut(card);
      if (planCard) this.#setup.settleCard(index, done);
    } finally {
      history.set({ running: history.state.running.filter((k) => k !== key) });
      if (planCard) this.#setup.tick();
    }
  }

  async answerAll(lineId: string): Promise<void> {
    const lines = () => this.#history.state.lines;
    const line = lines().find((l) => l.id === lineId);
    for (const [index] of (line?.proposals ?? []).entries()) {
      if (
        !lines()
          .find((l) => l.id === lineId)
          ?.settled?.includes(index)
      )
        await this.answer(lineId, index, true);
    }
  }

  /** The operator's stop: drops real play, stops the run and ends the follows. */
  async stopRun(): Promise<void> {
    const live = this.#host.live;
    if (live.state.run !== "running") {
      this.#say("지금은 멈춰 있습니다.");
      return;
    }
    this.#say("멈춥니다.");
    await live.real.disarm("user").catch(() => undefined);
    await live.stop();
    await endFollowsOnUserStop((text) => live.log("system", text), "chat");
  }

  /** Carries out an accepted card; answers whether it changed what it proposed. */
  async #carryOut(card: Proposal): Promise<boolean> {
    const { live, ai } = this.#host;
    const now = hostNow(this.#host);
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
              this.#say(`${name} 서식은 잠겨 있어 그대로 두었습니다.`);
              return false;
            }
          }
        }
        const result =
          card.kind === "add_pattern"
            ? addPattern(patterns, card.sequence, card.bet, now)
            : removePattern(patterns, card.sequence, card.bet);
        if (!result.changed) {
          this.#say(card.kind === "add_pattern" ? `${name} 는 이미 켜져 있습니다.` : `${name} 서식이 없습니다.`);
          return false;
        }
        live.setStrategy(setPatterns(live.state.strategy, result.patterns));
        this.#say(card.kind === "add_pattern" ? `서식을 추가했습니다 · ${name}` : `서식을 뺐습니다 · ${name}`);
        return true;
      }
      case "start_virtual":
        return await this.startVirtual();
      case "stop_run":
        await this.stopRun();
        return true;
      case "open_phone_link":
        this.#host.openSettingsTab("connect");
        this.#say("설정 → 연결 탭을 열었습니다. «휴대폰 링크 만들기» 를 누르고 휴대폰 카메라로 QR 을 찍으세요.");
        return true;
      case "open_real_arm":
        if (!this.#host.hostCanOrder()) {
          this.#say("실베팅은 Windows 앱에서 업체 창을 연결한 뒤에 켤 수 있습니다.");
          return false;
        }
        if (live.state.run === "running" && live.state.runMode === "real") {
          this.#say("이미 실베팅이 돌고 있습니다.");
          return false;
        }
        this.#host.requestRealArm();
        this.#say("실베팅 확인 창을 열었습니다. 창에서 직접 확인해 주세요.");
        return true;
      case "follow_ai":
      case "unfollow_ai":
        return await this.#followCard(card.kind, card.name);
      case "create_my_ai":
        if (ai.entries.some((e) => e.profile.mine)) {
          this.#say("내 AI 는 하나만 만들 수 있습니다.");
          return false;
        }
        this.#host.openCreateDialog(card.name);
        return true;
      case "set_ladder":
        return await this.#setLadder(card.amounts);
      case "set_stops":
        return await this.#setStops(card);
      case "limit_tables": {
        const visible = this.#situation.visibleTables();
        if (card.count > 0 && card.count < visible.length) {
          const chosen = visible.slice(0, card.count);
          live.setTargets(chosen.map((t) => t.id));
          const names = chosen
            .slice(0, 3)
            .map((t) => t.name)
            .join(", ");
          this.#say(`테이블 ${chosen.length}개만 돌립니다 · ${names}${chosen.length > 3 ? " …" : ""}`);
        } else {
          live.setTargets([]);
          this.#say("들어온 테이블 전부 돌립니다.");
        }
        return true;
      }
      case "exclude_tables":
      case "include_tables": {
        const { hidden, keywords } = live.state;
        const next =
          card.kind === "exclude_tables" ? addKeyword(keywords, card.keyword) : removeKeyword(keywords, card.keyword);
        if (!next) {
          this.#say(
            card.kind === "exclude_tables"
              ? `«${card.keyword}» 든 테이블은 이미 빠져 있습니다.`
              : `«${card.keyword}» 로 뺀 테이블이 없습니다.`,
          );
          return false;
        }
        live.setTableFilters(hidden, next);
        this.#say(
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
      this.#say("그 이름의 AI 를 찾지 못했습니다.");
      return false;
    }
    const aiId = entry.profile.id;
    if (kind === "follow_ai" && ai.isFollowing(aiId)) {
      this.#say("이미 따라가고 있습니다.");
      return false;
    }
    if (kind === "unfollow_ai" && !ai.isFollowing(aiId)) {
      this.#say("따라가고 있지 않습니다.");
      return false;
    }
    const before = Object.values(ai.state.follows).filter((f) => f.aiId !== aiId);
    const done = await this.#host.openFollowDialog(aiId);
    if (kind === "unfollow_ai") {
      this.#say(done ? `${name} 따라가기를 멈췄습니다.` : `${name} 따라가기는 그대로입니다.`);
      return done;
    }
    if (!done) {
      this.#say(`${name} 따라가기는 시작하지 않았습니다.`);
      return false;
    }
    // Only the follows that really ended are named: those of the other vendor, or partners, go on.
    const stopped = before.filter((f) => !ai.isFollowing(f.aiId)).map((f) => f.aiName);
    this.#say(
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
        this.#say("금액표는 그대로 두었습니다.");
        return false;
      }
    }
    const strategy = live.state.strategy;
    live.setStrategy(setPresets(strategy, applyLadder(strategy.stepPresets, amounts, hostNow(this.#host))));
    this.#say(`금액표를 바꿨습니다 · ${text}`);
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
        this.#say("멈춤 조건은 그대로 두었습니다.");
        return false;
      }
    }
    const { kind: _kind, ...stops } = card;
    live.setStrategy(stops);
    this.#say(`멈춤 조건을 바꿨습니다 · ${stopsText(stops)}`);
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
    const visible = this.#situation.visibleTables();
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
    this.#say(text);
    return false;
  }
}
