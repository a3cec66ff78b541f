export interface AlertRequest {
  title: string;
  /** Each line break starts a new line. */
  msg: string;
  color?: string;
  /** Milliseconds after which the alert closes by itself. */
  autoClose?: number;
}

export interface ConfirmRequest {
  icon: string;
  title: string;
  /** Shown in bold before the message. */
  amount?: string;
  msg: string;
  color?: string;
  confirmLabel: string;
  cancelLabel: string;
}

/** The events through which the parts of the page meet without knowing each other, with the detail of each. */
interface WindowEventDetails {
  show_global_alert: AlertRequest;
  close_global_alert: null;
  play_win_effect: { tableId: string };
  play_loss_effect: { tableId: string; delta?: number };
  scroll_to_table: string;
  show_custom_confirm: ConfirmRequest;
  answer_custom_confirm: boolean;
}

export type WindowEventName = keyof WindowEventDetails;
export type WindowEventListener<Name extends WindowEventName> = (detail: WindowEventDetails[Name]) => void;

export const WINDOW_EVENTS = {
  showGlobalAlert: "show_global_alert",
  closeGlobalAlert: "close_global_alert",
  playWinEffect: "play_win_effect",
  playLossEffect: "play_loss_effect",
  scrollToTable: "scroll_to_table",
  showCustomConfirm: "show_custom_confirm",
  answerCustomConfirm: "answer_custom_confirm",
} as const satisfies Record<string, WindowEventName>;

/** Does nothing outside a page. */
export function emitWindowEvent<Name extends WindowEventName>(name: Name, detail: WindowEventDetails[Name]): void {
  if (typeof window !== "undefined") window.dispatchEvent(new CustomEvent(name, { detail }));
}

/** Returns the function that stops listening. */
export function onWindowEvent<Name extends WindowEventName>(
  name: Name,
  listener: WindowEventListener<Name>,
): () => void {
  const handle = (event: Event) => listener((event as CustomEvent<WindowEventDetails[Name]>).detail);
  window.addEventListener(name, handle);
  return () => window.removeEventListener(name, handle);
}
