// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { normaliseSettings } from "../../domain/ai";
import { readRealToday } from "../../domain/real";
import { starterPattern } from "../../domain/strategy";
import { LiveController } from "../../state/live/liveController";
import { LiveProvider, StoreProvider } from "../../state/providers";
import { SessionController } from "../../state/session";
import { TID } from "../../ui/testIds";
import { aiControllers } from "../ai/aiContext";
import { RealArmHost } from "./RealArmHost";

const AI = "evo-practice-chop";

function mount(withPattern: boolean, options: { following?: boolean; before?: (live: LiveController) => void } = {}) {
  const live = new LiveController(new SessionController(null), null);
  const pattern = starterPattern("bb-b", 1);
  if (!pattern) throw new Error("no starter");
  live.setStrategy({ patterns: withPattern ? [pattern] : [], ladder: [10_000, 20_000, 40_000] });
  options.before?.(live);
  const follow = {
    aiId: AI,
    aiName: "연습 엇갈림",
    active: true,
    startedAt: null,
    stoppedAt: null,
    stopReason: null,
    settings: normaliseSettings({ multiplier: 2 }),
    statsSince: null,
    pairAiIds: [],
  };
  aiControllers(live).ai.store.setState({
    follows: options.following === false ? {} : { [AI]: follow },
    entries: [
      {
        profile: { id: AI, name: "연습 엇갈림", logic: { ladder: [10_000, 20_000, 40_000] } },
        stats: { returnPct: 0, winRatePct: 0, decisions: 0, followers: 1, maxDrawdownPct: 0 },
        decisions: [],
        equity: [],
      },
    ],
  });
  show(live);
  return live;
}

function show(live: LiveController): void {
  render(
    <StoreProvider session={live.session}>
      <LiveProvider live={live}>
        <RealArmHost onClose={() => {}} />
      </LiveProvider>
    </StoreProvider>,
  );
}

beforeEach(() => localStorage.clear());
afterEach(cleanup);

describe("the arming dialog with a followed AI", () => {
  it("names the AI, says no AI has an edge, asks for the login id and offers to bet the AI alone", async () => {
    const live = mount(true);
    const dialog = screen.getByTestId(TID.realArmDialog);
    expect(dialog.textContent).toContain("어느 AI 도 우위가 증명되지 않았습니다");
    expect(dialog.textContent).toContain("🎯 거는 것 서식 BB ▶ B · 따라가기 연습 엇갈림");
    expect(screen.getByTestId(TID.realArmUidHint).textContent).toBe(
      "AI 따라가기는 사이트 로그인 아이디가 있어야 겁니다",
    );
    // Without a copy-capable connection the copies stay virtual, and the dialog says so.
    expect(screen.getByTestId(TID.realArmCopyNotice).textContent).toBe("🤖 따라가는 AI 1개 · 복사 실행 지원 안 함");
    await act(async () => fireEvent.click(screen.getByTestId(TID.realArmAiOnly)));
    expect(live.state.strategy.patterns.map((entry) => entry.active)).toEqual([false]);
    expect(live.state.logs.map((line) => line.text)).toContain(
      "[서식 관리] AI 만 걸기 — 켜 둔 서식을 껐습니다(뱅커 둘 뒤 뱅커). 다시 켜려면 설정 → 서식 관리.",
    );
    expect(screen.queryByTestId(TID.realArmAiOnly)).toBeNull();
  });

  it("prices an AI-only round by the AI's largest stake, not by the ladder on every table", () => {
    mount(false);
    // 40,000 at the AI's top step, doubled: one stake, under the copies' own cap.
    expect(screen.getByTestId(TID.realArmExposure).textContent).toMatch(
      /^한 판 최대 금액 80,000원 = AI 1개 × 80,000원/,
    );
    expect(screen.queryByTestId(TID.realArmAiOnly)).toBeNull();
  });
});

