// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { StepPreset } from "../../domain/strategy";
import { LiveController } from "../../state/live/liveController";
import { LiveProvider, StoreProvider } from "../../state/providers";
import { SessionController } from "../../state/session";
import { KEYS } from "../../state/storage";
import { DashboardUiProvider, dashActions } from "../../ui/dashboardUi";
import { TID } from "../../ui/testIds";
import { ConditionsTab } from "./conditions/ConditionsTab";
import { PatternsTab } from "./patterns/PatternsTab";
import { SettingsPanel } from "./SettingsPanel";
import { StepsTab } from "./steps/StepsTab";
import { TablesTab } from "./tables/TablesTab";

function mount(ui: ReactNode): LiveController {
  const live = new LiveController(new SessionController(null), null);
  render(
    <StoreProvider session={live.session}>
      <LiveProvider live={live}>
        <DashboardUiProvider>{ui}</DashboardUiProvider>
      </LiveProvider>
    </StoreProvider>,
  );
  return live;
}

const byId = (id: string) => screen.getByTestId(id);
const type = (id: string, value: string) => fireEvent.change(byId(id), { target: { value } });
const click = async (id: string) => {
  await act(async () => {
    fireEvent.click(byId(id));
  });
};
const press = async (key: string, target: Element = document.activeElement ?? document.body) => {
  await act(async () => {
    fireEvent.keyDown(target, { key });
  });
};
/** Lets the dialogs take their first focus, which they do one frame after opening. */
const frame = () => act(() => new Promise((resolve) => requestAnimationFrame(() => resolve(null))));
const stored = () => JSON.parse(localStorage.getItem(KEYS.liveStrategy) ?? "{}");
const logTexts = (live: LiveController) => live.state.logs.map((line) => line.text);

beforeEach(() => localStorage.clear());
afterEach(cleanup);

describe("the pattern editor", () => {
  it.each([
    [
      "two sequences on one line",
      "ppb-p : bpb-b",
      [
        ["P", "P", "B"],
        ["B", "P", "B"],
      ],
      ["P", "B"],
    ],
    [
      "one sequence a line",
      "PB-P\nBB-B",
      [
        ["P", "B"],
        ["B", "B"],
      ],
      ["P", "B"],
    ],
  ])("stores %s as the condition table", async (_, text, conditions, bets) => {
    const live = mount(<PatternsTab />);
    await click(TID.patternsCreate);
    type(TID.patternText, text);
    await click(TID.patternSave);
    expect(stored().entries.map((entry: { pattern: string[] }) => entry.pattern)).toEqual(conditions);
    expect(stored().entries.map((entry: { bet: string }) => entry.bet)).toEqual(bets);
    expect(logTexts(live)).toContain("[서식 설정 변경] 서식이 1개 활성화 되었습니다.");
  });

  it("refuses a malformed line with a notice that the keyboard closes, keeping what was typed", async () => {
    mount(<PatternsTab />);
    await click(TID.patternsCreate);
    type(TID.patternText, "PP-BB");
    await click(TID.patternSave);
    await frame();
    expect(byId(TID.settingsNotice).textContent).toContain("1번째 줄의 형식이 올바르지 않습니다.");
    expect(document.activeElement).toBe(byId(TID.settingsNoticeOk));
    await press("Escape");
    expect(screen.queryByTestId(TID.settingsNotice)).toBeNull();
    expect((byId(TID.patternText) as HTMLTextAreaElement).value).toBe("PP-BB");
    expect(stored().patterns ?? []).toEqual([]);
  });

  it("locks a pattern in digest form and opens it only with its digits", async () => {
    mount(<PatternsTab />);
    await click(TID.patternsCreate);
    type(TID.patternText, "PB-P");
    await click(TID.patternDetails);
    type(TID.patternLock, "2468");
    await click(TID.patternSave);
    await waitFor(() => expect(stored().patterns).toHaveLength(1));
    const [pattern] = stored().patterns;
    expect(pattern.password).toMatch(/^sha256\$/);
    expect(JSON.stringify(stored())).not.toContain("2468");

    await click(TID.patternEdit(pattern.id));
    type(TID.patternUnlockDigits, "1357");
    await click(TID.patternUnlockSubmit);
    await waitFor(() => expect(byId(TID.patternUnlock).textContent).toContain("비밀번호가 일치하지 않습니다."));
    type(TID.patternUnlockDigits, "2468");
    await click(TID.patternUnlockSubmit);
    await waitFor(() => expect(screen.queryByTestId(TID.patternUnlock)).toBeNull());
    expect((byId(TID.patternLock) as HTMLInputElement).value).toBe("2468");
  });

  it("deletes only after the confirmation, and logs the deletion of an active pattern", async () => {
    const live = mount(<PatternsTab />);
    await click(TID.patternsCreate);
    type(TID.patternText, "PB-P");
    await click(TID.patternSave);
    const [pattern] = stored().patterns;
    await click(TID.patternDelete(pattern.id));
    await frame();
    expect(document.activeElement).toBe(byId(TID.settingsDeleteCancel));
    await click(TID.settingsDeleteConfirm);
    expect(stored().patterns).toEqual([]);
    expect(stored().entries).toEqual([]);
    expect(logTexts(live).filter((text) => text.includes("0개 활성화"))).toHaveLength(1);
  });
});

