// What the operator types to their AI and how it is read: stop words, sound commands, amounts, refusals and
// diagnostic questions; and the fixed texts the conversation answers with.
import { formatAmount } from "../format";

const ENDINGS = "[요줘라자.!~]*";
const OFF = new RegExp(`(꺼|끄|끔|off|중지|그만)(해줘)?${ENDINGS}$`, "i");
const ON = new RegExp(`(켜|켬|on|해줘|켜라)${ENDINGS}$`, "i");
const SOUND_HEAD = /^픽?(알림|알람|소리)/;

/**
 * A sound command, with white space removed: "픽 알림 꺼줘" is "off", "알림 켜" is "on". "Off" is tried first, so
 * that "알림 중지해줘" does not read as "on" by its "해줘".
 */
export function soundCommand(typed: string): "on" | "off" | null {
  const text = typed.replace(/\s+/g, "");
  const head = SOUND_HEAD.exec(text);
  if (!head) return null;
  const rest = text.slice(head[0].length);
  if (OFF.test(rest)) return "off";
  if (ON.test(rest)) return "on";
  return null;
}

const STOP_WORDS = [
  "멈춰",
  "멈춰요",
  "멈춰줘",
  "멈춰라",
  "멈추자",
  "그만",
  "그만해",
  "그만해라",
  "그만하자",
  "그만해요",
  "고마",
  "고마해",
  "고마해라",
  "고마하자",
  "중지",
  "정지",
  "스톱",
  "스톱스톱",
  "stop",
  "끝",
  "끝내",
];

/** A stop word alone, in any case, with trailing ".", "!", "~" or spaces. */
export function isStopWord(typed: string): boolean {
  const text = typed
    .trim()
    .replace(/[.!~\s]+$/, "")
    .toLowerCase();
  return STOP_WORDS.includes(text);
}

const REFUSAL =
  /^(?:(?:나중에|다음에|담에)(?:요|할게요|할께요|해요|하자|할래요)?|(?:안해|안할래|싫어|괜찮아|됐어|건너뛰기|건너뛸래|스킵|skip)요?)[.!~]*$/i;

/** A typed refusal of the setup. */
export const isRefusal = (typed: string): boolean => REFUSAL.test(typed.replace(/\s+/g, ""));

const DIAGNOSTIC = [
  /진단/,
  /왜.{0,20}(안|없|대기|멈)/,
  /안 ?걸(려|리)/,
  /(가상|베팅|배팅|진행).{0,15}(안 ?되|안 ?돼)/,
  /현재.{0,20}(상태|진행)/,
  /지금.{0,10}상태/,
  /마지막.{0,12}(데이터|소식|응답)/,
  /평균.{0,15}(대기|실행|베팅|배팅)/,
  /응답.{0,10}(늦|오류|없)/,
  /대기.{0,10}(중|시간|이유)/,
  /기다리(는|고) ?(중|거|건)/,
  /오류|고장|에러/,
  /되는 ?(거|건)/,
  /돌아가나|돌아가는|돌아가고 있/,
];

/** A question about why the run does or does not go, which the server answers even while talking is off. */
export const isDiagnosticQuestion = (typed: string): boolean => DIAGNOSTIC.some((pattern) => pattern.test(typed));

const AMOUNT_ENDINGS = [
  "이면됩니다",
  "이면돼요",
  "이면돼",
  "면됩니다",
  "입니다",
  "이에요",
  "면돼요",
  "정도",
  "가량",
  "이요",
  "예요",
  "면돼",
  "이면",
  "쯤",
  "면",
  "요",
];
const KOREAN_DIGITS = "일이삼사오육칠팔구";
const UNITS: Record<string, number> = { 십: 10, 백: 100, 천: 1_000 };

/** A typed amount: "5만원" 50,000, "삼만 오천" 35,000, "1.5만" 15,000, "만원" 10,000; null when it is none. */
export function readAmount(typed: string): number | null {
  let text = typed.replace(/\s+/g, "").replace(/(\d),(?=\d)/g, "$1");
  text = text.replace(/[.!~?,]+$/, "");
  text = text.replace(/^(약|대충|그냥|음+|어+)/, "");
  text = text.replace(new RegExp(`^한(?=[\\d${KOREAN_DIGITS}])`), "");
  for (let count = 0; count < 4; count += 1) {
    const ending = AMOUNT_ENDINGS.find((word) => text.endsWith(word) && text.length > word.length);
    if (!ending) break;
    text = text.slice(0, -ending.length);
  }
  text = text.replace(/원$/, "");
  if (text === "" || !/^[\d.일이삼사오육칠팔구십백천만]+$/.test(text)) return null;
  let total = 0;
  let group = 0;
  let pending: number | null = null;
  for (const token of text.match(/[\d.]+|./g) ?? []) {
    const digit = KOREAN_DIGITS.indexOf(token);
    if (/^[\d.]+$/.test(token) || digit >= 0) {
      if (pending !== null) return null;
      pending = digit >= 0 ? digit + 1 : Number(token);
    } else if (token in UNITS) {
      group += (pending ?? 1) * (UNITS[token] ?? 1);
      pending = null;
    } else {
      group += pending ?? 0;
      total += (group || 1) * 10_000;
      group = 0;
      pending = null;
    }
  }
  const amount = total + group + (pending ?? 0);
  return Number.isFinite(amount) && amount > 0 ? Math.round(amount) : null;
}

