import { type CSSProperties, useCallback, useEffect, useRef, useState } from "react";
import "./shell.css";
import { useDialogFocus } from "../../ui/dialogFocus";
import { answerConfirm, pendingConfirm } from "../../ui/dialogs";
import { TID } from "../../ui/testIds";
import { type AlertRequest, type ConfirmRequest, onWindowEvent, WINDOW_EVENTS } from "../../ui/windowEvents";

/** The page-wide alert and confirm, drawn from the window events any module may raise. */
export function Dialogs() {
  const [alert, setAlert] = useState<AlertRequest | null>(null);
  const [question, setQuestion] = useState<ConfirmRequest | null>(pendingConfirm);
  const okRef = useRef<HTMLButtonElement>(null);
  const confirmRef = useRef<HTMLButtonElement>(null);
  const alertRoot = useRef<HTMLDivElement>(null);
  const confirmRoot = useRef<HTMLDivElement>(null);
  const closeAlert = useCallback(() => setAlert(null), []);
  const cancelQuestion = useCallback(() => answerConfirm(false), []);
  const focusOk = useCallback(() => okRef.current, []);
  const focusConfirm = useCallback(() => confirmRef.current, []);
  useDialogFocus(alertRoot, alert !== null, { onEscape: closeAlert, initialFocus: focusOk });
  useDialogFocus(confirmRoot, question !== null, { onEscape: cancelQuestion, initialFocus: focusConfirm });

  useEffect(() => {
    const offShow = onWindowEvent(WINDOW_EVENTS.showGlobalAlert, setAlert);
    const offClose = onWindowEvent(WINDOW_EVENTS.closeGlobalAlert, () => setAlert(null));
    const offAsk = onWindowEvent(WINDOW_EVENTS.showCustomConfirm, setQuestion);
    const offAnswer = onWindowEvent(WINDOW_EVENTS.answerCustomConfirm, () => setQuestion(null));
    return () => {
      offShow();
      offClose();
      offAsk();
      offAnswer();
    };
  }, []);

  useEffect(() => {
    if (!alert) return;
    if (!alert.autoClose || alert.autoClose <= 0) return;
    const timer = setTimeout(() => setAlert(null), alert.autoClose);
    return () => clearTimeout(timer);
  }, [alert]);

  return (
    <>
      {alert && (
        <div className="hb-overlay" data-kind="alert">
          <div
            ref={alertRoot}
            className="hb-alert-box"
            role="alertdialog"
            aria-modal="true"
            aria-label={alert.title}
            data-testid={TID.globalAlert}
            style={{ "--hb-alert-color": alert.color ?? "#3498db" } as CSSProperties}
          >
            <h2 className="hb-alert-title">{alert.title}</h2>
            {alert.msg.split("\n").map((line, index) => (
              <p key={index} className="hb-alert-msg">
                {line}
              </p>
            ))}
            <button
              ref={okRef}
              type="button"
              className="hb-alert-ok"
              data-testid={TID.globalAlertOk}
              onClick={() => setAlert(null)}
            >
              확인
            </button>
          </div>
        </div>
      )}
      {question && (
        <div className="hb-overlay" data-kind="confirm">
          <div
            ref={confirmRoot}
            className="hb-confirm-box"
            role="dialog"
            aria-modal="true"
            aria-label={question.title}
            data-testid={TID.customConfirm}
            style={{ "--hb-confirm-color": question.color ?? "#2ecc71" } as CSSProperties}
          >
            <div className="hb-confirm-icon" aria-hidden="true">
              {question.icon}
            </div>
            <h2 className="hb-confirm-title">{question.title}</h2>
            <p className="hb-confirm-msg">
              {question.amount && <strong className="hb-confirm-amount">{question.amount}</strong>}
              {question.msg.split("\n").map((line, index) => (
                <span key={index}>
                  {index > 0 && <br />}
                  {line}
                </span>
              ))}
            </p>
            <div className="hb-confirm-buttons">
              <button
                type="button"
                className="hb-confirm-cancel"
                data-testid={TID.customConfirmCancel}
                onClick={() => answerConfirm(false)}
              >
                {question.cancelLabel}
              </button>
              <button
                ref={confirmRef}
                type="button"
                className="hb-confirm-ok"
                data-testid={TID.customConfirmOk}
                onClick={() => answerConfirm(true)}
              >
                {question.confirmLabel}
              </button>
            </div>
          </div>
        </div>
      )}
    </>
  );
}
