// How one real order reads in a row or a chip: its status text and the tone its pill takes.
import {
  CAP_CODES,
  codeLabel,
  codeMessage,
  EXECUTION_CODES,
  isVendorSkip,
  LOCAL_REFUSAL_CODES,
  ORDER_STATE_LABELS,
  type OrderState,
  RECORD_CODES,
} from "./codes";

export type OrderTone = "skip" | "sent" | "pending" | "error";

export interface OrderFace {
  state: OrderState;
  cancel: boolean;
  amount: number;
  rejectCode?: string;
  note?: string;
}

const VENDOR_PREFIX = "[업체 거절] ";
const HANGUL = /[\u3131-\u318e\uac00-\ud7a3]/;
const PENDING: ReadonlySet<OrderState> = new Set(["intent", "ack_timeout", "relay_submitted", "unknown"]);

/** Refused before anything left the machine: the local refusals, the execution codes, the caps and the records. */
const isLocalSkip = (code: string): boolean =>
  LOCAL_REFUSAL_CODES.has(code) || EXECUTION_CODES.has(code) || CAP_CODES.has(code) || RECORD_CODES.has(code);

/** The label of a vendor skip: the amount rules of the chip codes, else the code's short label, else "건너뜀". */
export function skipLabel(code: string, amount: number): string {
  if (code === "evo_amount_unsupported" || code === "spd_amount_unsupported")
    return amount > 0 && amount < 10_000 ? "1만원부터" : "칩 단위 아님";
  if (code === "evo_demo_off") return "자동 꺼짐";
  if (code === "evo_insufficient_points") return "포인트 부족";
  return codeLabel(code) || "건너뜀";
}

/** The label a refusal code takes in counts and banners. */
export function rejectLabel(code: string): string {
  const short = codeLabel(code);
  if (short) return short;
  if (code === "failed" || code === "rejected" || /^\d{1,10}$/.test(code)) return "업체 거절";
  const state = ORDER_STATE_LABELS[code as OrderState] as string | undefined;
  if (state?.startsWith("거절: ")) return state.slice(4);
  return "거절";
}

/** The order's refusal code: its own, else the vendor's code in its note, else a note without Korean. */
export function rejectCodeOf(order: Pick<OrderFace, "rejectCode" | "note">): string {
  if (order.rejectCode) return order.rejectCode;
  const note = order.note ?? "";
  if (note.startsWith(VENDOR_PREFIX)) return note.slice(VENDOR_PREFIX.length).split(/[\s·]/, 1)[0] ?? "";
  if (note && !HANGUL.test(note)) return note.slice(0, 64);
  return "";
}

const skipCodeOf = (order: OrderFace): string | null => {
  for (const code of [order.rejectCode ?? "", rejectCodeOf(order)]) if (code && isVendorSkip(code)) return code;
  return null;
};

export function orderStatusText(order: OrderFace): string {
  const { state } = order;
  if (order.cancel && state === "sent") return "취소 전송됨";
  const skip = state === "send_failed" || state === "rejected" ? skipCodeOf(order) : null;
  if (skip) return skipLabel(skip, order.amount);
  const code = order.rejectCode ?? "";
  // Without a note the code's short label, else its text: the code itself is never shown.
  if (state === "rejected" && isLocalSkip(code))
    return `건너뜀: ${(order.note || codeLabel(code) || codeMessage(code)).replace(/ · 건너뜀$/, "")}`;
  if (state === "rejected" || state === "failed") {
    if (codeLabel(code)) return `거절: ${codeLabel(code)}`;
    const note = order.note ?? "";
    if (note && HANGUL.test(note) && !note.startsWith(VENDOR_PREFIX)) return `거절: ${note}`;
    const noteCode = note ? rejectCodeOf({ note }) : "";
    if (noteCode) {
      const label = rejectLabel(noteCode);
      return label === "거절" || label === "업체 거절" ? label : `거절: ${label}`;
    }
    return ORDER_STATE_LABELS[state];
  }
  if (state === "send_failed" && codeLabel(rejectCodeOf(order))) return `거절: ${codeLabel(rejectCodeOf(order))}`;
  return ORDER_STATE_LABELS[state];
}

export function orderTone(order: OrderFace): OrderTone {
  const { state } = order;
  if (state === "sent" || state === "acked") return "sent";
  if (PENDING.has(state)) return "pending";
  if (skipCodeOf(order) !== null) return "skip";
  if (state === "rejected" && isLocalSkip(order.rejectCode ?? "")) return "skip";
  return "error";
}
