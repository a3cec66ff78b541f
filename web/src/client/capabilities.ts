/** The five names without which copy orders are not offered. */
export const COPY_CAPABILITIES = [
  "live.copyExecution.get",
  "live.copyExecution.set",
  "live.copyDeliveries",
  "live.copyClaim",
  "live.copyIntent",
] as const;
const FEED_PROTECTION = ["live.feedProtection.get", "live.feedProtection.set"] as const;

interface Gate {
  applies: (method: string) => boolean;
  needs: readonly string[];
  message: string;
}

const is =
  (...methods: string[]) =>
  (method: string) =>
    methods.includes(method);
const itself = (method: string, message: string): Gate => ({ applies: is(method), needs: [method], message });

/** In order: the first gate whose names are not all served refuses the method. */
const GATES: readonly Gate[] = [
  {
    applies: (method) => method.startsWith("live."),
    needs: ["live.events"],
    message: "라이브 실행은 PC 연결 프로그램 업데이트가 필요합니다.",
  },
  {
    applies: is("live.realOrder", "live.realOrderStatus", "live.realOrders"),
    needs: ["live.realOrder"],
    message: "실주문 기록은 PC 연결 프로그램 업데이트가 필요합니다.",
  },
  {
    applies: is("live.diagnostics", "live.diagnosticsList"),
    needs: ["live.diagnostics"],
    message: "진단 기록은 PC 연결 프로그램 업데이트가 필요합니다.",
  },
  {
    applies: is("live.copyExecution.get", "live.copyExecution.set", "live.copyDeliveries"),
    needs: COPY_CAPABILITIES,
    message: "AI 복사 실행은 PC 연결 프로그램 업데이트가 필요합니다.",
  },
  {
    applies: is(...FEED_PROTECTION),
    needs: FEED_PROTECTION,
    message: "새 주문 막기는 PC 연결 프로그램 업데이트가 필요합니다.",
  },
  itself("live.executionReadiness", "서버 차단 사유 확인은 PC 연결 프로그램 업데이트가 필요합니다."),
  {
    applies: is("live.historyTables", "live.historyRounds"),
    needs: ["live.historyTables"],
    message: "회차 이력은 PC 연결 프로그램 업데이트가 필요합니다.",
  },
  itself("live.targetsNone", "실행 대상 제어를 위해 PC 프로그램 업데이트가 필요합니다."),
  itself("live.realReport", "실베팅 성적표는 PC 연결 프로그램 업데이트가 필요합니다."),
  itself("live.betHistory", "베팅 내역은 PC 연결 프로그램 업데이트가 필요합니다."),
  itself("video.rooms", "영상 방 나누기는 PC 연결 프로그램 업데이트가 필요합니다."),
  {
    applies: (method) => method.startsWith("ai."),
    needs: ["ai.league"],
    message: "AI 따라가기는 PC 연결 프로그램 업데이트가 필요합니다.",
  },
  {
    applies: is("assistant.status", "assistant.chat"),
    needs: ["assistant.chat"],
    message: "AI 대화는 PC 연결 프로그램 업데이트가 필요합니다.",
  },
  itself("assistant.log", "대화 기록은 PC 연결 프로그램 업데이트가 필요합니다."),
  itself("sessions.byKey", "시작 결과 조회는 PC 연결 프로그램 0.16.0 이상이 필요합니다."),
  itself("sessions.rule", "시작 당시 조건표 조회는 PC 연결 프로그램 0.15.0 이상이 필요합니다."),
  itself("notices.list", "공지는 PC 연결 프로그램의 최신 버전이 필요합니다."),
];

/** The message of the gate that refuses a method, or null when the capabilities serve it. */
export function missingCapability(method: string, capabilities: ReadonlySet<string>): string | null {
  const gate = GATES.find(
    (candidate) => candidate.applies(method) && candidate.needs.some((n) => !capabilities.has(n)),
  );
  return gate?.message ?? null;
}
