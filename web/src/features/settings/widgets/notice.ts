/** A panel-local notice: a card over the settings panel with a title line and a message whose "\n" break lines. */
export interface Notice {
  tone: "success" | "danger" | "info";
  /** Bold, above the message; a title carries its own icon. */
  title?: string;
  msg: string;
}

/** The value of `--hb-set-modal-color` for each tone. */
export const NOTICE_COLORS: Readonly<Record<Notice["tone"], string>> = {
  success: "var(--hb-tie)",
  danger: "var(--hb-banker)",
  info: "var(--hb-player)",
};
