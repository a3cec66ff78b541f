import { type ReactNode, useEffect, useId, useMemo, useState } from "react";
import { AXIS_SIDES, POLICY_LABELS } from "../../../domain/roulette";
import {
  DISTRIBUTION_TYPES,
  type DistributionType,
  hasRules,
  PICTURE_CELLS,
  type PictureMark,
  ROOM_LABELS,
  ROOM_MODES,
  ROOM_NAMES,
  type RoomMode,
} from "../../../domain/strategy";
import { isSiblingEdition } from "../../../state/edition";
import { useLive, useLiveController } from "../../../state/providers";
import { rouletteSettings } from "../../../state/rouletteSettings";
import { useReportDraft } from "../../../ui/draftContext";
import { InfoTip } from "../../../ui/InfoTip";
import { TID } from "../../../ui/testIds";
import { useVisibleTables } from "../useVisibleTables";
import { groupDigits } from "../widgets/helpers";
import type { Notice } from "../widgets/notice";
import { NoticeModal, Pills, SectionHead, Switch, SwitchRow, UnitInput } from "../widgets/settingsWidgets";
import {
  applyConditions,
  applyLabel,
  type ConditionsDraft,
  cellLabel,
  draftFrom,
  fieldNote,
  fieldOf,
  isAmountField,
  isTarget,
  markCell,
  type NumberKey,
  pictureCountLine,
  resetTip,
  sameConditions,
  switchTarget,
  targetCount,
} from "./conditionsDraft";

const ROOM_NOTES: Partial<Record<RoomMode, string>> = {
  single: "※ 한 번에 한 방만 베팅합니다. 유지 횟수만큼 같은 방을 잡고, 반전이 나오면 즉시 다른 방으로 넘어갑니다.",
  start: "※ 슈 교체를 확인한 방부터 셉니다. 접속 직후에는 각 방이 새 슈를 시작할 때까지 기다립니다.",
  picture: "※ 서식을 쓰지 않습니다. 격자에 마킹한 회차에만 베팅하고, 베팅 구간·적중/미적중 대기는 무시됩니다.",
  distribution: "※ 분배가 시작되면 수동 베팅과 단계 조작이 잠깁니다.",
};

const PILL_PREFIX: Partial<Record<RoomMode, string>> = { picture: "🎨 ", distribution: "🔥 " };

const DISTRIBUTION_TYPE_LABELS: Readonly<Record<DistributionType, string>> = {
  group_sync: "대그룹 맞춤",
  subgroup_sync: "소그룹 맞춤",
  subgroup_async: "소그룹 비동기",
  two_step: "2단계 분배",
};

/** Fields whose test id the shared table names on its own. */
const FIELD_TEST_IDS: Partial<Record<NumberKey, string>> = {
  singleHoldOnLoss: TID.condSingleHoldLoss,
  singleHoldOnWin: TID.condSingleHoldWin,
  startFromRound: TID.condStartFrom,
  startJumpStep: TID.condStartJump,
  distributionTriggerStep: TID.condDistTrigger,
};

const PICTURE_OFF_TIP =
  "그림방에서는 베팅 구간·대기 횟수를 쓰지 않습니다(마킹한 회차대로만 베팅). 값은 그대로 보관됩니다.";

