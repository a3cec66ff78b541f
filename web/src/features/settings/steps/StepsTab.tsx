import { useId, useState } from "react";
import { type StepPreset, SYSTEM_NAMES, SYSTEMS, setPresets } from "../../../domain/strategy";
import { isSiblingEdition } from "../../../state/edition";
import { useLive, useLiveController } from "../../../state/providers";
import { useReportDraft } from "../../../ui/draftContext";
import { TID } from "../../../ui/testIds";
import { useVisibleTables } from "../useVisibleTables";
import { useWorkingBalance } from "../useWorkingBalance";
import { groupDigits, newestFirst } from "../widgets/helpers";
import type { Notice } from "../widgets/notice";
import {
  CreateButton,
  DeleteButton,
  DeleteConfirm,
  EditButton,
  EmptyList,
  Field,
  FormFrame,
  NoticeModal,
  SectionHead,
  Switch,
  SwitchRow,
  UnitInput,
} from "../widgets/settingsWidgets";
import {
  cleanAmountLines,
  exposureOf,
  inForceText,
  ladderText,
  maxStepInvalid,
  maxStepNote,
  newPresetDraft,
  type PresetDraft,
  presetDraftOf,
  presetLogLine,
  previewLadder,
  SYSTEM_CHOICES,
  samePresetDraft,
  savePreset,
  stopOnWinExample,
  switchedPresets,
  systemTip,
} from "./presetForm";

interface Editor {
  editing: StepPreset | null;
  draft: PresetDraft;
  snapshot: PresetDraft;
}

const AMOUNTS_PLACEHOLDER = "1단계 금액 입력 후 엔터\n예시:\n1,000\n2,000\n\n0 (0은 공베팅, 빈 줄은 공란을 의미합니다)";

/** The visible tables and the balance that the exposure line measures against. */
function useExposureInputs(): { tables: number; balance: number } {
  return { tables: useVisibleTables().length, balance: useWorkingBalance() };
}

