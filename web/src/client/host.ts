/** Carries messages from a native command to the page, in order. Pass it as a top-level command argument. */
export interface HostChannel<Message = unknown> {
  onmessage: (message: Message) => void;
}

/** The window that shows this page. An element marked `data-drag-region` moves it. */
export interface HostWindow {
  minimize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  isMaximized(): Promise<boolean>;
  setFocus(): Promise<void>;
  close(): Promise<void>;
}

/** What the webview layer installs in every frame before any other script runs. */
export interface Host {
  /** Runs a native command. A refusal or a failure rejects with the bare error text. */
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  Channel: new <Message = unknown>() => HostChannel<Message>;
  window: HostWindow;
}

declare global {
  interface Window {
    /** Absent outside the desktop host. */
    readonly __quorvaneHost?: Host;
  }
}
