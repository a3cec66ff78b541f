// The one-line label that tells the operator, on the vendor page itself, that the program is setting the rooms up
// ("방 설정 중") or could not ("방 설정 못 함"). The native side writes the status object; this only shows it.

const labelTexts = { preparing: "방 설정 중", failed: "방 설정 못 함" } as const;

/** The label for a status object, or null when none is shown. */
export function settingsLabel(status: unknown): string | null {
  const phase = (status as { phase?: unknown } | null)?.phase;
  return phase === "preparing" ? labelTexts.preparing : phase === "failed" ? labelTexts.failed : null;
}

/** Keeps a small label in the corner of the top document in step with the status; its title shows the whole status. */
export class SettingsLabel {
  private host: HTMLElement | null = null;
  private text: HTMLElement | null = null;
  private shown = "";

  constructor(private readonly document: Document) {}

  show(status: unknown): void {
    const label = settingsLabel(status);
    let inspected = "";
    try {
      inspected = status === undefined ? "" : `room-settings ${JSON.stringify(status)}`;
    } catch {
      inspected = "";
    }
    const key = `${label ?? ""}\n${inspected}`;
    if (key === this.shown) return;
    this.shown = key;
    if (label === null) {
      this.host?.remove();
      return;
    }
    const text = this.element();
    if (!text || !this.host) return;
    text.textContent = label;
    text.dataset.phase = label === labelTexts.failed ? "failed" : "preparing";
    this.host.title = inspected;
    if (!this.host.isConnected) this.document.documentElement.append(this.host);
  }

  private element(): HTMLElement | null {
    if (this.text) return this.text;
    const body = this.document.documentElement;
    if (!body) return null;
    const host = this.document.createElement("quorvane-room-settings");
    host.dataset.quorvane = "room-settings";
    const root = host.attachShadow({ mode: "closed" });
    const style = this.document.createElement("style");
    style.textContent =
      ":host{all:initial;position:fixed;right:16px;top:72px;z-index:2147483647;pointer-events:none}" +
      // The vendor's page has none of the interface's faces: the Korean one that Windows has, then Debian's.
      'span{display:block;font:600 13px/1.4 "Malgun Gothic","Noto Sans CJK KR","Apple SD Gothic Neo",sans-serif;' +
      "padding:4px 10px;border-radius:6px;color:#fff;" +
      "background:rgba(30,64,120,.88)}span[data-phase=failed]{background:rgba(160,40,40,.9)}";
    const text = this.document.createElement("span");
    root.append(style, text);
    this.host = host;
    this.text = text;
    return text;
  }
}
