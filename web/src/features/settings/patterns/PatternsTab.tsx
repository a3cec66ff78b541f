import { type ReactNode, useId, useRef, useState } from "react";
import { AXIS_SIDES } from "../../../domain/roulette";
import { type RoadPick, type StrategyPattern, seedPatterns, setPatterns } from "../../../domain/strategy";
import { isSiblingEdition } from "../../../state/edition";
import { useLive, useLiveController, useSessionController, useStore } from "../../../state/providers";
import { useRouletteSettings } from "../../../state/rouletteSettings";
import type { LegacyRule } from "../../../state/storedView";
import { useReportDraft } from "../../../ui/draftContext";
import { InfoTip } from "../../../ui/InfoTip";
import { TID } from "../../../ui/testIds";
import { digitsOnly, newestFirst } from "../widgets/helpers";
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
  PanelModal,
  SectionHead,
  Switch,
} from "../widgets/settingsWidgets";
import { lockOf, lockOpens } from "./lock";
import {
  activationLine,
  detailsOpenFor,
  draftOf,
  keyStates,
  MAX_LOCK_DIGITS,
  newDraft,
  type PatternDraft,
  type PatternKey,
  patternBadge,
  pressKey,
  ROAD_CHOICES,
  readBack,
  receivedTable,
  SAVED_OFF_NOTICE,
  type SideWords,
  sameDraft,
  savePattern,
  switchRefusal,
  toggled,
  unlockPrompt,
  withRoad,
  withType,
} from "./patternForm";

interface Editor {
  editing: StrategyPattern | null;
  draft: PatternDraft;
  snapshot: PatternDraft;
  details: boolean;
  note: string | null;
}

interface Unlock {
  pattern: StrategyPattern;
  purpose: "edit" | "delete";
  digits: string;
  error: string | null;
}

