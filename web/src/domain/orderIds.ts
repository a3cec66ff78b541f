export type OrderOrigin = "auto" | "manual" | "copy";

export const ORIGIN_LABELS: Readonly<Record<OrderOrigin | "keepalive", string>> = {
  auto: "자동 판단",
  manual: "수동 클릭",
  copy: "AI 복사",
  keepalive: "세션 유지",
};

export function readOrigin(value: unknown): OrderOrigin {
  return value === "auto" || value === "manual" ? value : "copy";
}

/** The only source by which a list can be filtered is "auto". */
export function readSourceFilter(value: unknown): "auto" | null {
  return value === "auto" ? value : null;
}

/** Throws "copy_invalid_request" unless the delivery number is a safe integer above zero. */
export function copyOrderId(deliveryId: number): string {
  if (!Number.isSafeInteger(deliveryId) || deliveryId <= 0) throw new Error("copy_invalid_request");
  return `copy-${deliveryId}`;
}

/** The id of the Tie bet that accompanies an order. */
export function tieOrderId(orderId: string): string {
  return `${orderId}-t`;
}

/** The delivery number in the id of a copy order or of its Tie companion. */
export function deliveryIdOf(orderId: string): number | null {
  const digits = /^copy-([1-9]\d{0,15})(?:-t)?$/.exec(orderId)?.[1];
  return digits ? Number(digits) : null;
}

/** What is wrong with a site login id, or null when it can be used. */
export function siteLoginIdProblem(loginId: string): string | null {
  if (loginId === "") return "사이트 로그인 아이디를 넣어 주세요(비밀번호는 넣지 않습니다).";
  if (!/^[A-Za-z0-9_@.-]{1,64}$/.test(loginId))
    return "사이트 로그인 아이디는 영문 · 숫자와 _ @ . - 만 쓸 수 있습니다.";
  return null;
}
