// The start checklist above the grid: what still stands between the operator and a virtual run.

export type StepKey = "login" | "tables" | "start";
export type StepAction = "open_vendor" | "focus_vendor" | "pick_pattern" | "open_steps";

export const ACTION_LABELS: Readonly<Record<StepAction, string>> = {
  open_vendor: "업체 창 열기",
  focus_vendor: "업체 창 보기",
  pick_pattern: "서식 고르기",
  open_steps: "금액표 열기",
};

export interface ChecklistStep {
  key: StepKey;
  label: string;
  done: boolean;
  line: string | null;
  action: StepAction | null;
}

export interface ChecklistInput {
  vendorAvailable: boolean;
  vendorState: "closed" | "opening" | "open";
  canFocus: boolean;
  balanceRead: boolean;
  feed: "connected" | "reconnecting" | "disconnected" | null;
  tables: number;
  patternsNeeded: boolean;
  ladderActive: boolean;
  stopPending: boolean;
  edition?: "main" | "sibling";
  /** The speed board's view when the shown tables are the second vendor's speed tables. */
  speed?: "room" | "lobby" | null;
}

export function gameName(edition: ChecklistInput["edition"] = "main"): { name: string; object: string } {
  return edition === "sibling"
    ? { name: "룰렛 게임", object: "룰렛 게임을" }
    : { name: "바카라 멀티플레이", object: "바카라 멀티플레이를" };
}

export interface Checklist {
  steps: ChecklistStep[];
  ready: boolean;
}

export function checklist(input: ChecklistInput): Checklist {
  const game = gameName(input.edition);
  const open = input.vendorState === "open";
  const focus: StepAction | null = open && input.canFocus ? "focus_vendor" : null;
  const steps: ChecklistStep[] = [];
  const speed = input.speed ?? null;
  const loginDone = open && (input.balanceRead || speed !== null);
  if (input.vendorAvailable) {
    steps.push({
      key: "login",
      label: "업체 창에서 로그인",
      done: loginDone,
      line: loginDone
        ? null
        : input.vendorState === "closed"
          ? "업체 창을 열고 로그인하세요"
          : input.vendorState === "opening"
            ? "업체 창을 여는 중입니다"
            : "업체 창에서 로그인하세요",
      action: loginDone ? null : input.vendorState === "closed" ? "open_vendor" : focus,
    });
  }
  const tablesDone = input.feed === "connected" && input.tables > 0 && speed !== "lobby";
  let tablesLine: string | null = null;
  if (!tablesDone) {
    if (speed === "lobby") tablesLine = "업체 창에서 방에 들어가거나 아래에서 방을 고르세요";
    else if (speed === "room") tablesLine = "게임 화면이 멈췄습니다 · 업체 창을 새로고침하세요";
    else if (!open) tablesLine = `로그인한 뒤 ${game.object} 여세요`;
    else if (input.tables > 0 && input.feed === "reconnecting") tablesLine = "다시 연결하는 중입니다";
    else if (input.tables > 0) tablesLine = "연결이 끊겼습니다 · 업체 창을 확인하세요";
    else if (input.vendorAvailable) tablesLine = `업체 창에서 ${game.object} 여세요`;
    else tablesLine = "테이블을 기다리는 중입니다";
  }
  steps.push({
    key: "tables",
    label: speed === null ? `${game.name} 열기` : "SPEED 방에 들어가기",
    done: tablesDone,
    line: tablesLine,
    action: tablesDone ? null : focus,
  });
  const earlierDone = steps.every((step) => step.done);
  const ready = earlierDone && !input.patternsNeeded && input.ladderActive && !input.stopPending;
  steps.push({
    key: "start",
    label: ready ? "아래 «▶ 가상베팅 시작»을 누르세요 ↓" : "▶ 가상베팅 시작",
    done: false,
    line: ready
      ? null
      : input.patternsNeeded
        ? "서식을 먼저 고르세요"
        : !input.ladderActive
          ? "금액표를 먼저 켜세요"
          : earlierDone
            ? "중지 확인을 기다리는 중입니다"
            : "앞 단계를 먼저 끝내세요",
    action: input.patternsNeeded ? "pick_pattern" : !input.ladderActive ? "open_steps" : null,
  });
  // An action that an earlier step already offers is not offered again.
  const offered = new Set<StepAction>();
  for (const step of steps) {
    if (step.action && offered.has(step.action)) step.action = null;
    else if (step.action) offered.add(step.action);
  }
  return { steps, ready };
}

export function checklistIntro(vendorAvailable: boolean, edition: ChecklistInput["edition"] = "main"): string[] {
  const lines = [
    "업체 창에서 직접 로그인합니다. 잔액이 읽히면 ✓ 가 됩니다.",
    edition === "sibling"
      ? "업체 창에서 룰렛 게임을 엽니다. 방이 들어오면 ✓ 가 됩니다."
      : "업체 창에서 프라그마틱 «바카라 멀티플레이» 를 엽니다. 테이블이 들어오면 ✓ 가 됩니다.",
    `가상베팅을 시작합니다. 돈은 나가지 않습니다.${edition === "sibling" ? "" : " 실베팅은 하단바의 «▶ 실베팅 시작» 에서만 켭니다."}`,
  ];
  const shown = vendorAvailable ? lines : lines.slice(1);
  return shown.map((line, index) => `${"①②③"[index]} ${line}`);
}
