import { useSessionController } from "../../../state/providers";
import { TID } from "../../../ui/testIds";

export function Logo({ className = "hb-title-logo" }: { className?: string }) {
  return (
    <span className={className} role="img" aria-label="QUORVANE">
      <span className="hb-logo-lead">QUOR</span>
      <span className="hb-logo-tail">VANE</span>
    </span>
  );
}

/** Minimise, maximise and close through the host's window; a plain browser has none of them. */
export function WindowButtons() {
  const session = useSessionController();
  const host = typeof window === "undefined" ? undefined : window.__quorvaneHost;
  const close = async () => {
    const client = session.client;
    if (client) await session.presence.end("user_closed", (body) => client.heartbeat(body)).catch(() => {});
    await host?.window.close();
  };
  const buttons: [string, string, string, () => unknown, string][] = [
    ["최소화", "−", TID.titleMin, () => host?.window.minimize(), "min"],
    ["최대화/원복", "□", TID.titleMax, () => host?.window.toggleMaximize(), "max"],
    ["닫기", "✕", TID.titleClose, close, "close"],
  ];
  return (
    <span className="hb-title-winbtns">
      {buttons.map(([label, icon, testId, act, kind]) => (
        <button
          key={kind}
          type="button"
          className="hb-title-winbtn"
          data-kind={kind}
          data-testid={testId}
          disabled={!host}
          aria-label={host ? label : `${label} (데스크톱 앱에서만)`}
          title={host ? label : `${label} (데스크톱 앱에서만)`}
          onClick={() => void act()}
        >
          {icon}
        </button>
      ))}
    </span>
  );
}