/** The "서식 관리" tab: the operator's pattern list, its editor and its locks. */
export function PatternsTab() {
  const axis = useRouletteSettings((state) => state.axis);
  const words: SideWords | null = isSiblingEdition() ? AXIS_SIDES[axis] : null;
  const live = useLiveController();
  const strategy = useLive((state) => state.strategy);
  const running = useLive((state) => state.run === "running");
  const [editor, setEditor] = useState<Editor | null>(null);
  const [unlock, setUnlock] = useState<Unlock | null>(null);
  const [pendingDelete, setPendingDelete] = useState<string | null>(null);
  const [notice, setNotice] = useState<Notice | null>(null);
  useReportDraft(editor !== null && !sameDraft(editor.draft, editor.snapshot));

  const patterns = strategy.patterns;
  const write = (list: StrategyPattern[]) => live.setStrategy(setPatterns(live.state.strategy, list));
  const logActivation = (list: StrategyPattern[]) => live.log("system", activationLine(list, running));

  const openEditor = (pattern: StrategyPattern | null, digits = "") => {
    const draft = pattern ? draftOf(pattern, digits) : newDraft(patterns);
    setEditor({
      editing: pattern,
      draft,
      snapshot: draft,
      details: pattern ? detailsOpenFor(pattern) : false,
      note: null,
    });
  };
  const guarded = (pattern: StrategyPattern, purpose: Unlock["purpose"]) => {
    if (pattern.password === undefined) {
      if (purpose === "edit") openEditor(pattern);
      else setPendingDelete(pattern.id);
      return;
    }
    setUnlock({ pattern, purpose, digits: "", error: null });
  };

  const switchPattern = (id: string) => {
    const refusal = switchRefusal(patterns, id);
    if (refusal) {
      setNotice(refusal);
      return;
    }
    const list = toggled(patterns, id);
    write(list);
    logActivation(list);
  };

  const remove = (id: string) => {
    const removed = patterns.find((pattern) => pattern.id === id);
    const list = patterns.filter((pattern) => pattern.id !== id);
    write(list);
    if (removed?.active) logActivation(list);
    setPendingDelete(null);
    setEditor(null);
  };

  const save = async () => {
    if (!editor) return;
    const result = await savePattern({
      draft: editor.draft,
      patterns,
      editing: editor.editing,
      nowMs: Date.now(),
      lock: lockOf,
      ...(words && { words }),
    });
    if ("notice" in result) {
      setNotice(result.notice);
      return;
    }
    if ("editorNote" in result) {
      setEditor({ ...editor, note: result.editorNote });
      return;
    }
    write(result.patterns);
    if (result.savedOff) setNotice(SAVED_OFF_NOTICE);
    if (result.saved.active) logActivation(result.patterns);
    setEditor(null);
  };

  const adopt = () => {
    const seeded = seedPatterns(live.state.strategy, Date.now());
    if (seeded.length === 0) return;
    write(seeded);
    logActivation(seeded);
  };

  const received = receivedTable(strategy, words ?? undefined);
  return (
    <div className="hb-pat">
      <h2 className="hb-set-tab-title">{words ? "🔴⚫" : "🔴🔵"} 서식 관리</h2>
      <SectionHead
        title="서식 만들기"
        tipTestId={TID.patternsDeviceNote}
        tip="새 서식은 저장하면 바로 켜집니다. 일반 서식은 여러 개, 중국매는 하나만 켤 수 있습니다. 💾 서식 프리셋은 이 기기에만 저장됩니다 — 다른 기기에서는 다시 만들어야 합니다."
      />
      {running && (
        <p className="hb-set-running" data-testid={TID.patternsRunningNotice}>
          ▶ 돌고 있는 실행은 시작 때의 서식으로 판단합니다. 바꾼 서식은 다음 실행부터 적용됩니다.
        </p>
      )}
      {editor ? (
        <PatternEditor
          editor={editor}
          patterns={patterns}
          words={words}
          onChange={(draft) => setEditor({ ...editor, draft, note: null })}
          onDetails={(details) => setEditor({ ...editor, details })}
          onCancel={() => setEditor(null)}
          onSave={() => void save()}
        />
      ) : (
        <CreateButton testId={TID.patternsCreate} onClick={() => openEditor(null)} />
      )}
      {received && (
        <section className="hb-pat-seeded" data-testid={TID.patternsSeeded}>
          <h3>
            📥 서버에서 받은 서식
            {received.road && <span className="hb-pat-badge">{received.road}</span>}
            <span className="hb-pat-badge">{received.count}개 조건</span>
          </h3>
          <p>
            엔진이 지금 이 조건표를 들고 있습니다.
            <InfoTip label="받은 서식 설명">
              아래 목록에는 없지만 이대로 시작하면 이 조건으로 베팅합니다. 가져오면 목록에서 고치거나 끌 수 있습니다.
            </InfoTip>
          </p>
          <p className="hb-pat-seeded-list">{received.text}</p>
          <button type="button" className="hb-set-secondary" data-testid={TID.patternsSeededAdopt} onClick={adopt}>
            📥 서식 관리로 가져오기
          </button>
        </section>
      )}
      <LegacyDrafts />
      {!received && patterns.length === 0 && (
        <EmptyList>저장된 서식이 없습니다. 새로 생성하기 버튼을 눌러 추가해주세요.</EmptyList>
      )}
      {patterns.length > 0 && (
        <ul className="hb-set-list">
          {[...patterns].sort(newestFirst).map((pattern) => (
            <li
              key={pattern.id}
              className="hb-set-item"
              data-active={pattern.active ? "on" : undefined}
              data-testid={TID.patternItem(pattern.id)}
            >
              {pattern.type === "chinese" && (
                <span className="hb-pat-mark" role="img" aria-label="중국매">
                  🐉
                </span>
              )}
              {pattern.password !== undefined && (
                <span className="hb-pat-mark" role="img" aria-label="잠금">
                  🔒
                </span>
              )}
              <span className="hb-set-item-name">{pattern.name}</span>
              <span className="hb-pat-badge" data-type={pattern.type === "chinese" ? "chinese" : undefined}>
                {patternBadge(pattern)}
              </span>
              {pattern.type === "normal" && pattern.exact && (
                <span className="hb-pat-badge" data-type="exact">
                  정확히
                </span>
              )}
              <span className="hb-set-item-actions">
                <EditButton
                  name={pattern.name}
                  testId={TID.patternEdit(pattern.id)}
                  onClick={() => guarded(pattern, "edit")}
                />
                <DeleteButton
                  name={pattern.name}
                  testId={TID.patternDelete(pattern.id)}
                  onClick={() => guarded(pattern, "delete")}
                />
                <Switch
                  checked={pattern.active}
                  label={`${pattern.name} 활성화`}
                  testId={TID.patternSwitch(pattern.id)}
                  onChange={() => switchPattern(pattern.id)}
                />
              </span>
            </li>
          ))}
        </ul>
      )}
      {unlock && (
        <UnlockDialog
          unlock={unlock}
          onChange={setUnlock}
          onOpened={() => {
            setUnlock(null);
            if (unlock.purpose === "edit") openEditor(unlock.pattern, unlock.digits);
            else setPendingDelete(unlock.pattern.id);
          }}
        />
      )}
      {pendingDelete && (
        <DeleteConfirm
          message="해당 서식을 삭제하시겠습니까?"
          onCancel={() => setPendingDelete(null)}
          onConfirm={() => remove(pendingDelete)}
        />
      )}
      {notice && <NoticeModal notice={notice} onClose={() => setNotice(null)} />}
    </div>
  );
}