describe("the ladder and preset editor", () => {
  const create = async (fields: { system?: string; amounts?: string; start?: string; change?: string }) => {
    await click(TID.stepsCreate);
    if (fields.system) fireEvent.change(byId(TID.stepSystem), { target: { value: fields.system } });
    if (fields.amounts !== undefined) type(TID.stepAmounts, fields.amounts);
    if (fields.start !== undefined) type(TID.stepStart, fields.start);
    if (fields.change !== undefined) type(TID.stepChange, fields.change);
    await click(TID.stepSave);
  };

  it.each([
    ["a martingale ladder", { amounts: "1000\n2000\n4000" }, "martingale", [1_000, 2_000, 4_000]],
    ["zeros kept and empty lines dropped", { amounts: "0\n\n5,000" }, "martingale", [0, 5_000]],
    ["a paroli ladder", { system: "paroli", amounts: "10000\n20000" }, "paroli", [10_000, 20_000]],
    ["a d'Alembert start and change", { system: "dalembert", start: "5000", change: "1000" }, "dalembert", null],
  ])("stores %s as the ladder in force", async (_, fields, system, ladder) => {
    mount(<StepsTab />);
    await create(fields);
    expect(stored().system).toBe(system);
    if (ladder) expect(stored().ladder).toEqual(ladder);
    else expect([stored().ladder.length, stored().ladder[0], stored().ladder[29]]).toEqual([30, 5_000, 34_000]);
  });

  it("empties the ladder when the last preset is deleted, as the log then says", async () => {
    const live = mount(<StepsTab />);
    await create({ amounts: "3000\n6000" });
    expect(stored().ladder).toEqual([3_000, 6_000]);
    const [preset] = stored().stepPresets as StepPreset[];
    await click(TID.stepDelete(preset?.id ?? ""));
    await click(TID.settingsDeleteConfirm);
    expect(stored().stepPresets).toEqual([]);
    expect(stored().ladder).toEqual([]);
    expect(logTexts(live).at(-1)).toBe("[단계 설정 변경] 모든 단계 설정이 해제되었습니다.");
  });

  it("switches the other preset off when one is switched on", async () => {
    mount(<StepsTab />);
    await create({ amounts: "1000" });
    await create({ amounts: "2000" });
    const [first, second] = stored().stepPresets as StepPreset[];
    expect([first?.active, second?.active]).toEqual([false, true]);
    await click(TID.stepSwitch(first?.id ?? ""));
    expect((stored().stepPresets as StepPreset[]).map((preset) => preset.active)).toEqual([true, false]);
    expect(stored().ladder).toEqual([1_000]);
  });
});