/** "5만원", "3만 5천원" or "12,345원". */
export function writeAmount(amount: number): string {
  if (amount >= 10_000 && amount % 10_000 === 0) return `${amount / 10_000}만원`;
  const rest = amount % 10_000;
  if (amount >= 10_000 && rest % 1_000 === 0) return `${Math.floor(amount / 10_000)}만 ${rest / 1_000}천원`;
  return `${formatAmount(amount)}원`;
}

export const SETUP_MIN = 10_000;
export const SETUP_MAX = 10_000_000;
export const GOAL_CHOICES = [30_000, 50_000, 100_000] as const;
export const LOSS_CHOICES = [50_000, 100_000, 300_000] as const;

/** The refusal text of a setup amount, or null when it is accepted. */
export function setupAmountRefusal(amount: number): string | null {
  if (amount < SETUP_MIN) return "1만원 이상으로 말씀해 주세요. 예: 5만원";
  if (amount > SETUP_MAX) return "1천만원 아래로 말씀해 주세요.";
  return null;
}

/** The ladder for a loss: the first of 5, 4, 3 steps and bases 5,000 … 1,000 whose whole run fits the loss. */
export function ladderForLoss(loss: number): number[] {
  for (const steps of [5, 4, 3]) {
    for (const base of [5_000, 3_000, 2_000, 1_000]) {
      if (base * (2 ** steps - 1) <= loss) return Array.from({ length: steps }, (_, i) => base * 2 ** i);
    }
  }
  return [1_000];
}

/** The two entry patterns the AI used most ("BB-B"), ties in the order first seen. */
export function favouritePatterns(matched: readonly unknown[]): { sequence: string; bet: "P" | "B" }[] {
  const counts = new Map<string, number>();
  for (const value of matched) {
    if (typeof value === "string" && /^[PB]{1,8}-[PB]$/.test(value)) counts.set(value, (counts.get(value) ?? 0) + 1);
  }
  return [...counts.entries()]
    .map(([key, count], order) => ({ key, count, order }))
    .sort((a, b) => b.count - a.count || a.order - b.order)
    .slice(0, 2)
    .map(({ key }) => {
      const [sequence = "", bet] = key.split("-");
      return { sequence, bet: bet === "P" ? "P" : "B" };
    });
}

/**
 * The line that offers the setup's plan. Its stop card sets the run's own stops, which count for one run, not
 * for the day: the line says so, since the questions spoke of a day.
 */
export function planLine(topAiName: string | null): string {
  const patterns = topAiName ? `서식은 최근 1위 ${topAiName} 것을 씁니다.` : "서식은 기본 두 줄을 씁니다.";
  return `이렇게 맞춰 드릴까요? ${patterns} 멈춤 금액은 하루 합계가 아니라 실행 한 번마다 셉니다. 카드마다 «네» 를 누르시면 바뀝니다.`;
}

export const CHAT_ERRORS: Record<string, string> = {
  assistant_daily_limit: "오늘 대화 횟수를 다 썼습니다. 내일 다시 됩니다. 아래 버튼은 계속 쓸 수 있습니다.",
  assistant_diagnostic_limit: "잠시 뒤 다시 물어봐 주세요.",
  assistant_not_configured: "말로 하기는 아직 켜지지 않았습니다. 아래 버튼을 쓰세요.",
  assistant_switched_off: "지금은 말로 하기가 꺼져 있습니다. 아래 버튼을 쓰세요.",
  host_update_required: "프로그램을 업데이트하면 말로 할 수 있습니다.",
};
export const chatErrorText = (code: string): string =>
  CHAT_ERRORS[code] ?? "지금 답을 못 했습니다. 잠시 뒤 다시 말씀해 주세요.";

export interface AssistantStatus {
  known: boolean;
  available: boolean;
  reason: string | null;
  errorCode: string | null;
  /** The typed messages the assistant answered today, as the server counted them and counted on since. */
  usedToday: number;
}

/** The input's notice about talking; null while talking is available. */
export function availabilityText(status: AssistantStatus): string | null {
  if (status.errorCode === "host_update_required") return "프로그램을 업데이트하면 말로 할 수 있습니다";
  if (status.errorCode) return "지금은 말로 할 수 없습니다. 위 버튼을 쓰세요";
  if (!status.known) return "확인 중…";
  if (status.available) return null;
  if (status.reason === "switched_off") return "지금은 말로 하기가 꺼져 있습니다. 위 버튼을 쓰세요";
  return "말로 하기는 곧 켜집니다. 위 버튼을 쓰세요";
}

/** The code whose text answers a typed line while talking is unavailable. */
export function unavailableCode(status: AssistantStatus): string {
  if (status.errorCode) return status.errorCode;
  return status.reason === "switched_off" ? "assistant_switched_off" : "assistant_not_configured";
}