describe("the arming dialog's guards", () => {
  it("asks for the login id the page found missing, and starts nothing without one", () => {
    localStorage.setItem("tolvek-user.live-vendor-uid", "stored_id");
    mount(true, { following: false, before: (live) => live.real.store.setState({ needUid: true }) });
    expect(screen.getByTestId(TID.realArmUidHint).textContent).toBe(
      "사이트 로그인 아이디를 넣어 주세요 — 넣어야 주문이 나갑니다",
    );
    fireEvent.change(screen.getByTestId(TID.realArmUid), { target: { value: "" } });
    expect((screen.getByTestId(TID.realArmSubmit) as HTMLButtonElement).disabled).toBe(true);
  });

  it("checks a typed login id with the shared texts, and refuses an empty one the page asked for", async () => {
    mount(true, { following: false, before: (live) => live.real.store.setState({ needUid: true }) });
    const field = screen.getByTestId(TID.realArmUid);
    fireEvent.change(field, { target: { value: "id with space" } });
    expect(screen.getByTestId(TID.realArmDialog).textContent).toContain(
      "사이트 로그인 아이디는 영문 · 숫자와 _ @ . - 만 쓸 수 있습니다.",
    );
    expect((screen.getByTestId(TID.realArmSubmit) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(field, { target: { value: "a".repeat(65) } });
    expect((screen.getByTestId(TID.realArmSubmit) as HTMLButtonElement).disabled).toBe(true);
    // The field's tip opens on a press, and says where the password goes.
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "사이트 로그인 아이디 설명" })));
    expect(screen.getByRole("dialog", { name: "사이트 로그인 아이디" }).textContent).toContain(
      "비밀번호는 여기 넣지 않습니다",
    );
    fireEvent.change(field, { target: { value: "ok_id@site.kr" } });
    expect(screen.getByTestId(TID.realArmDialog).textContent).not.toContain("만 쓸 수 있습니다");
    expect((screen.getByTestId(TID.realArmSubmit) as HTMLButtonElement).disabled).toBe(false);
  });

  it("tells where the loss limit stops the ladder, and the steps a run limit cuts", () => {
    mount(true, { following: false });
    fireEvent.change(screen.getByTestId(TID.realArmLossLimit), { target: { value: "100000" } });
    // 10,000, 20,000 and 40,000 on three tables lose 30,000, 90,000, then 210,000.
    expect(screen.getByTestId(TID.realArmLossLimitWarning).textContent).toBe(
      "손실 상한 100,000원이 한 판 최대 금액 120,000원보다 작습니다 — 3단계에서 자동 중지될 수 있습니다.",
    );
    expect(screen.queryByTestId(TID.realArmLadderWarning)).toBeNull();
    fireEvent.change(screen.getByTestId(TID.realArmPerSession), { target: { value: "30000" } });
    expect(screen.getByTestId(TID.realArmLadderWarning).textContent).toBe(
      "⚠️ 단계 금액 초과 — 주문은 30,000원으로 줄어듭니다.",
    );
  });

  it("tells today's real result under the daily limit, and only while it is today's", () => {
    const today = { result: -12_000, dailyLossLimit: 300_000, day: "2026-12-28", updatedAt: "2026-12-28T03:00:00Z" };
    const shown = (day: string) => {
      cleanup();
      const record = readRealToday({ ...today, day }, Date.now());
      mount(true, { following: false, before: (live) => live.real.store.setState({ today: record }) });
      return screen.queryByTestId(TID.realArmToday)?.textContent ?? null;
    };
    const seoulToday = new Date(Date.now() + 9 * 3_600_000).toISOString().slice(0, 10);
    expect(shown(seoulToday)).toBe("오늘 −12,000원 · 하루 한도 −300,000원");
    expect(shown("2020-01-01")).toBeNull();
  });
});

describe("the arming dialog on Evolution tables", () => {
  it("raises a ladder below the vendor's minimum by the ladder's own scaling, and logs the change", async () => {
    const live = new LiveController(new SessionController(null), null);
    live.setStrategy({ ladder: [1_000, 2_000, 4_000, 7_000] });
    live.store.setState({ tables: [{ id: "evo_a", provider: "evolution" }] as never });
    show(live);
    await act(async () => fireEvent.click(screen.getByTestId(TID.realArmLadderRaise)));
    // 7,000 × 10 rounds to whole ten-thousands.
    expect(live.state.strategy.ladder).toEqual([10_000, 20_000, 40_000, 70_000]);
    expect(live.state.logs.map((line) => line.text)).toContain(
      "[단계 설정] 에볼루션은 1만원부터 — 금액표를 1,000 · 2,000 · 4,000 · 7,000 → 10,000 · 20,000 · 40,000 · 70,000 로 바꿨습니다.",
    );
  });

  it("raises the active step preset too, outside a run, under the headline as written", async () => {
    const live = new LiveController(new SessionController(null), null);
    const preset = {
      id: "p1",
      type: "martingale" as const,
      name: "1천 시작 마틴",
      amounts: [1_000, 2_000, 4_000],
      active: true,
      stopOnWin: false,
      stopOnMaxStepLose: false,
      dalembertMaxStep: 0,
    };
    live.setStrategy({ stepPresets: [preset], ladder: [1_000, 2_000, 4_000] });
    live.store.setState({ tables: [{ id: "evo_a", provider: "evolution" }] as never });
    show(live);
    expect(screen.getByTestId(TID.realArmEvoMin).textContent).toContain("⚠️ 에볼루션은 1만원부터 걸립니다");
    await act(async () => fireEvent.click(screen.getByTestId(TID.realArmLadderRaise)));
    expect(live.state.strategy.stepPresets[0]).toMatchObject({
      name: "1만 시작 마틴",
      amounts: [10_000, 20_000, 40_000],
    });
    expect(live.state.strategy.ladder).toEqual([10_000, 20_000, 40_000]);
    expect(live.state.logs.map((line) => line.text)).toContain(
      "[단계 설정] 에볼루션은 1만원부터 — 금액표를 1,000 · 2,000 · 4,000 → 10,000 · 20,000 · 40,000 로 바꿨습니다.",
    );
  });
});
