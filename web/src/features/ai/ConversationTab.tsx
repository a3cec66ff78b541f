import { useEffect, useRef } from "react";
import { proposalLabel, writeAmount } from "../../domain/ai";
import { GOALS, type Line, LOSSES } from "../../state/ai/chatLines";
import { InfoTip } from "../../ui/InfoTip";
import { railDialogs, useAi, useAiControllers, useConversation } from "./aiContext";

const QUICK = ["지금 어때?", "멈춰", "오늘 요약", "서식 보기"] as const;

function Cards({ line }: { line: Line }) {
  const { conversation } = useAiControllers();
  const running = useConversation((s) => s.running);
  const cards = line.proposals ?? [];
  const settled = line.settled ?? [];
  const open = cards.filter((_, i) => !settled.includes(i)).length;
  return (
    <div className="ai-cards">
      {cards.map((card, index) => {
        const done = settled.includes(index);
        const busy = running.includes(`${line.id}#${index}`);
        return (
          <div
            key={`${line.id}-${index}`}
            className="ai-card"
            data-done={done ? "true" : undefined}
            data-testid="ai-card"
          >
            <span className="ai-card-label">{proposalLabel(card)}</span>
            {done ? (
              <span className="ai-card-done">끝</span>
            ) : (
              <span className="ai-card-buttons">
                <button
                  type="button"
                  className="ai-card-yes"
                  disabled={busy}
                  onClick={() => void conversation.answer(line.id, index, true)}
                >
                  네
                </button>
                <button
                  type="button"
                  className="ai-card-no"
                  disabled={busy}
                  onClick={() => void conversation.answer(line.id, index, false)}
                >
                  아니요
                </button>
              </span>
            )}
          </div>
        );
      })}
      {open > 1 && (
        <button type="button" className="ai-card-all" onClick={() => void conversation.answerAll(line.id)}>
          모두 네
        </button>
      )}
    </div>
  );
}

function Choices({ line }: { line: Line }) {
  const { conversation } = useAiControllers();
  const setup = useConversation((s) => s.setup);
  if (!line.choices || setup?.lineId !== line.id || setup.step !== line.choices) return null;
  const amounts = line.choices === "goal" ? GOALS : LOSSES;
  return (
    <fieldset
      className="ai-choices"
      aria-label={line.choices === "goal" ? "하루 목표 수익 고르기" : "하루 손실 한도 고르기"}
    >
      {amounts.map((amount) => (
        <button key={amount} type="button" onClick={() => conversation.choose(amount)}>
          {writeAmount(amount)}
        </button>
      ))}
      <button type="button" className="is-later" onClick={() => conversation.choose("later")}>
        나중에
      </button>
    </fieldset>
  );
}

function LineView({ line }: { line: Line }) {
  if (line.pick) {
    const note = line.pick.mine ? "가상 · 돈 안 나감" : line.pick.real ? "실베팅 복사" : "가상";
    return (
      <li
        className="ai-msg ai-msg-ai is-ai ai-msg-pick"
        data-mine={line.pick.mine ? "true" : undefined}
        data-testid="ai-line-pick"
      >
        <span className="ai-pick-tag">픽</span> <strong>{line.pick.aiName}</strong> · {line.text}{" "}
        <span className="ai-msg-source">{note}</span>
      </li>
    );
  }
  return (
    <li
      className={`ai-msg ${line.author === "me" ? "ai-msg-user is-me" : "ai-msg-ai is-ai"}`}
      data-testid={`ai-line-${line.author}`}
    >
      <p>{line.text}</p>
      <Choices line={line} />
      {(line.proposals?.length ?? 0) > 0 && <Cards line={line} />}
    </li>
  );
}

/** The third tab of the rail: the conversation with the operator's own AI. */
export function ConversationTab() {
  const { conversation, ai } = useAiControllers();
  const lines = useConversation((s) => s.lines);
  const waiting = useConversation((s) => s.waiting);
  const draft = useConversation((s) => s.draft);
  const voice = useConversation((s) => s.voice);
  const pickAlerts = useConversation((s) => s.pickAlerts);
  const setup = useConversation((s) => s.setup);
  useConversation((s) => s.status);
  useAi((s) => s.entries);
  const list = useRef<HTMLOListElement>(null);
  useEffect(() => conversation.open(), [conversation]);
  useEffect(() => {
    const last = list.current?.lastElementChild;
    if (last && "scrollIntoView" in last) (last as HTMLElement).scrollIntoView({ block: "end" });
  }, [lines.length]);
  const mine = ai.entries.find((e) => e.profile.mine);
  const name = mine?.profile.name ?? null;
  const unavailable = conversation.availability;
  const asking = setup?.step === "goal" || setup?.step === "loss";
  const placeholder = unavailable ?? (asking ? "예: 5만원" : "예: 뱅커 두 번 나오면 뱅커");
  const send = () => void conversation.type(draft);
  return (
    <section className="ai-chat my-ai" aria-label={name ? `${name} 대화` : "AI 대화"} data-testid="ai-chat">
      <header className="ai-chat-head">
        <strong>{name ?? "AI 대화"}</strong>
        <InfoTip label="내 AI 설명">
          내 서식을 그대로 쓰는 AI 하나입니다. 가상 포인트로 판을 고르고, 고르면 여기서 바로 알려 드립니다. 상황도 먼저
          말씀드립니다. 고른 판은 주문이 아닙니다 — 실제로 걸리는 것은 내 실행과 따라가기 설정입니다.
        </InfoTip>
        <button
          type="button"
          className="ai-chat-toggle"
          aria-pressed={voice}
          onClick={() => conversation.setVoice(!voice)}
        >
          {voice ? "읽어 주기 켬" : "읽어 주기 끔"}
        </button>
        <button
          type="button"
          className="ai-chat-toggle"
          aria-pressed={pickAlerts}
          data-testid="ai-chat-pick-alerts"
          onClick={() => conversation.setPickAlerts(!pickAlerts)}
        >
          {pickAlerts ? "픽 알림 켬" : "픽 알림 끔"}
        </button>
      </header>
      <ol
        ref={list}
        className="ai-chat-list"
        aria-label={name ? `${name} 대화 기록` : "AI 대화 기록"}
        data-testid="ai-chat-log"
      >
        {lines.map((line) => (
          <LineView key={line.id} line={line} />
        ))}
        {waiting && <li className="ai-chat-idle">생각 중…</li>}
      </ol>
      {!mine && (
        <button type="button" className="hb-rail-btn" onClick={() => railDialogs.setState({ create: { name: "" } })}>
          내 AI 만들기
        </button>
      )}
      <fieldset className="ai-chat-quick" aria-label="빠른 말">
        {QUICK.map((label) => (
          <button key={label} type="button" onClick={() => void conversation.quick(label)}>
            {label}
          </button>
        ))}
      </fieldset>
      <footer className="ai-chat-foot">
        <textarea
          aria-label="AI 에게 말하기"
          maxLength={500}
          disabled={waiting}
          placeholder={placeholder}
          value={draft}
          data-testid="ai-chat-input"
          onChange={(event) => conversation.setDraft(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter" && !event.shiftKey && !event.nativeEvent.isComposing) {
              event.preventDefault();
              send();
            }
          }}
        />
        <button
          type="button"
          className="ai-chat-send"
          aria-label="보내기"
          data-testid="ai-chat-send"
          disabled={waiting || draft.trim() === ""}
          onClick={send}
        >
          보내기
        </button>
        {unavailable && <p className="ai-chat-notice">{unavailable}</p>}
      </footer>
    </section>
  );
}
