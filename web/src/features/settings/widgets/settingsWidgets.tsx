import { type CSSProperties, type ReactNode, useCallback, useContext, useId, useRef } from "react";
import { createPortal } from "react-dom";
import { useDialogFocus } from "../../../ui/dialogFocus";
import { InfoTip } from "../../../ui/InfoTip";
import { TID } from "../../../ui/testIds";
import { PanelLayer } from "../panelLayer";
import { NOTICE_COLORS, type Notice } from "./notice";

// The small pieces that the settings tabs share: heads, switches, list buttons, forms and the panel's notices.

export function SectionHead({
  title,
  tip,
  tipTestId,
  children,
}: {
  title: string;
  tip?: ReactNode;
  tipTestId?: string;
  children?: ReactNode;
}) {
  return (
    <div className="hb-set-head">
      <h3 className="hb-set-title">
        {title}
        {tip && (
          <InfoTip label={`${title} 설명`} testId={tipTestId}>
            {tip}
          </InfoTip>
        )}
      </h3>
      {children && <p className="hb-set-desc">{children}</p>}
    </div>
  );
}

/** A switch button; "a" is the small list switch, "b" the larger one of option rows. */
export function Switch({
  checked,
  onChange,
  label,
  testId,
  kind = "a",
  disabled = false,
  color,
}: {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label: string;
  testId?: string;
  kind?: "a" | "b";
  disabled?: boolean;
  color?: string;
}) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      className={kind === "a" ? "hb-set-toggle" : "hb-set-toggle hb-set-toggle-b"}
      style={color ? ({ "--hb-set-toggle-color": color } as CSSProperties) : undefined}
      data-testid={testId}
      onClick={() => onChange(!checked)}
    >
      <span className="hb-set-knob" aria-hidden="true" />
    </button>
  );
}

/** A labelled row with a switch at its end. */
export function SwitchRow({
  label,
  tip,
  children,
  ...rest
}: Parameters<typeof Switch>[0] & { tip?: string; children?: ReactNode }) {
  return (
    <div className="hb-set-option">
      <span className="hb-set-option-label">
        {label}
        {tip && <InfoTip label={`${label} 설명`}>{tip}</InfoTip>}
      </span>
      {children}
      <Switch kind="b" label={label} {...rest} />
    </div>
  );
}

export function CreateButton({ onClick, testId }: { onClick: () => void; testId?: string }) {
  return (
    <button type="button" className="hb-set-create" data-testid={testId} onClick={onClick}>
      <span className="hb-set-create-plus" aria-hidden="true">
        +
      </span>
      새로 생성하기
    </button>
  );
}

const ITEM_ACTIONS = {
  edit: { word: "수정", icon: "✎" },
  delete: { word: "삭제", icon: "🗑" },
} as const;

function ItemAction({
  kind,
  onClick,
  name,
  testId,
}: {
  kind: keyof typeof ITEM_ACTIONS;
  onClick: () => void;
  name: string;
  testId?: string;
}) {
  const { word, icon } = ITEM_ACTIONS[kind];
  return (
    <button
      type="button"
      className={`hb-set-icon hb-set-${kind}`}
      aria-label={`${name} ${word}`}
      title={word}
      data-testid={testId}
      onClick={onClick}
    >
      {icon}
    </button>
  );
}

export const EditButton = (props: { onClick: () => void; name: string; testId?: string }) => (
  <ItemAction kind="edit" {...props} />
);

export const DeleteButton = (props: { onClick: () => void; name: string; testId?: string }) => (
  <ItemAction kind="delete" {...props} />
);

export function EmptyList({ children }: { children: ReactNode }) {
  return (
    <div className="hb-set-empty">
      <span className="hb-set-empty-icon" aria-hidden="true">
        📄
      </span>
      <p>{children}</p>
    </div>
  );
}