function UnlockDialog({
  unlock,
  onChange,
  onOpened,
}: {
  unlock: Unlock;
  onChange: (unlock: Unlock | null) => void;
  onOpened: () => void;
}) {
  const fieldId = useId();
  const check = async () => {
    if (await lockOpens(unlock.pattern.password ?? "", unlock.digits)) onOpened();
    else onChange({ ...unlock, error: "비밀번호가 일치하지 않습니다." });
  };
  return (
    <PanelModal
      tone="info"
      icon="🔒"
      title="서식 잠금 해제"
      msg={unlockPrompt(unlock.purpose)}
      onEscape={() => onChange(null)}
      testId={TID.patternUnlock}
      hasError={Boolean(unlock.error)}
      buttons={[
        { label: "취소", onClick: () => onChange(null), tone: "neutral" },
        {
          label: unlock.purpose === "delete" ? "삭제 확인" : "해제",
          onClick: () => void check(),
          tone: "info",
          testId: TID.patternUnlockSubmit,
        },
      ]}
    >
      <input
        id={fieldId}
        className="hb-set-input hb-pat-unlock-input"
        type="password"
        inputMode="numeric"
        autoComplete="off"
        aria-label="비밀번호"
        placeholder="비밀번호 4~6자리"
        value={unlock.digits}
        aria-invalid={unlock.error ? "true" : undefined}
        data-testid={TID.patternUnlockDigits}
        onChange={(event) =>
          onChange({ ...unlock, digits: digitsOnly(event.target.value).slice(0, MAX_LOCK_DIGITS), error: null })
        }
        onKeyDown={(event) => {
          if (event.key === "Enter") void check();
        }}
      />
      {unlock.error && (
        <p className="hb-set-error" role="alert">
          {unlock.error}
        </p>
      )}
    </PanelModal>
  );
}

