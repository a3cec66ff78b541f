// What the limits mean for the ladder in force: what one round can cost in words, where the loss limit stops a
// losing ladder, and the steps that the per-bet cap cuts.
import { formatAmount } from "../format";
import { type Exposure, money, type RealCaps } from "./limits";

/** "한 판 최대 금액 = …" with the chip ceiling when it is higher, and the balance with how many rounds it lasts. */
export function exposureText(caps: Pick<RealCaps, "perBet" | "maxTables">, exposure: Exposure, balance: number | null) {
  let text = `한 판 최대 금액 = 동시 테이블 ${caps.maxTables} × ${exposure.label} ${money(exposure.basis)} = ${money(exposure.exposure)}`;
  if (exposure.ceiling > exposure.exposure)
    text += ` · 직접 누른 칩까지 치면 최대 ${money(exposure.ceiling)}(한 번에 ${money(caps.perBet)}까지)`;
  if (balance === null) return `${text} · 현재 잔액 —`;
  const rounds = exposure.exposure > 0 ? Math.floor(balance / exposure.exposure) : 0;
  return `${text} · 현재 잔액 ${money(balance)} (약 ${formatAmount(rounds)}회차분)`;
}

/** The rule the round ceiling follows. */
export const exposureRule = (caps: Pick<RealCaps, "perBet" | "maxTables">, exposure: Exposure): string =>
  `규칙: 한 판 한도 = 동시 테이블 ${caps.maxTables} × 한 번에 최대 ${money(caps.perBet)}(자동) = ${money(exposure.ceiling)} · 한 판 최대 금액은 단계 금액이 더 작으면 그만큼 줄어듭니다 · 잔액 제한 없음(잔액보다 커도 시작할 수 있습니다)`;

export const FOLLOW_ONLY_EXPOSURE =
  "따라가기만 겁니다 — AI 하나는 한 번에 한 판을 고르고, 그 AI 가 한 번에 거는 가장 큰 금액(AI 금액표 × 배율, 최대 단계까지)을 겁니다. 한 판 최대 금액은 그 합입니다. 동시 테이블은 천장일 뿐 모든 방에 걸지 않습니다.";

export const CHIP_NOTE = "직접 누른 베팅은 금액표를 따르지 않고 고른 칩 금액 그대로 나갑니다.";

export interface LossLimitWalk {
  lossLimit: number;
  exposure: number;
  ceiling: number;
  stopStep: number;
  cumulative: number;
  steps: number;
  tone: "alert" | "note";
  /** The short ending of the dialog's line. */
  tail: string;
  /** The whole explanation. */
  detail: string;
}

/**
 * Where a ladder that loses on every table stops at the loss limit: none when the limit is off, nothing is at stake
 * or the limit covers a whole round.
 */
export function lossLimitWalk(
  caps: Pick<RealCaps, "perBet" | "maxTables" | "lossLimit">,
  exposure: Exposure,
  ladder: readonly number[],
): LossLimitWalk | null {
  const { lossLimit, maxTables, perBet } = caps;
  if (!(lossLimit > 0) || exposure.exposure === 0 || lossLimit >= exposure.exposure) return null;
  const positive = ladder.filter((amount) => amount > 0);
  const steps = positive.length > 0 ? positive.map((amount) => Math.min(amount, perBet)) : [perBet];
  let cumulative = 0;
  let stopStep = 0;
  for (const [index, step] of steps.entries()) {
    cumulative += step * maxTables;
    if (cumulative > lossLimit) {
      stopStep = index + 1;
      break;
    }
  }
  if (stopStep === 0) return null;
  const base = `손실 상한 ${money(lossLimit)}이 한 판 최대 금액 ${money(exposure.exposure)}(동시 테이블 ${maxTables} × ${exposure.label} ${money(exposure.basis)})보다 작습니다.`;
  const facts = { lossLimit, exposure: exposure.exposure, ceiling: exposure.ceiling, stopStep, cumulative };
  if (stopStep === 1) {
    const tables = exposure.basis > 0 ? Math.floor(lossLimit / exposure.basis) : 0;
    const advice =
      tables > 0
        ? ` 손실 상한을 ${money(exposure.exposure)} 이상으로 올리거나 동시 테이블을 ${tables}개 이하로 낮추세요.`
        : ` 손실 상한을 ${money(exposure.exposure)} 이상으로 올리거나 금액표를 낮추세요.`;
    return {
      ...facts,
      steps: steps.length,
      tone: "alert",
      tail: "첫 회차에 자동 중지될 수 있습니다.",
      detail: `⚠️ ${base} ${maxTables}건이 모두 접수되면 결과와 무관하게 첫 회차에 실베팅이 자동 중지됩니다.${advice}`,
    };
  }
  const whole = steps.reduce((sum, step) => sum + step * maxTables, 0);
  return {
    ...facts,
    steps: steps.length,
    tone: "note",
    tail: `${stopStep}단계에서 자동 중지될 수 있습니다.`,
    detail: `${base} 첫 판은 ${money((steps[0] ?? 0) * maxTables)}이라 첫 회차에는 멈추지 않지만, 동시 테이블이 모두 지면 ${stopStep}단계 누적 ${money(cumulative)}에서 실베팅이 자동 중지됩니다 — 금액표 ${steps.length}단계를 끝까지 가지 못합니다. 끝까지 가려면 손실 상한이 ${money(whole)} 이상이어야 하고, 그게 싫으면 동시 테이블·단계 금액을 낮추세요.`,
  };
}

/** The ladder's steps that go above the per-bet cap, told as the cut they will get; null when none does. */
export function ladderOverCap(ladder: readonly number[], cap: number): string | null {
  const positive = ladder.filter((amount) => amount > 0);
  const over = positive.filter((amount) => amount > cap);
  if (over.length === 0) return null;
  const first = positive[0] ?? 0;
  if (first > cap)
    return `단계 1금액 ${money(first)}이 한 번에 걸 수 있는 최대 ${money(cap)}을 넘습니다 — 금액표를 낮추세요. 그대로 시작하면 주문은 ${money(cap)}으로 축소되어 나갑니다.`;
  return `회수 단계 ${over.length}개(최고 ${money(Math.max(...over))})가 한 번에 걸 수 있는 최대 ${money(cap)}을 넘습니다 — 금액표를 낮추세요. 그대로 시작하면 그 단계는 전부 ${money(cap)}으로 축소되어 나가고, 화면이 보여 주는 회수는 계정에서 일어나지 않습니다.`;
}

/** An order's clamp as its chip: "95,550→80,000 상한", or "…→주문 안 함" when nothing went out. */
export const clampChip = (decided: number, sent: number): string =>
  sent > 0 ? `${formatAmount(decided)}→${formatAmount(sent)} 상한` : `${formatAmount(decided)}→주문 안 함`;

export const clampCountText = (count: number): string => `상한 축소 ${count}건`;
