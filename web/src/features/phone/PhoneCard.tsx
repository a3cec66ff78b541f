import { type ReactNode, useEffect, useMemo, useState } from "react";
import { formatDate, formatDateTime } from "../../domain/format";
import { isSiblingEdition } from "../../state/edition";
import { useSessionController } from "../../state/providers";
import { confirm } from "../../ui/dialogs";
import { QrCode } from "../../ui/QrCode";
import { TID } from "../../ui/testIds";
import { type AlertsCode, type AlertsStatus, PhoneClient, type PhoneStatus, spacedCode } from "./phoneClient";
import "./phone.css";

const EXPLAIN = {
  baccarat:
    "휴대폰에서 실행 상태와 오늘 결과를 보고, «멈추기» · «가상으로 시작» · «실베팅 시작» 을 할 수 있습니다. 실베팅은 한 번 더 묻고 PC 한도(처음이면 기본 한도)로 켭니다. 안드로이드 휴대폰은 화면의 «앱 받기» 로 앱을 설치할 수 있습니다. 링크는 90일 동안 쓸 수 있습니다.",
  tarnwick:
    "휴대폰에서 실행 상태와 오늘 결과를 볼 수 있습니다. 시작 · 멈추기는 PC 에서 합니다. 안드로이드 휴대폰은 화면의 «앱 받기» 로 앱을 설치할 수 있습니다. 링크는 90일 동안 쓸 수 있습니다.",
} as const;

const ALERTS_EXPLAIN = {
  baccarat:
    "실행이 멈추거나, PC 소식이 끊기거나, 하루 손실 한도에 닿으면 텔레그램으로 알려 드립니다. 매일 밤 11시에 오늘 결과를 보냅니다. 알림만 보내며 베팅은 할 수 없습니다.",
  tarnwick:
    "실행이 멈추거나, PC 소식이 끊기면 텔레그램으로 알려 드립니다. 매일 밤 11시에 오늘 결과를 보냅니다. 알림만 보내며 베팅은 할 수 없습니다.",
} as const;

const ALERTS_POLL_MS = 3_000;

const messageOf = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : fallback;

/** "📱 휴대폰으로 보기": the phone link with its QR code, and the Telegram alerts when the server offers them. */
export function PhoneCard() {
  const session = useSessionController();
  const client = session.client;
  const phone = useMemo(() => (client?.supports("phoneLink") ? new PhoneClient(client) : null), [client]);
  if (!phone) return null;
  return <PhoneLinkCard phone={phone} />;
}