function PatternEditor({
  editor,
  patterns,
  words,
  onChange,
  onDetails,
  onCancel,
  onSave,
}: {
  editor: Editor;
  patterns: readonly StrategyPattern[];
  words: SideWords | null;
  onChange: (draft: PatternDraft) => void;
  onDetails: (open: boolean) => void;
  onCancel: () => void;
  onSave: () => void;
}) {
  const { draft } = editor;
  const nameId = useId();
  const textId = useId();
  const lockId = useId();
  const lockNoteId = useId();
  return (
    <FormFrame title={editor.editing ? "📝 서식 수정" : "✨ 새 서식 작성"} onCancel={onCancel} className="hb-pat-form">
      <Field label="서식 제목 (이름)" htmlFor={nameId}>
        <input
          id={nameId}
          className="hb-set-input"
          value={draft.name}
          data-testid={TID.patternName}
          onChange={(event) => onChange({ ...draft, name: event.target.value })}
        />
      </Field>
      {draft.type === "normal" ? (
        <Field label="서식 입력" htmlFor={textId}>
          {words ? (
            <SideKeys words={words} text={draft.text} onChange={(text) => onChange({ ...draft, text })}>
              <PatternText
                id={textId}
                value={draft.text}
                placeholder={SIBLING_PLACEHOLDER}
                onChange={(text) => onChange({ ...draft, text })}
              />
            </SideKeys>
          ) : (
            <PatternText id={textId} value={draft.text} onChange={(text) => onChange({ ...draft, text })} />
          )}
        </Field>
      ) : (
        <fieldset className="hb-pat-chinese">
          <legend className="hb-set-label">중국매 종류</legend>
          {ROAD_CHOICES.map((choice) => (
            <label
              key={choice.pick}
              className="hb-pat-chinese-option"
              data-checked={draft.road === choice.pick ? "true" : undefined}
            >
              <input
                type="radio"
                name="road"
                checked={draft.road === choice.pick}
                onChange={() => onChange(withRoad(draft, choice.pick as RoadPick))}
              />
              {choice.label}
            </label>
          ))}
        </fieldset>
      )}
      <details
        className="hb-pat-details"
        open={editor.details}
        onToggle={(event) => onDetails((event.target as HTMLDetailsElement).open)}
      >
        <summary data-testid={TID.patternDetails}>자세히 설정 (선택 · 평소엔 그대로)</summary>
        <div className="hb-set-pills" role="radiogroup" aria-label="서식 종류">
          {(
            [
              ["normal", "📝 일반 서식"],
              ["chinese", "🐉 중국매"],
            ] as const
          ).map(([type, text]) => (
            // biome-ignore lint/a11y/useSemanticElements: a pill button of a radio group, drawn as the group's look asks
            <button
              key={type}
              type="button"
              role="radio"
              className="hb-set-pill"
              aria-checked={draft.type === type}
              data-testid={TID.patternType(type)}
              onClick={() => onChange(withType(draft, type, patterns))}
            >
              {text}
            </button>
          ))}
        </div>
        {draft.type === "normal" && (
          <>
            <div className="hb-set-option">
              <span className="hb-set-option-label">정확히 그 모양일 때만</span>
              <Switch
                kind="b"
                checked={draft.exact}
                label="정확히 그 모양일 때만"
                testId={TID.patternExact}
                onChange={(exact) => onChange({ ...draft, exact })}
              />
            </div>
            <Field label="비밀번호 잠금 (선택사항)" htmlFor={lockId}>
              <input
                id={lockId}
                className="hb-set-input"
                type="password"
                inputMode="numeric"
                autoComplete="off"
                placeholder="4~6자리 숫자만 입력 (공란 시 설정 안함)"
                value={draft.digits}
                aria-describedby={lockNoteId}
                data-testid={TID.patternLock}
                onChange={(event) =>
                  onChange({ ...draft, digits: digitsOnly(event.target.value).slice(0, MAX_LOCK_DIGITS) })
                }
              />
              <p id={lockNoteId} className="hb-set-hint" data-testid={TID.patternsLockNote}>
                수정·삭제할 때만 묻습니다. 활성화 켜고 끄기는 잠기지 않습니다.
              </p>
            </Field>
          </>
        )}
      </details>
      {editor.note && (
        <p className="hb-set-error" role="alert" data-testid={TID.patternEditorNote}>
          {editor.note}
        </p>
      )}
      <button type="button" className="hb-set-save" data-testid={TID.patternSave} onClick={onSave}>
        💾 저장하기
      </button>
    </FormFrame>
  );
}

const PLACEHOLDER = "예시)\nPPB-P:BPB-B:BBP-P\n또는\nPPB-P\nBPB-B";
const SIBLING_PLACEHOLDER = "예시)\nBBP-P\nPP-B";

/** The roulette edition's keys: the two side words, the arrow to the side to bet, a new line and erase. */
function SideKeys({
  words,
  text,
  onChange,
  children,
}: {
  words: SideWords;
  text: string;
  onChange: (text: string) => void;
  children: ReactNode;
}) {
  const can = keyStates(text);
  const lines = readBack(text, words);
  const keys: { key: PatternKey; label: string; enabled: boolean }[] = [
    { key: "B", label: words.B, enabled: can.side },
    { key: "P", label: words.P, enabled: can.side },
    { key: "arrow", label: "→ 다음에 걸 쪽", enabled: can.arrow },
    { key: "nextLine", label: "다음 줄", enabled: can.nextLine },
    { key: "erase", label: "지우기", enabled: can.erase },
  ];
  return (
    <div className="hb-pat-keys-block">
      <div className="hb-pat-keys" data-testid={TID.patternKeys}>
        {keys.map(({ key, label, enabled }) => (
          <button
            key={key}
            type="button"
            className="hb-set-secondary"
            data-key={key}
            disabled={!enabled}
            onClick={() => onChange(pressKey(text, key))}
          >
            {label}
          </button>
        ))}
      </div>
      <ul className="hb-pat-readback" data-testid={TID.patternReadback}>
        {lines.length > 0 ? (
          lines.map((line, index) => <li key={`${index}-${line}`}>{line}</li>)
        ) : (
          <li>
            예) {words.B} {words.B} {words.P} → {words.P}
          </li>
        )}
      </ul>
      <details className="hb-pat-raw">
        <summary>글자로 직접 쓰기 (선택)</summary>
        {children}
      </details>
    </div>
  );
}