/** The "단계 설정" tab: amount presets, exactly one of which sets the ladder. */
export function StepsTab() {
  const live = useLiveController();
  const presets = useLive((state) => state.strategy.stepPresets);
  const ladder = useLive((state) => state.strategy.ladder);
  const system = useLive((state) => state.strategy.system);
  const running = useLive((state) => state.run === "running");
  const runStrategy = useLive((state) => state.runStrategy);
  const exposure = useExposureInputs();
  const [editor, setEditor] = useState<Editor | null>(null);
  const [notice, setNotice] = useState<Notice | null>(null);
  const [refusal, setRefusal] = useState<string | null>(null);
  const [pendingDelete, setPendingDelete] = useState<string | null>(null);
  useReportDraft(editor !== null && !samePresetDraft(editor.draft, editor.snapshot));

  // Deleting the last preset empties the ladder, as switching it off does: no ladder stays in force unseen.
  const write = (list: StepPreset[]) => {
    live.setStrategy(setPresets(live.state.strategy, list));
    live.log("system", presetLogLine(list, running));
  };
  const openEditor = (preset: StepPreset | null) => {
    const draft = preset ? presetDraftOf(preset) : newPresetDraft(presets);
    setEditor({ editing: preset, draft, snapshot: draft });
  };
  const remove = (id: string) => {
    const removed = presets.find((preset) => preset.id === id);
    const list = presets.filter((preset) => preset.id !== id);
    live.setStrategy(setPresets(live.state.strategy, list));
    if (removed?.active) live.log("system", presetLogLine(list, running));
    setPendingDelete(null);
    setEditor(null);
  };
  const save = () => {
    if (!editor) return;
    const result = savePreset({
      draft: editor.draft,
      presets,
      editing: editor.editing,
      nowMs: Date.now(),
      tables: exposure.tables,
      balance: exposure.balance,
      runningLadder: running ? (runStrategy?.ladder ?? []) : null,
    });
    if ("refusal" in result) {
      setRefusal(result.refusal);
      return;
    }
    write(result.presets);
    setEditor(null);
    if (result.notice) setNotice(result.notice);
  };

  return (
    <div className="hb-step">
      <h2 className="hb-set-tab-title">💸 단계 설정</h2>
      <SectionHead
        title="금액 방식 만들기"
        tipTestId={TID.stepsDeviceNote}
        tip="저장한 금액 설정이 바로 쓰입니다. 금액표는 한 번에 하나만 켜집니다 — 하나를 켜면 나머지는 꺼집니다. 돌고 있는 실행은 시작 때 금액표로 겁니다(⏹ 중지 → ▶ 시작하면 새 금액표). 💾 단계 프리셋은 이 기기에만 저장됩니다 — 다른 기기에서는 다시 만들어야 합니다."
      />
      {running && (
        <p className="hb-set-running" data-testid={TID.stepsRunningNotice}>
          ▶ 지금 실행은 시작 때 금액표{runStrategy ? `(${ladderText(runStrategy.ladder)})` : ""}로 겁니다. 바꾼 금액은
          다음 실행부터 적용됩니다(⏹ 중지 → ▶ 시작).
        </p>
      )}
      {editor ? (
        <PresetEditor
          editor={editor}
          exposure={exposure}
          onChange={(draft) => setEditor({ ...editor, draft })}
          onCancel={() => setEditor(null)}
          onSave={save}
        />
      ) : (
        <CreateButton testId={TID.stepsCreate} onClick={() => openEditor(null)} />
      )}
      {presets.length === 0 ? (
        <>
          <EmptyList>저장된 설정이 없습니다. 새로 생성하기 버튼을 눌러 추가해주세요.</EmptyList>
          <p className="hb-step-in-force" data-testid={TID.stepsInForce}>
            {inForceText(ladder, system)}
          </p>
        </>
      ) : (
        <ul className="hb-set-list">
          {[...presets].sort(newestFirst).map((preset) => (
            <li
              key={preset.id}
              className="hb-set-item"
              data-active={preset.active ? "on" : undefined}
              data-testid={TID.stepItem(preset.id)}
            >
              {/* The roulette edition has one system, so no badge tells it apart. */}
              {!isSiblingEdition() && (
                <span className="hb-step-badge" data-system={preset.active ? preset.type : undefined}>
                  {SYSTEM_NAMES[preset.type]}
                </span>
              )}
              <span className="hb-set-item-name">{preset.name}</span>
              {preset.type === "martingale" && (preset.stopOnWin || preset.stopOnMaxStepLose) && (
                <span className="hb-step-sub" data-kind="stop">
                  중지 옵션 ON
                </span>
              )}
              {preset.type === "dalembert" && preset.dalembertMaxStep > 0 && (
                <span className="hb-step-sub" data-kind="max">
                  최고 {preset.dalembertMaxStep}단계
                </span>
              )}
              <span className="hb-set-item-actions">
                <EditButton name={preset.name} testId={TID.stepEdit(preset.id)} onClick={() => openEditor(preset)} />
                <DeleteButton
                  name={preset.name}
                  testId={TID.stepDelete(preset.id)}
                  onClick={() => setPendingDelete(preset.id)}
                />
                <Switch
                  checked={preset.active}
                  label={`${preset.name} 활성화`}
                  testId={TID.stepSwitch(preset.id)}
                  onChange={() => write(switchedPresets(presets, preset.id))}
                />
              </span>
            </li>
          ))}
        </ul>
      )}
      {pendingDelete && (
        <DeleteConfirm
          message="해당 금액 설정을 삭제하시겠습니까?"
          onCancel={() => setPendingDelete(null)}
          onConfirm={() => remove(pendingDelete)}
        />
      )}
      {refusal && <NoticeModal notice={{ tone: "danger", msg: refusal }} onClose={() => setRefusal(null)} />}
      {notice && <NoticeModal notice={notice} onClose={() => setNotice(null)} />}
    </div>
  );
}