const TIPS = {
  startFromRound: "슈가 새로 시작된 방에서 입력한 회차(타이 무시)부터 설정한 서식에 따라 베팅을 시작합니다.",
  waitAfterWin: "그 방에서 맞힌 뒤 이만큼 판을 쉬고 다시 서식을 찾습니다. 0 은 쉬지 않습니다.",
  waitAfterLoss: "그 방에서 틀린 뒤 이만큼 판을 쉬고 다시 서식을 찾습니다. 0 은 쉬지 않습니다.",
  alertStep:
    "어느 방이 이 단계 이상으로 걸면 현황판에 «⚠️ 위험 알림» 줄과 경고음이 나옵니다. 알림만 하고 베팅은 그대로입니다. 0 은 끔입니다.",
  stopWin: "이번 실행 수익이 이 금액에 닿으면 자동 베팅을 멈춥니다. 0 은 사용하지 않음입니다.",
  restartAfterMinutes:
    "수익 상한 · 손실 도달로 멈춘 뒤 이 시간이 지나면 1단계부터 새로 시작합니다(이 프로그램이 켜져 있을 때). 실베팅은 수익 상한으로 멈췄을 때만 같은 한도로 다시 켜고, 손실 도달로 멈추면 켜지 않습니다. 실행 중에 바꿔도 그 실행에 적용됩니다. 0 은 사용하지 않음입니다.",
  stopLoss:
    "이번 실행 손실이 이 금액이 되면 자동 베팅을 멈춥니다. 실베팅 켜기의 «손실 상한» 과 둘 다 지키고, 먼저 닿는 쪽에서 멈춥니다. 0 은 사용하지 않음입니다.",
  distributionTriggerStep: "입력한 단계부터 분배 과정이 시작됩니다. 2단계 분배에서는 2단계로 고정됩니다.",
} as const;

/** The roulette edition's shorter tips: one ladder, no AI follows, and real play is not offered. */
const SIBLING_TIPS = {
  waitAfterWin: "맞힌 뒤 이만큼 판을 쉬고 다시 겁니다. 0 은 쉬지 않습니다.",
  waitAfterLoss: "틀린 뒤 이만큼 판을 쉬고 다시 겁니다. 0 은 쉬지 않습니다.",
  restartAfterMinutes:
    "수익 상한 · 손실 도달로 멈춘 뒤 이 시간이 지나면 1단계부터 새로 시작합니다(이 프로그램이 켜져 있을 때). 실행 중에 바꿔도 그 실행에 적용됩니다. 0 은 사용하지 않음입니다.",
  stopLoss: "이번 실행 손실이 이 금액이 되면 자동 베팅을 멈춥니다. 0 은 사용하지 않음입니다.",
} as const;

/** Where reverse betting applies in the roulette edition: the outside bets, with the sides of the chosen axis. */
function siblingReverseTip(): string {
  const sides = AXIS_SIDES[rouletteSettings.getState().axis];
  return `«${POLICY_LABELS.outside}» 에서 서식이 고른 쪽의 반대쪽에 겁니다(${sides.B} ↔ ${sides.P}). 다른 거는 방식에는 쓰이지 않습니다.`;
}

