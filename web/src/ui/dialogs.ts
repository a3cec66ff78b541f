import { type AlertRequest, type ConfirmRequest, emitWindowEvent, onWindowEvent, WINDOW_EVENTS } from "./windowEvents";

export const ALERT_COLORS = { warn: "#f39c12", block: "#e74c3c", info: "#3498db", success: "#2ecc71" } as const;

function showAlert(request: AlertRequest): void {
  emitWindowEvent(WINDOW_EVENTS.showGlobalAlert, request);
}

function alertIn(color: string) {
  return (title: string, msg: string, autoCloseMs?: number) => showAlert({ title, msg, color, autoClose: autoCloseMs });
}

/** Raises the page-wide alert, replacing the one that is shown. */
export const alert = Object.assign(showAlert, {
  warn: alertIn(ALERT_COLORS.warn),
  block: alertIn(ALERT_COLORS.block),
  info: alertIn(ALERT_COLORS.info),
  success: alertIn(ALERT_COLORS.success),
});

let unanswered: ConfirmRequest | null = null;

/** The question that waits for its answer, for a shell that mounts after it was asked. */
export function pendingConfirm(): ConfirmRequest | null {
  return unanswered;
}

export function answerConfirm(confirmed: boolean): void {
  emitWindowEvent(WINDOW_EVENTS.answerCustomConfirm, confirmed);
}

/** Asks the page-wide question. A question that is still open is answered with false first. */
export function confirm(request: ConfirmRequest): Promise<boolean> {
  if (typeof window === "undefined") return Promise.resolve(false);
  if (unanswered) answerConfirm(false);
  return new Promise((resolve) => {
    unanswered = request;
    const stopListening = onWindowEvent(WINDOW_EVENTS.answerCustomConfirm, (confirmed) => {
      stopListening();
      unanswered = null;
      resolve(confirmed === true);
    });
    emitWindowEvent(WINDOW_EVENTS.showCustomConfirm, request);
  });
}