function PresetEditor({
  editor,
  exposure,
  onChange,
  onCancel,
  onSave,
}: {
  editor: Editor;
  exposure: { tables: number; balance: number };
  onChange: (draft: PresetDraft) => void;
  onCancel: () => void;
  onSave: () => void;
}) {
  const { draft } = editor;
  const ids = { system: useId(), name: useId(), amounts: useId(), start: useId(), change: useId(), max: useId() };
  const maxNoteId = useId();
  const line = exposureOf(previewLadder(draft), exposure.tables, exposure.balance);
  const set = (fields: Partial<PresetDraft>) => onChange({ ...draft, ...fields });
  const badMax = maxStepInvalid(draft);
  // The roulette edition keeps martingale and shows no selector, so its items count from 1.
  const sibling = isSiblingEdition();
  const item = (n: number, label: string) => `${sibling ? n - 1 : n}. ${label}`;
  return (
    <FormFrame
      title={editor.editing ? "📝 금액 설정 수정" : "✨ 새 금액 설정"}
      onCancel={onCancel}
      className="hb-step-form"
    >
      {!sibling && (
        <Field
          label="1. 금액 방식 선택"
          htmlFor={ids.system}
          tip={systemTip(draft).map((text) => <p key={text}>{text}</p>)}
        >
          <select
            id={ids.system}
            className="hb-set-input"
            value={draft.system}
            data-testid={TID.stepSystem}
            onChange={(event) => set({ system: event.target.value as PresetDraft["system"] })}
          >
            {SYSTEMS.map((system) => (
              <option key={system} value={system}>
                {SYSTEM_CHOICES[system]}
              </option>
            ))}
          </select>
        </Field>
      )}
      <Field label={item(2, "설정 이름 지정")} htmlFor={ids.name}>
        <input
          id={ids.name}
          className="hb-set-input"
          value={draft.name}
          placeholder={sibling ? "예) 1만 기본" : "예) 다람베르 1만 기본"}
          data-testid={TID.stepName}
          onChange={(event) => set({ name: event.target.value })}
        />
      </Field>
      {draft.system === "dalembert" ? (
        <fieldset className="hb-step-dalembert">
          <legend className="hb-set-label">{item(3, "다람베르 금액 설정")}</legend>
          <Field label="시작금액 설정" htmlFor={ids.start}>
            <UnitInput
              id={ids.start}
              amount
              unit="원"
              value={draft.start}
              testId={TID.stepStart}
              onChange={(start) => set({ start: groupDigits(start) })}
            />
          </Field>
          <Field label="변동금액 설정" htmlFor={ids.change}>
            <UnitInput
              id={ids.change}
              amount
              unit="원"
              value={draft.change}
              testId={TID.stepChange}
              onChange={(change) => set({ change: groupDigits(change) })}
            />
          </Field>
        </fieldset>
      ) : (
        <Field
          label={item(3, "단계별 금액 입력")}
          htmlFor={ids.amounts}
          tip="한 줄에 한 단계씩, 엔터로 구분합니다. 0 은 공베팅(베팅 없음)입니다."
        >
          <textarea
            id={ids.amounts}
            className="hb-set-input hb-step-amounts"
            value={draft.amounts}
            placeholder={AMOUNTS_PLACEHOLDER}
            rows={6}
            data-testid={TID.stepAmounts}
            onChange={(event) => set({ amounts: cleanAmountLines(event.target.value) })}
          />
        </Field>
      )}
      <p className="hb-step-exposure" data-over={line.over ? "true" : undefined} data-testid={TID.stepsExposure}>
        {line.text}
      </p>
      {draft.system === "martingale" && (
        <>
          <SwitchRow
            label={item(4, "적중 시 베팅 중지 및 대기")}
            checked={draft.stopOnWin}
            testId={TID.stepStopOnWin}
            onChange={(stopOnWin) => set({ stopOnWin })}
            tip={`맞히면 그 테이블은 그 자리에서 멈춥니다(번 돈 지키기). 다시 걸려면 그 테이블을 다시 켭니다. ${stopOnWinExample(draft)}`}
          />
          <SwitchRow
            label={item(5, "미적중 시 베팅 중지 및 대기")}
            checked={draft.stopOnMaxStepLose}
            testId={TID.stepStopOnMaxLose}
            onChange={(stopOnMaxStepLose) => set({ stopOnMaxStepLose })}
            tip="마지막 단계에서 지면 그 테이블은 멈춥니다(손절하고 쉬기). 다시 걸려면 그 테이블을 다시 켭니다. 끄면 마지막 단계에서 진 뒤 1단계부터 다시 겁니다."
          />
        </>
      )}
      {draft.system === "dalembert" && (
        <Field
          label={item(4, "최고 단계 설정")}
          htmlFor={ids.max}
          tip="0 은 기본 30단계입니다. 상한은 999단계입니다."
          note={
            badMax && (
              <p id={maxNoteId} className="hb-set-error hb-step-max-error">
                ⚠️ {maxStepNote(draft)}
              </p>
            )
          }
        >
          <UnitInput
            id={ids.max}
            amount
            unit="단계"
            value={draft.maxStep}
            invalid={badMax}
            describedBy={badMax ? maxNoteId : undefined}
            testId={TID.stepMaxStep}
            onChange={(maxStep) => set({ maxStep: maxStep.replace(/\D/g, "") })}
          />
        </Field>
      )}
      <button type="button" className="hb-set-save" data-testid={TID.stepSave} onClick={onSave}>
        {editor.editing ? "💾 저장하기" : "💾 생성하기"}
      </button>
    </FormFrame>
  );
}