/** The "베팅 조건" tab: room mode, common options and target tables, applied together. */
export function ConditionsTab() {
  const sibling = isSiblingEdition();
  const live = useLiveController();
  const strategy = useLive((state) => state.strategy);
  const storedTargets = useLive((state) => state.targets);
  const received = useLive((state) => state.tables.length);
  const running = useLive((state) => state.run === "running");
  const runStrategy = useLive((state) => state.runStrategy);
  const engine = useLive((state) => state.mode);
  const visibleTables = useVisibleTables();
  const visible = useMemo(() => visibleTables.map((table) => table.id), [visibleTables]);
  const applied = useMemo(() => draftFrom(strategy, storedTargets), [strategy, storedTargets]);
  const [forms, setForms] = useState({ draft: applied, base: applied });
  const [marked, setMarked] = useState<NumberKey[]>([]);
  const [selected, setSelected] = useState(0);
  const [notice, setNotice] = useState<Notice | null>(null);

  // A change made elsewhere becomes the applied form; an untouched draft follows it.
  useEffect(() => {
    setForms((forms) =>
      sameConditions(forms.draft, forms.base) ? { draft: applied, base: applied } : { ...forms, base: applied },
    );
  }, [applied]);

  const { draft } = forms;
  const changed = !sameConditions(draft, forms.base);
  useReportDraft(changed);
  const tables = { received, visible };
  const set = (fields: Partial<ConditionsDraft>) =>
    setForms((forms) => ({ ...forms, draft: { ...forms.draft, ...fields } }));
  const button = applyLabel(draft, changed, tables, marked, sibling);

  const apply = () => {
    const result = applyConditions(draft, live.state.strategy, tables, sibling);
    if ("notice" in result) {
      if (result.marked) setMarked(result.marked);
      setNotice(result.notice);
      return;
    }
    setMarked([]);
    live.setStrategy(result.patch);
    if (!sibling) live.setTargets(result.targets);
    const next = draftFrom(live.state.strategy, live.state.targets);
    setForms({ draft: next, base: next });
    live.log("system", result.line);
  };

  const numberField = (key: NumberKey, options: { disabled?: boolean; tip?: string; placeholder?: string } = {}) => (
    <NumberField
      key={key}
      fieldKey={key}
      draft={draft}
      marked={marked}
      sibling={sibling}
      onChange={(value) => set({ [key]: isAmountField(key) ? groupDigits(value) : value })}
      {...options}
    />
  );

  const picture = draft.roomMode === "picture";
  const tips = sibling ? { ...TIPS, ...SIBLING_TIPS } : TIPS;
  // The amounts, stops and switches after the waits, and the apply button: the same in both editions.
  const laterOptions = (
    <>
      {numberField("resetTargetProfit", { tip: resetTip(draft.resetTargetProfit, sibling) })}
      {numberField("alertStep", { tip: tips.alertStep })}
      {numberField("stopWin", { tip: tips.stopWin })}
      {numberField("restartAfterMinutes", { tip: tips.restartAfterMinutes })}
      {numberField("stopLoss", { tip: tips.stopLoss })}
      <SwitchRow
        label="역베팅"
        checked={draft.reverse}
        testId={TID.condReverse}
        tip={sibling ? siblingReverseTip() : "서식과 AI 따라가기 모두 반대쪽으로 겁니다(플레이어 · 뱅커를 바꿉니다)."}
        onChange={(reverse) => set({ reverse })}
      />
      <SwitchRow
        label="잔액 부족 시 올인"
        checked={draft.allInOnShortage}
        testId={TID.condAllIn}
        onChange={(allInOnShortage) => set({ allInOnShortage })}
      />
    </>
  );
  const footer = (
    <>
      <button
        type="button"
        className="hb-set-save hb-cond-apply"
        data-room={draft.roomMode}
        data-state={button.state}
        disabled={button.state === "applied"}
        data-testid={TID.condApply}
        onClick={apply}
      >
        {button.label}
      </button>
      {notice && <NoticeModal notice={notice} onClose={() => setNotice(null)} />}
    </>
  );
  if (sibling) {
    return (
      <div className="hb-cond">
        <h2 className="hb-set-tab-title">🎯 베팅 조건 설정</h2>
        {running && (
          <p className="hb-set-running" data-testid={TID.condRunningNotice}>
            ▶ 지금 실행은 시작할 때의 설정으로 진행 중입니다. 여기서 바꾼 값은 다음 실행부터 적용됩니다.
          </p>
        )}
        {strategy.roomMode !== "multi" && (
          <section className="hb-cond-section" data-testid={TID.condStaleRoom}>
            <p className="hb-set-warn">⚠️ 예전에 정한 설정이 남아 있어 베팅이 나가지 않을 수 있습니다.</p>
            <button
              type="button"
              className="hb-set-secondary"
              data-testid={TID.condStaleRoomFix}
              onClick={() => set({ roomMode: "multi", naturalOnly: false, carryStep: false })}
            >
              기본으로 맞추기
            </button>
          </section>
        )}
        <section className="hb-cond-section">
          <SectionHead title="공통 옵션" />
          {numberField("waitAfterWin", { tip: tips.waitAfterWin })}
          {numberField("waitAfterLoss", { tip: tips.waitAfterLoss })}
          {laterOptions}
        </section>
        {footer}
      </div>
    );
  }
  return (
    <div className="hb-cond">
      <h2 className="hb-set-tab-title">🎯 베팅 조건 설정</h2>

      <section className="hb-cond-section">
        <SectionHead title="1. 방 고르기" />
        <div className="hb-cond-rooms" role="radiogroup" aria-label="방 운용">
          {ROOM_MODES.map((mode) => (
            // biome-ignore lint/a11y/useSemanticElements: a pill button of a radio group, drawn as the group's look asks
            <button
              key={mode}
              type="button"
              role="radio"
              className="hb-set-pill hb-cond-room"
              data-room={mode}
              aria-checked={draft.roomMode === mode}
              data-testid={TID.condRoomPill(mode)}
              onClick={() => set({ roomMode: mode })}
            >
              {draft.roomMode === mode ? "" : (PILL_PREFIX[mode] ?? "")}
              {ROOM_NAMES[mode]}
            </button>
          ))}
        </div>
        {running && runStrategy && (
          <p className="hb-set-running" data-engine={engine} data-testid={TID.condRunningNotice}>
            ▶ 지금 돌고 있는 방 운용: {ROOM_LABELS[runStrategy.roomMode]} ·{" "}
            {engine === "server" ? "서버 판단" : "이 PC 판단"}. 여기서 바꾼 값은 다음 실행부터 적용됩니다.
          </p>
        )}
        {ROOM_NOTES[draft.roomMode] && (
          <p className="hb-cond-note" data-testid={TID.condRoomNotice}>
            {ROOM_NOTES[draft.roomMode]}
          </p>
        )}
        <RoomOptions
          draft={draft}
          set={set}
          numberField={numberField}
          rulesActive={hasRules(strategy)}
          selected={selected}
          onSelect={setSelected}
        />
      </section>

      <section className="hb-cond-section">
        <SectionHead title="2. 공통 옵션" />
        <SwitchRow
          label="슈 교체 시 단계 초기화"
          checked={draft.resetOnShuffle}
          testId={TID.condResetOnShuffle}
          onChange={(resetOnShuffle) => set({ resetOnShuffle })}
        />
        <div className="hb-cond-group" data-off={picture ? "on" : undefined}>
          <div className="hb-cond-group-head">
            <span className="hb-set-label">
              베팅 구간
              <InfoTip label="베팅 구간 설명">
                슈(카드 한 벌) 안에서 몇 번째 판부터 몇 번째 판까지만 겁니다. 타이는 세지 않습니다. 1 ~ 999 는 처음부터
                끝까지입니다.
              </InfoTip>
            </span>
            {picture && <PictureOff />}
          </div>
          <div className="hb-cond-range">
            {numberField("betFrom", { disabled: picture, placeholder: "1" })}
            <span aria-hidden="true">~</span>
            {numberField("betTo", { disabled: picture, placeholder: "999" })}
          </div>
          {numberField("waitAfterWin", { disabled: picture, tip: TIPS.waitAfterWin })}
          {numberField("waitAfterLoss", { disabled: picture, tip: TIPS.waitAfterLoss })}
        </div>
        {laterOptions}
      </section>

      <section className="hb-cond-section">
        <SectionHead
          title={`3. 걸 테이블 ${targetCount(draft.targets, visible)} / ${visible.length}개`}
          tip="자동 판단이 베팅을 내는 테이블입니다. 숨긴 테이블·제외 키워드는 테이블 설정 탭에서 다룹니다."
        />
        {visibleTables.length === 0 ? (
          <p className="hb-set-hint">⏳ 표시할 테이블 데이터가 없습니다.</p>
        ) : (
          <>
            <button
              type="button"
              className="hb-set-secondary"
              disabled={draft.targets.length === 0}
              data-testid={TID.condTargetsAll}
              onClick={() => set({ targets: [] })}
            >
              ✅ 전체 선택
            </button>
            <ul className="hb-cond-targets">
              {visibleTables.map((table) => {
                const on = isTarget(draft.targets, table.id);
                return (
                  <li key={table.id} className="hb-cond-target" data-target={on ? "on" : "off"}>
                    <span className="hb-cond-target-name">{table.name}</span>
                    <span className="hb-cond-target-state">{on ? "걸기" : "안 걸기"}</span>
                    <Switch
                      checked={on}
                      label={`${table.name} 걸기`}
                      testId={TID.condTarget(table.id)}
                      onChange={() => {
                        const result = switchTarget(draft.targets, visible, table.id);
                        if ("notice" in result) setNotice(result.notice);
                        else set({ targets: result.targets });
                      }}
                    />
                  </li>
                );
              })}
            </ul>
          </>
        )}
      </section>

      {footer}
    </div>
  );
}

