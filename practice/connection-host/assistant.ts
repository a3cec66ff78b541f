// The practice server's assistant: it answers a few requests it knows with fixed sentences and cards, proposing the
// league's leading AI to follow, and keeps the lines and outcomes that the interface logs with it.
import { type LeagueDesk, league } from "./league";

/** The assistant's fixed answers: a few requests it knows, each with its card. */
export function assistantChat(desk: LeagueDesk, body: Record<string, unknown>) {
  const { book, accountId } = desk;
  book.assistantCalls[accountId] = (book.assistantCalls[accountId] ?? 0) + 1;
  const text = typeof body.text === "string" ? body.text : "";
  const logId = book.nextLog++;
  const top = league(desk, "light").entries.find((entry) => !entry.profile.mine);
  if (/뱅커 ?두 ?번|BB/.test(text)) {
    return {
      reply: "뱅커가 두 번 나오면 뱅커에 거는 서식을 넣어 드릴까요?",
      proposals: [{ kind: "add_pattern", sequence: "BB", bet: "B" }],
      model: "practice",
      logId,
    };
  }
  if (/빼|지워/.test(text) && /서식/.test(text)) {
    return {
      reply: "그 서식을 뺄까요?",
      proposals: [{ kind: "remove_pattern", sequence: "BB", bet: "B" }],
      model: "practice",
      logId,
    };
  }
  if (/따라/.test(text) && top) {
    const stop = /그만|멈/.test(text);
    return {
      reply: stop
        ? `${top.profile.name} 따라가기를 멈출까요?`
        : `${top.profile.name}을(를) 따라가 볼까요? 실베팅을 켜지 않으면 가상으로만 따라갑니다.`,
      proposals: [{ kind: stop ? "unfollow_ai" : "follow_ai", name: top.profile.name }],
      model: "practice",
      logId,
    };
  }
  if (/금액/.test(text)) {
    return {
      reply: "금액표를 1,000원부터 두 배씩 다섯 단계로 바꿀까요?",
      proposals: [{ kind: "set_ladder", amounts: [1_000, 2_000, 4_000, 8_000, 16_000] }],
      model: "practice",
      logId,
    };
  }
  if (/손실|잃/.test(text)) {
    return {
      reply: "5만원 잃으면 멈추게 해 둘까요?",
      proposals: [{ kind: "set_stops", stopLoss: 50_000 }],
      model: "practice",
      logId,
    };
  }
  if (/시작|돌려/.test(text)) {
    return {
      reply: "가상으로 먼저 돌려 볼까요? 돈은 나가지 않습니다.",
      proposals: [{ kind: "start_virtual" }],
      model: "practice",
      logId,
    };
  }
  return {
    reply:
      "연습 서버의 도우미는 정해진 몇 가지 요청(서식 추가·빼기, 따라가기, 금액표, 손실 멈춤, 시작)만 알아듣습니다.",
    proposals: [],
    model: "practice",
    logId,
  };
}

export function assistantStatus(desk: LeagueDesk) {
  return { available: true, reason: null, usedToday: desk.book.assistantCalls[desk.accountId] ?? 0 };
}

export function assistantLog(desk: LeagueDesk, body: Record<string, unknown>) {
  const lines = Array.isArray(body.lines) ? (body.lines as Record<string, unknown>[]).slice(0, 20) : [];
  const ids = lines.map((line) => {
    const logId = desk.book.nextLog++;
    desk.book.assistantLog.push({ ...line, accountId: desk.accountId, logId });
    return { id: String(line.id ?? ""), logId };
  });
  desk.book.assistantLog = desk.book.assistantLog.slice(-500);
  return { ids };
}

export function assistantOutcome(desk: LeagueDesk, body: Record<string, unknown>) {
  desk.book.assistantLog.push({ outcome: body, accountId: desk.accountId });
  return { recorded: true };
}