function PhoneLinkCard({ phone }: { phone: PhoneClient }) {
  const edition = isSiblingEdition() ? "tarnwick" : "baccarat";
  const [status, setStatus] = useState<PhoneStatus | null>(null);
  const [url, setUrl] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [copied, setCopied] = useState(false);
  const [alerts, setAlerts] = useState<AlertsStatus | null>(null);

  useEffect(() => {
    let current = true;
    void (async () => {
      try {
        const [read, remembered] = await Promise.all([phone.status(), phone.remembered()]);
        if (!current) return;
        if (read.active && remembered && remembered.id === read.id) setUrl(remembered.url);
        else if (remembered) void phone.forget();
        setStatus(read);
      } catch (failure) {
        if (current) setError(messageOf(failure, "휴대폰 링크 상태를 읽지 못했습니다."));
      }
      try {
        const read = await phone.alerts();
        if (current) setAlerts(read);
      } catch {
        // Alerts stay hidden.
      }
    })();
    return () => {
      current = false;
    };
  }, [phone]);

  const create = async () => {
    setBusy(true);
    setError(null);
    try {
      const link = await phone.create();
      setUrl(link.url);
      setStatus({
        active: true,
        id: link.id,
        createdAt: null,
        expiresAt: link.expiresAt,
        lastUsedAt: null,
        serverTime: null,
      });
    } catch {
      setError("링크를 만들지 못했습니다.");
    } finally {
      setBusy(false);
    }
  };
  const renew = async () => {
    const yes = await confirm({
      icon: "📱",
      title: "새 링크 만들기",
      msg: "휴대폰에 있던 옛 링크는 더 이상 열리지 않습니다.",
      confirmLabel: "새로 만들기",
      cancelLabel: "취소",
    });
    if (yes) await create();
  };
  const turnOff = async () => {
    const yes = await confirm({
      icon: "📱",
      title: "휴대폰 링크 끄기",
      msg: "휴대폰에서 더 이상 볼 수 없습니다.",
      confirmLabel: "끄기",
      cancelLabel: "취소",
    });
    if (!yes) return;
    setBusy(true);
    try {
      setStatus(await phone.revoke());
      setUrl(null);
    } catch {
      setError("링크를 끄지 못했습니다.");
    } finally {
      setBusy(false);
    }
  };
  const copy = async (field: HTMLInputElement | null) => {
    try {
      await navigator.clipboard.writeText(url ?? "");
      setCopied(true);
      setTimeout(() => setCopied(false), 2_000);
    } catch {
      field?.select();
    }
  };

  const active = status?.active === true;
  let field: HTMLInputElement | null = null;
  return (
    <section className="hb-conn-card hb-phone" data-testid={TID.phoneCard}>
      <h3 className="hb-conn-title">
        📱 휴대폰으로 보기
        {active && (
          <span className="hb-conn-badge" data-tone="ok">
            켜짐
          </span>
        )}
      </h3>
      {error && (
        <p className="hb-phone-error" role="alert">
          {error}
        </p>
      )}
      {status && !active && (
        <>
          <button
            type="button"
            className="hb-set-primary"
            disabled={busy}
            data-testid={TID.phoneCreate}
            onClick={() => void create()}
          >
            {busy ? "만드는 중…" : "휴대폰 링크 만들기"}
          </button>
          <p className="hb-phone-explain">{EXPLAIN[edition]}</p>
        </>
      )}
      {active && (
        <PhoneLink
          url={url}
          onField={(element) => {
            field = element;
          }}
          sub={`${status?.expiresAt ? `${formatDate(status.expiresAt)}까지` : ""}${status?.lastUsedAt ? ` · 휴대폰 확인 ${formatDateTime(status.lastUsedAt)}` : ""}`}
        >
          <div className="hb-phone-buttons">
            {url && (
              <button type="button" className="hb-set-secondary" onClick={() => void copy(field)}>
                {copied ? "복사됨" : "링크 복사"}
              </button>
            )}
            <button
              type="button"
              className="hb-set-secondary"
              disabled={busy}
              data-testid={TID.phoneRenew}
              onClick={() => void renew()}
            >
              새로 만들기
            </button>
            <button
              type="button"
              className="hb-set-secondary"
              disabled={busy}
              data-testid={TID.phoneOff}
              onClick={() => void turnOff()}
            >
              끄기
            </button>
          </div>
        </PhoneLink>
      )}
      {alerts?.available && <TelegramAlerts phone={phone} status={alerts} onStatus={setAlerts} edition={edition} />}
    </section>
  );
}

/**
 * The phone link once it is on: its QR code beside a column with the instruction, the validity line (gone when
 * there is nothing to say), the link in a read-only field and the card's buttons. Without the link itself (it is
 * shown once, when made) the column stands alone with a hint to make a new one.
 */
function PhoneLink({
  url,
  sub,
  onField,
  children,
}: {
  url: string | null;
  sub: string;
  onField: (element: HTMLInputElement | null) => void;
  children: ReactNode;
}) {
  const column = (
    <div className="hb-phone-side">
      {url ? (
        <strong className="hb-phone-instruction">휴대폰 카메라로 찍으세요</strong>
      ) : (
        <p className="hb-phone-explain" data-testid={TID.phoneNoQr}>
          QR 을 다시 보려면 새로 만드세요
        </p>
      )}
      {sub && <p className="hb-phone-sub">{sub}</p>}
      {url && (
        <input
          className="hb-phone-link"
          readOnly
          value={url}
          data-testid={TID.phoneUrl}
          ref={onField}
          onFocus={(event) => event.target.select()}
        />
      )}
      {children}
    </div>
  );
  if (!url) return column;
  return (
    <div className="hb-phone-qr">
      <QrCode text={url} size={144} testId={TID.phoneQr} />
      {column}
    </div>
  );
}