function PictureOff() {
  return (
    <span className="hb-cond-off">
      🔒 그림방에서는 쓰지 않습니다
      <InfoTip label="그림방 제외 설명">{PICTURE_OFF_TIP}</InfoTip>
    </span>
  );
}

function NumberField({
  fieldKey,
  draft,
  marked,
  sibling,
  onChange,
  disabled = false,
  tip,
  placeholder,
}: {
  fieldKey: NumberKey;
  draft: ConditionsDraft;
  marked: readonly NumberKey[];
  sibling: boolean;
  onChange: (value: string) => void;
  disabled?: boolean;
  tip?: string;
  placeholder?: string;
}) {
  const id = useId();
  const noteId = useId();
  const field = fieldOf(fieldKey);
  const note = fieldNote(draft, marked, fieldKey, sibling);
  return (
    <div className="hb-cond-field">
      <span className="hb-set-label">
        <label htmlFor={id}>{field.label}</label>
        {tip && <InfoTip label={`${field.label} 설명`}>{tip}</InfoTip>}
      </span>
      <UnitInput
        id={id}
        amount={isAmountField(fieldKey)}
        wide={isAmountField(fieldKey)}
        unit={field.unit}
        value={draft[fieldKey]}
        min={field.lowest}
        max={field.highest}
        disabled={disabled}
        invalid={note !== null}
        describedBy={note ? noteId : undefined}
        placeholder={placeholder}
        testId={FIELD_TEST_IDS[fieldKey] ?? TID.condField(fieldKey)}
        onChange={onChange}
      />
      {note && (
        <p id={noteId} className="hb-set-error" data-testid={TID.condFieldError(fieldKey)}>
          {note}
        </p>
      )}
    </div>
  );
}

