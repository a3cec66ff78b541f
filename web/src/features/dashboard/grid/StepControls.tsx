// A table's step controls, shared by the table card's foot and the speed board's: restart or exclude, one step down or
// up, and back to the first step after an in-place question.
import { type ReactNode, useEffect, useRef, useState } from "react";
import { useLiveController } from "../../../state/providers";
import { TID } from "../../../ui/testIds";

/** "▶ 재시작" for a stopped table, "▶ 제외" while the run is on; nothing otherwise. */
export function FootAction({ tableId, stopped, running }: { tableId: string; stopped: boolean; running: boolean }) {
  const live = useLiveController();
  if (stopped) {
    return (
      <button
        type="button"
        className="hb-foot-restart"
        data-testid={TID.stepRestart}
        onClick={() => void live.restartTable(tableId)}
      >
        ▶ 재시작
      </button>
    );
  }
  if (!running) return null;
  return (
    <button
      type="button"
      className="hb-foot-exclude"
      data-testid={TID.stepExclude}
      onClick={() => void live.excludeTable(tableId)}
    >
      ▶ 제외
    </button>
  );
}

/** "−", "처음으로" and "+"; the middle one asks through `onReset` before anything changes. */
export function StepButtons({
  className,
  tableId,
  disabled,
  onReset,
}: {
  className: string;
  tableId: string;
  disabled: boolean;
  onReset: () => void;
}) {
  const live = useLiveController();
  return (
    <span className={className}>
      <button
        type="button"
        className="hb-foot-btn"
        data-op="minus"
        data-testid={TID.stepMinus}
        disabled={disabled}
        aria-label="한 단계 내리기"
        onClick={() => void live.setTableStep(tableId, -1)}
      >
        −
      </button>
      <button
        type="button"
        className="hb-foot-btn"
        data-op="reset"
        data-testid={TID.stepReset}
        disabled={disabled}
        onClick={onReset}
      >
        처음으로
      </button>
      <button
        type="button"
        className="hb-foot-btn"
        data-op="plus"
        data-testid={TID.stepPlus}
        disabled={disabled}
        aria-label="한 단계 올리기"
        onClick={() => void live.setTableStep(tableId, 1)}
      >
        +
      </button>
    </span>
  );
}

/**
 * The question before a table's step goes back to the first: `ask` opens it, and `question` is the modal to place
 * over the card or board it belongs to (null while closed).
 */
export function useResetQuestion(tableId: string): { ask: () => void; question: ReactNode } {
  const live = useLiveController();
  const [open, setOpen] = useState(false);
  const question = open ? (
    <ResetConfirm
      onCancel={() => setOpen(false)}
      onConfirm={() => {
        setOpen(false);
        void live.resetTableStep(tableId);
      }}
    />
  ) : null;
  return { ask: () => setOpen(true), question };
}

function ResetConfirm({ onCancel, onConfirm }: { onCancel: () => void; onConfirm: () => void }) {
  const cancelRef = useRef<HTMLButtonElement>(null);
  useEffect(() => cancelRef.current?.focus(), []);
  return (
    <div
      className="hb-card-modal"
      role="dialog"
      aria-modal="true"
      aria-label="단계 초기화"
      onKeyDown={(event) => event.key === "Escape" && onCancel()}
    >
      <div className="hb-card-modal-box">
        <p>
          이 테이블의 단계를
          <br />
          초기화 하시겠습니까?
        </p>
        <div className="hb-card-modal-buttons">
          <button ref={cancelRef} type="button" onClick={onCancel}>
            취소
          </button>
          <button type="button" data-kind="confirm" onClick={onConfirm}>
            처음으로
          </button>
        </div>
      </div>
    </div>
  );
}