describe("the betting conditions editor", () => {
  it.each([
    ["an emptied wait", TID.condField("waitAfterLoss"), "", { waitAfterLoss: 0 }],
    ["a profit cap typed plainly", TID.condField("stopWin"), "1500000", { stopWin: 1_500_000 }],
    ["a jump step of 0", TID.condStartJump, "0", { startJumpStep: 4 }],
  ])("stores %s", async (_, field, value, expected) => {
    const live = mount(<ConditionsTab />);
    if (field === TID.condStartJump) await click(TID.condRoomPill("start"));
    type(field, value);
    expect(byId(TID.condApply).textContent).toBe("💾 변경된 설정 적용하기");
    await click(TID.condApply);
    expect(stored()).toMatchObject(expected);
    expect(byId(TID.condApply).textContent).toBe("✅ 설정 적용 됨");
    expect(logTexts(live).at(-1)).toMatch(/^\[베팅 조건 변경\] .+ 설정이 적용되었습니다\.$/);
  });

  it("refuses a start above the end, marks the field, and writes nothing", async () => {
    mount(<ConditionsTab />);
    type(TID.condField("betFrom"), "50");
    type(TID.condField("betTo"), "20");
    await click(TID.condApply);
    expect(byId(TID.settingsNotice).textContent).toContain("시작(50)이 끝(20)보다 클 수 없습니다");
    await click(TID.settingsNoticeOk);
    expect(byId(TID.condFieldError("betFrom")).textContent).toBe("시작 · 시작(50)이 끝(20)보다 클 수 없습니다");
    expect(byId(TID.condApply).textContent).toBe("⚠️ 허용 범위 밖 1칸");
    expect(localStorage.getItem(KEYS.liveStrategy)).toBeNull();
  });
});

describe("the visible tables filter", () => {
  it("stores the hidden tables and the trimmed keywords, and counts what stays connected", async () => {
    const live = mount(<TablesTab />);
    expect(byId(TID.tablesApply).textContent).toBe("💾 변경된 테이블 설정 적용하기");
    type(TID.tablesKeywords, " 스피드 ,, VIP ");
    await click(TID.tablesApply);
    expect(JSON.parse(localStorage.getItem(KEYS.keywords) ?? "null")).toEqual(["스피드", "VIP"]);
    expect(byId(TID.tablesApply).textContent).toBe("✅ 설정 적용 완료 (대시보드 연동 됨)");
    expect(logTexts(live).at(-1)).toBe("[테이블 변경] 0개 방이 연결되었습니다.");
  });
});

describe("the settings panel", () => {
  beforeEach(() => {
    dashActions.selectTab("patterns");
    dashActions.openSettings();
  });

  it("moves between tabs with the arrow, Home and End keys, wrapping", async () => {
    mount(<SettingsPanel />);
    const moves: [string, string][] = [
      ["ArrowLeft", "help"],
      ["ArrowRight", "patterns"],
      ["ArrowRight", "steps"],
      ["End", "help"],
      ["Home", "patterns"],
    ];
    for (const [key, tab] of moves) {
      await press(key, byId(TID.settingsTab("patterns")));
      expect(byId(TID.settingsTab(tab)).getAttribute("aria-selected")).toBe("true");
      expect(document.activeElement).toBe(byId(TID.settingsTab(tab)));
    }
  });

  it("marks a tab that holds a draft and names it on the close button; Escape closes the panel", async () => {
    mount(<SettingsPanel />);
    await screen.findByTestId(TID.patternsCreate, {}, { timeout: 10_000 });
    await click(TID.patternsCreate);
    type(TID.patternText, "PB-P");
    expect(screen.getByTestId(TID.settingsTabDirty("patterns"))).toBeTruthy();
    expect(byId(TID.settingsClose).getAttribute("aria-label")).toBe("설정 닫기 (미적용 변경: 서식 관리)");
    // The draft survives a visit to another tab.
    await click(TID.settingsTab("logs"));
    await click(TID.settingsTab("patterns"));
    expect((byId(TID.patternText) as HTMLTextAreaElement).value).toBe("PB-P");
    await press("Escape", byId(TID.settingsTab("patterns")));
    expect(byId(TID.settingsPanel).getAttribute("aria-hidden")).toBe("true");
  });
});
