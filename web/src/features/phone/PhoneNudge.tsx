import { useEffect, useMemo, useState } from "react";
import { useSessionController } from "../../state/providers";
import { readText, writeText } from "../../state/storage";
import { QrCode } from "../../ui/QrCode";
import { TID } from "../../ui/testIds";
import { PhoneClient } from "./phoneClient";
import "./phone.css";
import { KEYS_PHONE } from "./phoneKeys";

const MIN_HEIGHT = 520;

/** Whether the suggestion may be offered: a phone interface, a window at least 520 px high, no marker yet. */
function mayOffer(): boolean {
  if (typeof window === "undefined" || window.innerHeight < MIN_HEIGHT) return false;
  try {
    return window.localStorage.getItem(KEYS_PHONE.nudge) === null;
  } catch {
    // An unreadable store hides it.
    return false;
  }
}

/** The suggestion after a virtual run: once per installation, a phone QR code to watch and stop from outside. */
export function PhoneNudge() {
  const client = useSessionController().client;
  const phone = useMemo(() => (client?.supports("phoneLink") ? new PhoneClient(client) : null), [client]);
  const [offered, setOffered] = useState(false);
  const [url, setUrl] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    if (!phone || !mayOffer()) return;
    let current = true;
    void phone
      .status()
      .then((status) => {
        if (!current || status.active) return;
        setOffered(true);
        if (readText(KEYS_PHONE.nudge) === null) writeText(KEYS_PHONE.nudge, new Date().toISOString());
      })
      .catch(() => {});
    return () => {
      current = false;
    };
  }, [phone]);
  if (!phone || !offered) return null;
  const create = async () => {
    setBusy(true);
    setError(null);
    try {
      setUrl((await phone.create()).url);
    } catch {
      setError("링크를 만들지 못했습니다.");
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="hb-sum-phone" data-testid={TID.phoneNudge}>
      {url ? (
        <>
          <QrCode text={url} size={132} testId={TID.phoneNudgeQr} />
          <span className="hb-sum-phone-prompt">휴대폰 카메라로 찍으세요</span>
        </>
      ) : (
        <>
          <button
            type="button"
            className="hb-set-primary"
            disabled={busy}
            data-testid={TID.phoneNudgeCreate}
            onClick={() => void create()}
          >
            📱 {busy ? "만드는 중…" : "휴대폰 QR 만들기"}
          </button>
          <button
            type="button"
            className="hb-sum-phone-later"
            data-testid={TID.phoneNudgeLater}
            onClick={() => setOffered(false)}
          >
            다음에
          </button>
        </>
      )}
      {error && <span className="hb-phone-error">{error}</span>}
      <p className="hb-phone-explain">
        밖에서도 휴대폰으로 보고 멈출 수 있습니다. 휴대폰 카메라로 QR 을 찍으면 실행 상태와 오늘 결과를 보고, 멈추거나
        켤 수 있습니다. 링크는 90일 동안 쓸 수 있습니다. 텔레그램으로 알림을 받으려면 설정 → 연결 탭의 «텔레그램 알림»
        에서 연결하세요.
      </p>
    </div>
  );
}