export function FormFrame({
  title,
  onCancel,
  children,
  className = "",
}: {
  title: string;
  onCancel: () => void;
  children: ReactNode;
  className?: string;
}) {
  const headingId = useId();
  return (
    <section className={`hb-set-form ${className}`} aria-labelledby={headingId}>
      <header className="hb-set-form-head">
        <h4 id={headingId}>{title}</h4>
        <button type="button" className="hb-set-cancel" onClick={onCancel}>
          ✕ 취소
        </button>
      </header>
      {children}
    </section>
  );
}

/** A labelled field; the label names the control through `htmlFor`, and its tip stands beside it. */
export function Field({
  label,
  htmlFor,
  tip,
  children,
  note,
}: {
  label: ReactNode;
  htmlFor?: string;
  tip?: ReactNode;
  children: ReactNode;
  note?: ReactNode;
}) {
  return (
    <div className="hb-set-field">
      <span className="hb-set-label">
        <label htmlFor={htmlFor}>{label}</label>
        {tip && <InfoTip label={`${typeof label === "string" ? label : "항목"} 설명`}>{tip}</InfoTip>}
      </span>
      {children}
      {note}
    </div>
  );
}

/** A number with its unit: amounts keep digits only and show separators; other fields are number inputs. */
export function UnitInput({
  id,
  value,
  onChange,
  unit,
  amount = false,
  disabled = false,
  invalid = false,
  describedBy,
  testId,
  min,
  max,
  placeholder,
  label,
  wide = false,
}: {
  id?: string;
  value: string;
  onChange: (value: string) => void;
  unit: string;
  amount?: boolean;
  disabled?: boolean;
  invalid?: boolean;
  describedBy?: string;
  testId?: string;
  min?: number;
  max?: number;
  placeholder?: string;
  label?: string;
  /** Room for amounts up to a billion. */
  wide?: boolean;
}) {
  return (
    <span
      className="hb-set-unit"
      data-disabled={disabled ? "true" : undefined}
      data-invalid={invalid ? "true" : undefined}
      data-wide={wide ? "true" : undefined}
    >
      <input
        id={id}
        type={amount ? "text" : "number"}
        inputMode="numeric"
        value={value}
        min={amount ? undefined : min}
        max={amount ? undefined : max}
        step={amount ? undefined : 1}
        placeholder={placeholder}
        disabled={disabled}
        aria-invalid={invalid ? "true" : undefined}
        aria-describedby={describedBy}
        aria-label={label}
        data-testid={testId}
        onChange={(event) => onChange(event.target.value)}
      />
      <span className="hb-set-unit-suffix">{unit}</span>
    </span>
  );
}

/** A group of pill buttons of which one is chosen. */
export function Pills<T extends string>({
  label,
  value,
  choices,
  onChange,
  color,
}: {
  label: string;
  value: T;
  choices: readonly { value: T; text: string; testId?: string; disabled?: boolean; tone?: string }[];
  onChange: (value: T) => void;
  color?: string;
}) {
  return (
    <div
      className="hb-set-pills"
      role="radiogroup"
      aria-label={label}
      style={color ? ({ "--hb-set-pill-color": color } as CSSProperties) : undefined}
    >
      {choices.map((choice) => (
        // biome-ignore lint/a11y/useSemanticElements: a pill button of a radio group, drawn as the group's look asks
        <button
          key={choice.value}
          type="button"
          role="radio"
          aria-checked={choice.value === value}
          disabled={choice.disabled}
          data-tone={choice.tone}
          data-testid={choice.testId}
          className="hb-set-pill"
          onClick={() => onChange(choice.value)}
        >
          {choice.text}
        </button>
      ))}
    </div>
  );
}

// Notices over the panel ----------------------------------------------------------------------------------------

const NOTICE_ICONS: Readonly<Record<Notice["tone"], string>> = { success: "✅", danger: "⚠️", info: "ℹ️" };

interface ModalButton {
  label: string;
  onClick: () => void;
  tone?: "neutral" | "danger" | "info";
  /** The button that has the focus when the card opens. */
  focus?: boolean;
  testId?: string;
}