function OptionBox({
  title,
  tip,
  state,
  on,
  onToggle,
  testId,
}: {
  title: string;
  tip: string;
  state: string;
  on: boolean;
  onToggle: () => void;
  testId: string;
}) {
  return (
    <div className="hb-cond-box">
      <span className="hb-cond-box-title" data-bold="true">
        {title}
        <InfoTip label={`${title} 설명`}>{tip}</InfoTip>
      </span>
      <button
        type="button"
        className="hb-cond-choice"
        aria-pressed={on}
        data-tone={on ? "blue" : "orange"}
        data-testid={testId}
        onClick={onToggle}
      >
        {state}
      </button>
    </div>
  );
}

function RoomOptions({
  draft,
  set,
  numberField,
  rulesActive,
  selected,
  onSelect,
}: {
  draft: ConditionsDraft;
  set: (fields: Partial<ConditionsDraft>) => void;
  numberField: (key: NumberKey, options?: { disabled?: boolean; tip?: string }) => ReactNode;
  rulesActive: boolean;
  selected: number;
  onSelect: (index: number) => void;
}) {
  switch (draft.roomMode) {
    case "multi":
      return (
        <div className="hb-cond-sub">
          <Pills
            label="베팅 대상 선택"
            value={draft.naturalOnly ? "natural" : "patterns"}
            choices={[
              { value: "patterns", text: "서식 베팅", testId: TID.condNaturalTarget("patterns"), tone: "blue" },
              { value: "natural", text: "네츄럴만 베팅", testId: TID.condNaturalTarget("natural"), tone: "blue" },
            ]}
            onChange={(choice) => set({ naturalOnly: choice === "natural" })}
          />
          {!draft.naturalOnly && !rulesActive && (
            <p className="hb-set-warn" data-testid={TID.condNaturalNotice}>
              ⚠️ 활성 서식이 없습니다
            </p>
          )}
          <SwitchRow
            label="서식 단계 한 줄로 (방을 옮겨도 이어 감)"
            checked={draft.carryStep}
            testId={TID.condCarryStep}
            onChange={(carryStep) => set({ carryStep })}
          />
        </div>
      );
    case "single":
      return (
        <div className="hb-cond-sub">
          {numberField("singleHoldOnLoss")}
          {numberField("singleHoldOnWin")}
        </div>
      );
    case "start":
      return (
        <div className="hb-cond-sub">
          {numberField("startFromRound", { tip: TIPS.startFromRound })}
          {numberField("startJumpStep")}
          {draft.startJumpStep.trim() === "0" && (
            <p className="hb-set-hint" data-testid={TID.condStartJumpNote}>
              ※ 0 은 4단계로 처리됩니다.
            </p>
          )}
          <OptionBox
            title="시작 패턴 모드"
            tip="패턴 무시 = 강제 직진. 패턴 기억 = 기억한 단계에서 시작합니다."
            state={draft.startIgnorePattern ? "⚠️ 패턴 무시" : "✅ 패턴 기억"}
            on={!draft.startIgnorePattern}
            testId={TID.condStartPattern}
            onToggle={() => set({ startIgnorePattern: !draft.startIgnorePattern })}
          />
        </div>
      );
    case "picture":
      return <PictureOptions draft={draft} set={set} selected={selected} onSelect={onSelect} />;
    case "distribution":
      return <DistributionOptions draft={draft} set={set} numberField={numberField} />;
  }
}

