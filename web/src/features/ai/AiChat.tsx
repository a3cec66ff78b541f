import { useEffect, useRef, useState } from "react";
import type { LeagueEntry } from "../../domain/ai";
import { formatAmount, formatDateTime } from "../../domain/format";
import { TID } from "../../ui/testIds";
import { useAi, useAiControllers } from "./aiContext";

/** The fixed questions the league's AIs answer from their stored decisions. */
const QUESTIONS = ["왜 뱅커에 걸었어?", "지금 단계는?", "위험이 커지면 어떻게 해?", "오늘 요약"] as const;

const OUTCOMES: Record<string, string> = { win: "맞힘", loss: "틀림", push: "무승부", pending: "결과 대기" };
const SIDES: Record<string, string> = { P: "플레이어", B: "뱅커", T: "타이" };

/** The selected AI's recent decisions, each with the element id its chat answers point at. */
export function DecisionList({ entry, focused = null }: { entry: LeagueEntry; focused?: string | null }) {
  const list = useRef<HTMLDetailsElement>(null);
  // A decision newer than the list comes with the next read of the AI's detail: it is shown when it arrives.
  const listed = focused !== null && entry.decisions.some((decision) => String(decision.id) === focused);
  useEffect(() => {
    if (focused === null || !list.current) return;
    list.current.open = true;
    if (listed) list.current.querySelector('[data-focus="true"]')?.scrollIntoView({ block: "nearest" });
  }, [focused, listed]);
  if (entry.decisions.length === 0) return null;
  return (
    <details className="hb-rail-aidecisions" ref={list}>
      <summary>결정 기록 ({entry.decisions.length})</summary>
      <ol>
        {entry.decisions.map((decision) => (
          <li
            key={decision.id}
            id={`ai-decision-${decision.id}`}
            data-outcome={decision.outcome}
            data-focus={String(decision.id) === focused ? "true" : undefined}
          >
            <span>{formatDateTime(Date.parse(decision.at))}</span>
            {decision.tableName && <span>{String(decision.tableName)}</span>}
            {decision.side && <span>{SIDES[String(decision.side)] ?? String(decision.side)}</span>}
            <span>
              {decision.step}단계 {formatAmount(decision.amount)}
            </span>
            <span>{OUTCOMES[decision.outcome] ?? decision.outcome}</span>
          </li>
        ))}
      </ol>
    </details>
  );
}

/** Questions to the selected AI, answered with fixed sentences filled from its stored decisions. */
export function AiChat({
  entry,
  onSource,
}: {
  entry: LeagueEntry;
  /** The operator asked to see the decision an answer rests on. */
  onSource?: (decisionId: string) => void;
}) {
  const { ai } = useAiControllers();
  const aiId = entry.profile.id;
  const chat = useAi((state) => state.chats[aiId]);
  const typing = useAi((state) => state.typing);
  const [text, setText] = useState("");
  const log = useRef<HTMLOListElement>(null);
  const messages = chat ?? [];
  useEffect(() => {
    if (messages.length > 0 && log.current) log.current.scrollTop = log.current.scrollHeight;
  }, [messages.length]);
  const send = (typed: string) => {
    if (typing || typed.trim() === "") return;
    setText("");
    void ai.send(aiId, typed);
  };
  const label = `${entry.profile.name} 에게 묻기`;
  return (
    <section className="ai-chat hb-rail-aichat" aria-label={label} data-testid={TID.aiLeagueChat}>
      <header className="ai-chat-head">
        <strong>{label}</strong>
        <span className="ai-chat-template">
          정해진 문장으로 답합니다 — 저장된 판단의 수치를 채운 템플릿이며, 언어 모델이 답하지 않습니다.
        </span>
      </header>
      <ol ref={log} className="ai-chat-list">
        {messages.length === 0 ? (
          <li className="ai-msg ai-msg-ai">
            <p>{ai.greeting(entry.profile.name)}</p>
          </li>
        ) : (
          messages.map((message) => (
            <li key={message.id} className={`ai-msg ${message.role === "user" ? "ai-msg-user" : "ai-msg-ai"}`}>
              <p>{message.text}</p>
              {message.decisionId && (
                <a
                  className="ai-msg-source"
                  href={`#ai-decision-${message.decisionId}`}
                  onClick={(event) => {
                    // The address keeps its route; the list shows the decision instead.
                    event.preventDefault();
                    if (message.decisionId !== null) onSource?.(String(message.decisionId));
                  }}
                >
                  판단 근거
                </a>
              )}
            </li>
          ))
        )}
        {typing && <li className="ai-chat-idle">저장된 판단에서 답을 고르는 중…</li>}
      </ol>
      <fieldset className="ai-chat-quick" aria-label="답할 수 있는 질문">
        <legend className="hb-rail-muted">답할 수 있는 질문</legend>
        {QUESTIONS.map((question, index) => (
          <button
            key={question}
            type="button"
            disabled={typing}
            data-testid={TID.aiLeagueChatQuestion(index)}
            onClick={() => send(question)}
          >
            {question}
          </button>
        ))}
      </fieldset>
      <footer className="ai-chat-foot">
        <form
          onSubmit={(event) => {
            event.preventDefault();
            send(text);
          }}
        >
          <input
            className="hb-rail-aichat-input"
            value={text}
            maxLength={200}
            aria-label={label}
            disabled={typing}
            data-testid={TID.aiLeagueChatInput}
            onChange={(event) => setText(event.target.value)}
          />
        </form>
        <p className="hb-rail-muted">위 질문처럼 물어보세요. 정해진 문장으로만 답합니다. Enter 로 보냅니다.</p>
        <p className="ai-chat-disclaimer">AI 의 답은 저장된 판단을 설명하는 정해진 문장이며 투자 조언이 아닙니다.</p>
      </footer>
    </section>
  );
}