/** A card over the settings panel: icon, optional title, message lines and its buttons. Escape cancels it. */
export function PanelModal({
  tone,
  icon,
  title,
  label,
  msg,
  buttons,
  onEscape,
  children,
  testId,
  hasError = false,
}: {
  tone: Notice["tone"];
  icon: string;
  title?: string;
  /** The accessible name when there is no title. */
  label?: string;
  msg?: string;
  buttons: ModalButton[];
  onEscape: () => void;
  children?: ReactNode;
  testId?: string;
  /** The field above the buttons shows its error line, which brings its own spacing. */
  hasError?: boolean;
}) {
  const layer = useContext(PanelLayer);
  const root = useRef<HTMLDivElement>(null);
  const focused = useRef<HTMLButtonElement>(null);
  const titleId = useId();
  const initialFocus = useCallback(() => focused.current, []);
  useDialogFocus(root, true, { onEscape, initialFocus: children ? "first" : initialFocus });
  const card = (
    <div className="hb-set-modal" data-tone={tone}>
      <div
        ref={root}
        className="hb-set-modal-card"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={title ? titleId : undefined}
        aria-label={title ? undefined : label}
        data-testid={testId}
        style={{ "--hb-set-modal-color": NOTICE_COLORS[tone] } as CSSProperties}
      >
        <div className="hb-set-modal-icon" aria-hidden="true">
          {icon}
        </div>
        {title && (
          <h4 id={titleId} className="hb-set-modal-title">
            {title}
          </h4>
        )}
        {msg && (
          <div className="hb-set-modal-msg">
            {msg.split("\n").map((line, index) => (
              <p key={index}>{line || "\u00a0"}</p>
            ))}
          </div>
        )}
        {children}
        <div className="hb-set-modal-buttons" data-has-error={hasError ? "true" : undefined}>
          {buttons.map((button) => (
            <button
              key={button.label}
              ref={button.focus ? focused : undefined}
              type="button"
              data-grow="true"
              data-tone={button.tone}
              data-testid={button.testId}
              onClick={button.onClick}
            >
              {button.label}
            </button>
          ))}
        </div>
      </div>
    </div>
  );
  return layer ? createPortal(card, layer) : card;
}

/** A title that begins with its own icon gives it to the card: "⚠️ 적용 불가" shows "⚠️" above "적용 불가". */
export function splitTitle(title: string | undefined): { icon: string | null; text: string | undefined } {
  const match = title?.match(/^(\p{Extended_Pictographic}\uFE0F?)\s+(.+)$/u);
  return match ? { icon: match[1] as string, text: match[2] } : { icon: null, text: title };
}

/** A notice with one button "확인". */
export function NoticeModal({ notice, onClose }: { notice: Notice; onClose: () => void }) {
  const { icon, text } = splitTitle(notice.title);
  return (
    <PanelModal
      tone={notice.tone}
      icon={icon ?? NOTICE_ICONS[notice.tone]}
      title={text}
      label={notice.title ? undefined : "알림"}
      msg={notice.msg}
      buttons={[{ label: "확인", onClick: onClose, focus: true, testId: TID.settingsNoticeOk }]}
      onEscape={onClose}
      testId={TID.settingsNotice}
    />
  );
}

export function DeleteConfirm({
  message,
  onCancel,
  onConfirm,
}: {
  message: string;
  onCancel: () => void;
  onConfirm: () => void;
}) {
  return (
    <PanelModal
      tone="danger"
      icon="🗑️"
      label="삭제 확인"
      msg={message}
      buttons={[
        { label: "취소", onClick: onCancel, focus: true, tone: "neutral", testId: TID.settingsDeleteCancel },
        { label: "삭제", onClick: onConfirm, tone: "danger", testId: TID.settingsDeleteConfirm },
      ]}
      onEscape={onCancel}
      testId={TID.settingsDelete}
    />
  );
}