/** "텔레그램 알림": linking with a code (and its QR code), a test alert and unlinking. */
function TelegramAlerts({
  phone,
  status,
  onStatus,
  edition,
}: {
  phone: PhoneClient;
  status: AlertsStatus;
  onStatus: (status: AlertsStatus) => void;
  edition: "baccarat" | "tarnwick";
}) {
  const [code, setCode] = useState<AlertsCode | null>(null);
  const [note, setNote] = useState<{ text: string; tone: "ok" | "warn" } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  // While a code is shown the status is read every 3 s: an expired code goes, a linked status ends the wait.
  useEffect(() => {
    if (!code) return;
    let current = true;
    const timer = setInterval(() => {
      if (code.expiresAt !== null && Date.parse(code.expiresAt) <= Date.now()) {
        setCode(null);
        return;
      }
      void phone
        .alerts()
        .then((read) => {
          if (!current || !read) return;
          onStatus(read);
          if (read.linked) {
            setCode(null);
            setNote({ text: "연결되었습니다", tone: "ok" });
          }
        })
        .catch(() => undefined);
    }, ALERTS_POLL_MS);
    return () => {
      current = false;
      clearInterval(timer);
    };
  }, [code, phone, onStatus]);

  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    setError(null);
    try {
      await work();
    } finally {
      setBusy(false);
    }
  };
  const askCode = () =>
    run(async () => {
      try {
        setNote(null);
        setCode(await phone.alertsCode());
      } catch {
        setError("코드를 받지 못했습니다.");
      }
    });
  const test = () =>
    run(async () => {
      try {
        await phone.alertsTest();
        setNote({ text: "보냈습니다. 휴대폰을 확인하세요", tone: "ok" });
      } catch {
        setNote({ text: "보내지 못했습니다.", tone: "warn" });
        const read = await phone.alerts().catch(() => null);
        if (read) onStatus(read);
      }
    });
  const unlink = () =>
    run(async () => {
      try {
        onStatus(await phone.alertsUnlink());
        setNote(null);
      } catch {
        setError("알림을 끊지 못했습니다.");
      }
    });

  return (
    <div className="hb-phone-tg" data-testid={TID.phoneAlerts} data-linked={status.linked ? "yes" : "no"}>
      <h4>
        텔레그램 알림
        {status.linked && (
          <span className="hb-conn-badge" data-tone="ok">
            연결됨
          </span>
        )}
      </h4>
      {error && (
        <p className="hb-phone-error" role="alert">
          {error}
        </p>
      )}
      {note && (
        <p className="hb-phone-note" data-testid={TID.phoneAlertsNote} data-tone={note.tone} role="status">
          {note.text}
        </p>
      )}
      {status.linked ? (
        <div className="hb-phone-buttons">
          {phone.offersTest && (
            <button
              type="button"
              className="hb-set-secondary"
              disabled={busy}
              data-testid={TID.phoneAlertsTest}
              onClick={() => void test()}
            >
              테스트 알림
            </button>
          )}
          <button
            type="button"
            className="hb-set-secondary"
            disabled={busy}
            data-testid={TID.phoneAlertsUnlink}
            onClick={() => void unlink()}
          >
            알림 끊기
          </button>
        </div>
      ) : code ? (
        <div className="hb-phone-tg-code">
          <strong className="hb-phone-code" data-testid={TID.phoneAlertsCode}>
            {spacedCode(code.code)}
          </strong>
          {code.link && <QrCode text={code.link} testId={TID.phoneAlertsQr} />}
          <span>{code.link ? "찍은 뒤 텔레그램에서 «시작»" : "텔레그램 봇에 이 코드를 보내세요"}</span>
          <button
            type="button"
            className="hb-set-secondary"
            data-testid={TID.phoneAlertsClose}
            onClick={() => setCode(null)}
          >
            닫기
          </button>
        </div>
      ) : (
        <button
          type="button"
          className="hb-set-secondary"
          disabled={busy}
          data-testid={TID.phoneAlertsLink}
          onClick={() => void askCode()}
        >
          알림 연결
        </button>
      )}
      <p className="hb-phone-explain">{ALERTS_EXPLAIN[edition]}</p>
    </div>
  );
}