function PictureOptions({
  draft,
  set,
  selected,
  onSelect,
}: {
  draft: ConditionsDraft;
  set: (fields: Partial<ConditionsDraft>) => void;
  selected: number;
  onSelect: (index: number) => void;
}) {
  const mark = (value: PictureMark) => {
    const next = markCell(draft.pictureCells, selected, value);
    set({ pictureCells: next.cells });
    onSelect(next.selected);
  };
  return (
    <div className="hb-cond-sub hb-cond-picture">
      <p className="hb-cond-rule">
        그림방 베팅 규칙
        <InfoTip label="그림방 베팅 규칙 설명">
          {[
            "좌측 1열 1행부터 1회차로 6매 방향으로, 베팅을 원하는 회차에 버튼으로 마킹합니다(타이는 무시됩니다).",
            "P 또는 B를 마킹한 회차에만 베팅하며, 빈칸 회차는 베팅을 쉬고 관망합니다.",
          ].map((text) => (
            <p key={text}>{text}</p>
          ))}
        </InfoTip>
      </p>
      <OptionBox
        title="베팅 시작 설정"
        tip="즉시 시작 = 다음 회차의 1열부터. 첫 슈에 시작 = 새로운 슈의 1회차부터."
        state={draft.pictureImmediate ? "🚀 즉시 시작" : "⏳ 첫 슈에 시작"}
        on={draft.pictureImmediate}
        testId={TID.condPicImmediate}
        onToggle={() => set({ pictureImmediate: !draft.pictureImmediate })}
      />
      <p className="hb-set-label">그림방 마킹 (6행 18열)</p>
      <div className="hb-cond-pic-grid" data-testid={TID.condPicGrid}>
        {Array.from({ length: PICTURE_CELLS }, (_, index) => {
          const cell = draft.pictureCells[index] ?? "";
          return (
            <button
              key={index}
              type="button"
              className="hb-cond-pic-cell"
              data-mark={cell || undefined}
              data-selected={index === selected ? "true" : undefined}
              aria-pressed={index === selected}
              aria-label={`${cellLabel(index)}${cell ? ` ${cell}` : ""}`}
              data-testid={TID.condPicCell(index)}
              onClick={() => onSelect(index)}
            >
              {cell}
            </button>
          );
        })}
      </div>
      <div className="hb-cond-pic-buttons">
        <button type="button" data-mark="P" data-testid={TID.condPicP} onClick={() => mark("P")}>
          플레이어 (P)
        </button>
        <button type="button" data-mark="B" data-testid={TID.condPicB} onClick={() => mark("B")}>
          뱅커 (B)
        </button>
        <button type="button" data-mark="clear" data-testid={TID.condPicClear} onClick={() => mark("")}>
          지우기
        </button>
      </div>
      <p className="hb-set-hint" data-testid={TID.condPicCount}>
        {pictureCountLine(draft.pictureCells)}
      </p>
      <OptionBox
        title="패턴 무한 반복"
        tip="ON = 슈가 끝날 때까지 패턴 회차를 반복합니다. OFF = 한 회차만 진행하고 대기합니다."
        state={draft.pictureRepeat ? "✅ 슈 끝까지 반복" : "한 회차 후 대기"}
        on={draft.pictureRepeat}
        testId={TID.condPicRepeat}
        onToggle={() => set({ pictureRepeat: !draft.pictureRepeat })}
      />
    </div>
  );
}