/** The sequence text, its P and B letters coloured in a layer behind the text that scrolls with it. */
function PatternText({
  id,
  value,
  placeholder = PLACEHOLDER,
  onChange,
}: {
  id: string;
  value: string;
  placeholder?: string;
  onChange: (text: string) => void;
}) {
  const layer = useRef<HTMLDivElement>(null);
  return (
    <div className="hb-pat-editor">
      <div ref={layer} className="hb-pat-editor-layer" aria-hidden="true">
        {[...value].map((letter, index) => {
          const upper = letter.toUpperCase();
          const side = upper === "P" ? "p" : upper === "B" ? "b" : undefined;
          return side ? (
            <span key={index} data-side={side}>
              {letter}
            </span>
          ) : (
            letter
          );
        })}
        {"\n"}
      </div>
      <textarea
        id={id}
        className="hb-pat-editor-input"
        value={value}
        placeholder={placeholder}
        spellCheck={false}
        data-testid={TID.patternText}
        onChange={(event) => onChange(event.target.value)}
        onScroll={(event) => {
          if (layer.current) layer.current.scrollTop = event.currentTarget.scrollTop;
        }}
      />
    </div>
  );
}

const legacyEntries = (rule: LegacyRule) =>
  rule.entries.map((entry) => `${entry.pattern.join("")}>${entry.bet}`).join(" · ");

/** The rules that an older version of the program kept on this device, offered to be saved to the server. */
function LegacyDrafts() {
  const session = useSessionController();
  const drafts = useStore((state) => state.legacyDrafts);
  const saving = useStore((state) => state.legacySaving);
  const error = useStore((state) => state.legacyError);
  const connected = useStore((state) => state.auth.status === "connected");
  if (drafts.length === 0) return null;
  return (
    <section className="hb-pat-seeded" data-testid={TID.patternsLegacy}>
      <h3>
        🗂️ 이전 버전에 남은 규칙
        <span className="hb-pat-badge">{drafts.length}개</span>
      </h3>
      <p>
        이 PC 의 이전 버전이 기기 안에 저장해 둔 규칙입니다.
        <InfoTip label="이전 버전 규칙 설명">
          지금 버전은 규칙을 서버에 저장합니다. 서버에 저장하면 계정의 규칙 목록에 들어가 휴대폰에서도 고를 수 있고,
          버리면 이 PC 에서 지워집니다. 여기 서식 목록은 바뀌지 않습니다.
        </InfoTip>
      </p>
      {drafts.map((rule) => (
        <div key={rule.id} className="hb-pat-legacy-row">
          <p>
            <strong>{rule.name}</strong> · 조건 {rule.entries.length}줄 · {rule.ladder.length}단계
          </p>
          <p className="hb-pat-seeded-list">{legacyEntries(rule)}</p>
          <p>
            <button
              type="button"
              className="hb-set-secondary"
              data-testid={TID.patternsLegacySave(rule.id)}
              disabled={!connected || saving !== null}
              aria-busy={saving === rule.id ? "true" : undefined}
              onClick={() => void session.saveLegacyDraft(rule.id)}
            >
              {saving === rule.id ? "저장 중…" : "☁️ 서버에 저장"}
            </button>
            <button
              type="button"
              className="hb-set-secondary"
              data-testid={TID.patternsLegacyDismiss(rule.id)}
              disabled={saving !== null}
              onClick={() => session.dismissLegacyDraft(rule.id)}
            >
              버리기
            </button>
          </p>
        </div>
      ))}
      {!connected && <p>서버에 접속하면 저장할 수 있습니다.</p>}
      {error && (
        <p className="hb-set-error" role="alert">
          {error}
        </p>
      )}
    </section>
  );
}
