// The first setup that the AI leads while the operator has no patterns and follows no AI: the goal and the loss
// asked, a plan of cards offered, then a virtual start.
import {
  favouritePatterns,
  GREETING_NONE,
  GREETING_OWN,
  koreanDay,
  ladderForLoss,
  type Proposal,
  planLine,
  setupAmountRefusal,
  topAis,
  writeAmount,
} from "../../domain/ai";
import { hasRules, usesPatterns } from "../../domain/strategy";
import type { ChatHistory } from "./chatHistory";
import { type ConversationHost, hostNow } from "./chatHost";
import { type SetupState, setupActive, setupAsking, setupExtras } from "./chatLines";

export class ChatSetup {
  readonly #host: ConversationHost;
  readonly #history: ChatHistory;

  constructor(host: ConversationHost, history: ChatHistory) {
    this.#host = host;
    this.#history = history;
  }

  #today(): string {
    return koreanDay(hostNow(this.#host));
  }

  /** The greeting of an empty conversation. */
  greet(): void {
    const history = this.#history;
    if (history.state.lines.length > 0 || setupActive(history.state.setup)) return;
    const mine = this.#host.ai.entries.find((e) => e.profile.mine);
    history.say(mine ? GREETING_OWN(mine.profile.name) : GREETING_NONE);
  }

  /** Starts, closes or re-asks the setup as the operator's patterns, follows and run allow. */
  tick(): void {
    const history = this.#history;
    const state = this.#host.live.state;
    const ruled = hasRules(state.strategy);
    const following = Object.keys(this.#host.ai.state.follows).length > 0;
    const running = state.run === "running";
    const today = this.#today();
    let setup = history.state.setup;
    if (setupAsking(setup) && (ruled || following)) {
      history.writeSetup({ ...(setup as SetupState), step: "done", day: today });
      return;
    }
    if (setup?.step === "start" && (running || !ruled)) {
      history.writeSetup({ ...setup, step: "done", day: today });
      return;
    }
    if (setup && setupActive(setup) && setup.lineId) {
      const line = history.state.lines.find((l) => l.id === setup?.lineId);
      // Lines read back from storage lose their cards and choices; the setup keeps them, so its line is
      // answerable again.
      if (line && !line.proposals && !line.choices) {
        const extra = setupExtras(setup);
        history.patch(line.id, (l) => ({ ...l, ...extra }));
      } else if (!line && !running) {
        this.#ask(setup);
        return;
      }
    }
    if (setup?.step === "plan") {
      const answered = setup.settled.length >= setup.cards.length;
      if (answered && history.state.running.length === 0) this.#afterPlan(setup);
      return;
    }
    if (running) return;
    if (!setupActive(setup)) {
      const fresh = setup === null || setup.day !== today;
      if (!ruled && !following && usesPatterns(state.strategy) && fresh) {
        const lead =
          history.state.lines.length <= 1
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
        this.#ask(setup);
      }
    }
  }

  #ask(setup: SetupState): void {
    const id = `setup:${setup.step}:${this.#history.lineId()}`;
    this.#history.say(setup.text, { id, ...setupExtras(setup) });
    this.#history.writeSetup({ ...setup, lineId: id });
  }

  /** A setup choice pressed under its question. */
  choose(amount: number | "later"): void {
    if (amount === "later") {
      this.#history.mine("나중에");
      this.decline();
      return;
    }
    this.#history.mine(writeAmount(amount));
    this.answer(amount);
  }

  /** An amount answered to the question asked: the goal, then the loss, which brings the plan. */
  answer(amount: number): void {
    const setup = this.#history.state.setup;
    if (!setup || !setupAsking(setup)) return;
    const refusal = setupAmountRefusal(amount);
    if (refusal) {
      this.#history.say(refusal);
      return;
    }
    const today = this.#today();
    if (setup.step === "goal") {
      this.#ask({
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
    this.#ask({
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

  decline(): void {
    const setup = this.#history.state.setup;
    if (!setup) return;
    this.#history.say("알겠습니다. 설정 탭에서 언제든 정할 수 있습니다.");
    this.#history.writeSetup({ ...setup, step: "declined", day: this.#today() });
  }

  /** Whether a card of this line belongs to the setup's plan or start. */
  owns(lineId: string): boolean {
    return this.#history.state.setup?.lineId === lineId;
  }

  /** `done`: the card was declined (false from "아니요") or carried out (true); a failed start keeps asking. */
  settleCard(index: number, done: boolean, declined = false): void {
    const history = this.#history;
    const setup = history.state.setup;
    if (!setup) return;
    if (setup.step === "start") {
      if (done || declined) {
        history.writeSetup({ ...setup, step: "done", settled: [index] });
      } else if (setup.lineId) {
        history.patch(setup.lineId, (l) => ({ ...l, settled: (l.settled ?? []).filter((i) => i !== index) }));
      }
      return;
    }
    const accepted = done;
    history.writeSetup({
      ...setup,
      settled: [...new Set([...setup.settled, index])],
      accepted: accepted ? [...new Set([...setup.accepted, index])] : setup.accepted,
    });
    this.tick();
  }

  #afterPlan(setup: SetupState): void {
    const live = this.#host.live;
    const ruled = hasRules(live.state.strategy);
    const today = this.#today();
    if (ruled && live.state.run !== "running") {
      const cards: Proposal[] = [{ kind: "start_virtual" }];
      this.#ask({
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
      this.#history.say(
        setup.accepted.length > 0
          ? "서식이 없으면 시작해도 고르지 않습니다. 설정 탭에서 서식을 골라 주세요."
          : "알겠습니다. 설정 탭에서 언제든 정할 수 있습니다.",
      );
    }
    this.#history.writeSetup({ ...setup, step: "done", day: today });
  }
}