function DistributionOptions({
  draft,
  set,
  numberField,
}: {
  draft: ConditionsDraft;
  set: (fields: Partial<ConditionsDraft>) => void;
  numberField: (key: NumberKey, options?: { disabled?: boolean; tip?: string }) => ReactNode;
}) {
  const single = draft.distributionBetMode === "single";
  const twoStep = draft.distributionType === "two_step" && !single;
  return (
    <div className="hb-cond-sub">
      <p className="hb-set-warn">
        ⚠️ 분배방 필수 조건: 마틴게일 + 활성 서식
        <InfoTip label="분배방 필수 조건 설명">
          {[
            "마틴게일 금액 방식만 사용 가능합니다.",
            "2단계 분배 모드는 마틴게일의 “중지” 옵션 두 개가 모두 ON이어야 합니다.",
            "분배 대상 단계에 닿으면 연결된 모든 유효 테이블이 동시에 뽑힙니다.",
          ].map((text) => (
            <p key={text}>{text}</p>
          ))}
        </InfoTip>
      </p>
      <Pills
        label="분배 베팅 방식 선택"
        value={draft.distributionBetMode}
        choices={[
          { value: "multi", text: "멀티방 베팅 분배", testId: TID.condDistBetMode("multi"), tone: "purple" },
          { value: "single", text: "싱글방 베팅 분배", testId: TID.condDistBetMode("single"), tone: "purple" },
        ]}
        onChange={(mode) =>
          set(
            mode === "single"
              ? { distributionBetMode: mode, distributionType: "group_sync" }
              : { distributionBetMode: mode },
          )
        }
      />
      <p className="hb-set-label">단계 상승 방식 선택</p>
      <Pills
        label="단계 상승 방식 선택"
        value={draft.distributionType}
        choices={DISTRIBUTION_TYPES.map((type) => ({
          value: type,
          text: DISTRIBUTION_TYPE_LABELS[type],
          testId: TID.condDistType(type),
          tone: "purple",
          disabled: single && type !== "group_sync",
        }))}
        onChange={(distributionType) => set({ distributionType })}
      />
      {twoStep ? (
        <div className="hb-cond-field">
          <span className="hb-set-label">
            분배 발동 대상
            <InfoTip label="분배 발동 대상 설명">{TIPS.distributionTriggerStep}</InfoTip>
          </span>
          <UnitInput
            value="2"
            unit="단계"
            disabled
            label="분배 발동 대상"
            testId={TID.condDistTrigger}
            onChange={() => {}}
          />
          <p className="hb-set-hint">2단계 고정</p>
        </div>
      ) : (
        <>
          {numberField("distributionTriggerStep", { tip: TIPS.distributionTriggerStep })}
          {draft.distributionTriggerStep.trim() === "0" && (
            <p className="hb-set-hint" data-testid={TID.condDistTriggerNote}>
              ※ 0 이면 분배가 발동하지 않습니다(살펴보기만 진행).
            </p>
          )}
        </>
      )}
    </div>
  );
}
