import { useRef, useState } from "react";
import { dashActions } from "../../ui/dashboardUi";
import { useDialogFocus } from "../../ui/dialogFocus";
import { checkLock, railDialogs, useAi, useAiControllers, useRailDialogs } from "./aiContext";

function Dialog({
  title,
  onClose,
  children,
  testId,
}: {
  title: string;
  onClose: () => void;
  children: React.ReactNode;
  testId: string;
}) {
  const root = useRef<HTMLDivElement>(null);
  useDialogFocus(root, true, { onEscape: onClose });
  return (
    <div className="hb-real-overlay ai-follow-overlay">
      <div
        ref={root}
        className="hb-real-dialog ai-follow-dialog"
        role="dialog"
        aria-modal="true"
        aria-label={title}
        data-testid={testId}
      >
        <header className="hb-real-head">
          <h2>{title}</h2>
          <button type="button" className="hb-real-close" aria-label="닫기" onClick={onClose}>
            ×
          </button>
        </header>
        {children}
      </div>
    </div>
  );
}

export function CreateDialog() {
  const request = useRailDialogs((s) => s.create);
  if (!request) return null;
  return <CreateBody initial={request.name} />;
}

function CreateBody({ initial }: { initial: string }) {
  const { ai } = useAiControllers();
  const error = useAi((s) => s.customError);
  const [name, setName] = useState(initial.slice(0, 20));
  const [creating, setCreating] = useState(false);
  const close = () => railDialogs.setState({ create: null });
  const trimmed = name.trim();
  return (
    <Dialog title="내 AI 만들기" onClose={close} testId="ai-create-dialog">
      <p>
        지금 저장된 내 서식을 그대로 쓰는 AI 하나입니다. 가상 포인트로 판을 고르고, 고르면 «내 AI» 탭에서 알려 드립니다.
        나에게만 보입니다.
      </p>
      <label className="ai-follow-field">
        이름 (2~20자)
        <input
          value={name}
          maxLength={20}
          placeholder="예: 내 첫 AI"
          onChange={(event) => setName(event.target.value)}
        />
      </label>
      {error && <p className="hb-rail-error">{error}</p>}
      <footer className="ai-follow-buttons">
        <button
          type="button"
          className="hb-rail-btn is-primary"
          disabled={creating || trimmed.length < 2}
          onClick={async () => {
            setCreating(true);
            const ok = await ai.createCustom(trimmed);
            setCreating(false);
            if (ok) {
              close();
              dashActions.selectRailTab("top10");
            }
          }}
        >
          만들기
        </button>
        <button type="button" className="hb-rail-btn" onClick={close}>
          취소
        </button>
      </footer>
    </Dialog>
  );
}

export function DeleteDialog() {
  const { ai } = useAiControllers();
  const request = useRailDialogs((s) => s.remove);
  if (!request) return null;
  const close = () => railDialogs.setState({ remove: null });
  return (
    <Dialog title="내 AI 지우기" onClose={close} testId="ai-delete-dialog">
      <p>목록에서 사라지고 새 판단을 멈춥니다. 지금까지의 기록은 남습니다. 되돌릴 수 없습니다.</p>
      <footer className="ai-follow-buttons">
        <button
          type="button"
          className="hb-rail-btn is-danger"
          onClick={() => {
            close();
            void ai.deleteCustom(request.aiId);
          }}
        >
          {request.name} 지우기
        </button>
        <button type="button" className="hb-rail-btn" onClick={close}>
          취소
        </button>
      </footer>
    </Dialog>
  );
}

/** The code of a locked pattern, asked before a card may switch it off. */
export function LockDialog() {
  const request = useRailDialogs((s) => s.lock);
  const [digits, setDigits] = useState("");
  const [error, setError] = useState<string | null>(null);
  if (!request) return null;
  const finish = (ok: boolean) => {
    railDialogs.setState({ lock: null });
    setDigits("");
    setError(null);
    request.done(ok);
  };
  const check = async () => {
    if (await checkLock(request.stored, digits)) finish(true);
    else setError("비밀번호가 일치하지 않습니다.");
  };
  return (
    <Dialog title="서식 잠금 해제" onClose={() => finish(false)} testId="ai-lock-dialog">
      <p>«{request.name}» 서식은 잠겨 있습니다. 비밀번호를 넣으면 카드대로 바꿉니다.</p>
      <input
        type="password"
        inputMode="numeric"
        autoComplete="off"
        aria-label="비밀번호"
        placeholder="비밀번호 4~6자리"
        value={digits}
        data-testid="ai-lock-digits"
        onChange={(event) => {
          setDigits(event.target.value.replace(/\D/g, "").slice(0, 6));
          setError(null);
        }}
        onKeyDown={(event) => {
          if (event.key === "Enter") void check();
        }}
      />
      {error && (
        <p className="hb-rail-error" role="alert">
          {error}
        </p>
      )}
      <footer className="ai-follow-buttons">
        <button
          type="button"
          className="hb-rail-btn is-primary"
          data-testid="ai-lock-submit"
          onClick={() => void check()}
        >
          해제
        </button>
        <button type="button" className="hb-rail-btn" onClick={() => finish(false)}>
          취소
        </button>
      </footer>
    </Dialog>
  );
}
