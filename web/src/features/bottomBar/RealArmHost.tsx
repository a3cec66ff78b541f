import { useCallback, useEffect, useRef } from "react";
import { vendorUrlProblem } from "../../client/liveClient";
import { usageTrail } from "../../domain/usageTrail";
import { useLive, useLiveController } from "../../state/providers";
import { dashActions } from "../../ui/dashboardUi";
import { useDialogFocus } from "../../ui/dialogFocus";
import { TID } from "../../ui/testIds";
import { type Provider, providerOf } from "../dashboard/grid/cardModel";
import { useHostCanOrder } from "./hostCanOrder";
import { blockingItems, READINESS_ID, READINESS_MARKS, type ReadinessItem, readinessItems } from "./readiness";

/** The vendor of the tables in view, for the usage trail: Evolution before speed rooms before any other. */
function vendorOf(providers: readonly Provider[]): string {
  return (["evolution", "speed", "pragmatic"] as const).find((kind) => providers.includes(kind)) ?? "none";
}

/** The real-betting readiness as the arming dialog lists it. */
export function useReadiness(): ReadinessItem[] {
  const hostCanOrder = useHostCanOrder();
  const vendor = useLive((state) => state.vendorState);
  const connection = useLive((state) => state.connection);
  const serverSession = useLive((state) => state.mode === "server" && state.sessionId !== null);
  return readinessItems({ hostCanOrder, vendor, connection, serverSession, localHold: false, serverProtection: false });
}

function Checklist({ items }: { items: readonly ReadinessItem[] }) {
  return (
    <ul className="hb-real-checklist-items">
      {items.map((item) => (
        <li key={item.key} data-state={item.state}>
          <span className="hb-real-check-mark" aria-hidden="true">
            {READINESS_MARKS[item.state]}
          </span>
          <strong>{item.label}</strong> {item.text}
        </li>
      ))}
    </ul>
  );
}

/**
 * The host of the real-betting dialog: what real betting needs, and the way to the vendor window. Arming itself
 * is not offered by this build, so nothing here sends an order.
 */
export function RealArmHost({ onClose }: { onClose: () => void }) {
  const live = useLiveController();
  const items = useReadiness();
  const vendor = useLive((state) => state.vendorState);
  const url = useLive((state) => state.vendorUrl);
  const providers = useLive((state) => state.tables.map(providerOf).join(","));
  const root = useRef<HTMLDivElement>(null);
  const blocking = blockingItems(items);
  const vendorName = vendorOf(providers ? (providers.split(",") as Provider[]) : []);

  useEffect(() => {
    usageTrail.record("arm_open", `vendor=${vendorName}`);
    // Leaving without an arming is a cancel; this build cannot arm.
    return () => usageTrail.record("arm_cancel");
  }, [vendorName]);

  const close = useCallback(() => onClose(), [onClose]);
  useDialogFocus(root, true, { onEscape: close });

  const openVendor = () => {
    if (vendorUrlProblem(url.trim())) {
      onClose();
      dashActions.openSettings("connect");
      return;
    }
    void live.openVendor();
  };
  const receiving = items.find((item) => item.key === "feed")?.state === "ok";
  return (
    <div className="hb-real-overlay">
      <div
        ref={root}
        className="hb-real-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="hb-real-title"
        data-testid={TID.realArmDialog}
      >
        <header className="hb-real-head">
          <h2 id="hb-real-title">🔴 실베팅 켜기</h2>
          <button type="button" className="hb-real-close" aria-label="닫기" onClick={close}>
            ×
          </button>
        </header>
        <section className="hb-real-checklist" id={READINESS_ID} data-missing={blocking.length || undefined}>
          {blocking.length === 0 ? (
            <details>
              <summary className="is-ok">✓ 연결 확인됨</summary>
              <Checklist items={items} />
            </details>
          ) : (
            <>
              <h3>시작 전 조건</h3>
              <p className="hb-real-missing">연결 확인 필요: {blocking.map((item) => item.label).join(" · ")}</p>
              {vendor === "closed" ? (
                <button
                  type="button"
                  className="hb-real-vendor"
                  data-testid={TID.realArmOpenVendor}
                  onClick={openVendor}
                >
                  업체 창 열기
                </button>
              ) : (
                !receiving && (
                  <button
                    type="button"
                    className="hb-real-vendor"
                    data-testid={TID.realArmFocusVendor}
                    onClick={() => void live.live?.focus()}
                  >
                    업체 창 보기
                  </button>
                )
              )}
              <details>
                <summary>연결 상태 자세히</summary>
                <Checklist items={items} />
              </details>
            </>
          )}
        </section>
        <p className="hb-real-info">실베팅 켜기는 이 빌드에 아직 없습니다. 여기서는 주문이 나가지 않습니다.</p>
        <div className="hb-real-buttons">
          <button type="button" data-testid={TID.realArmCancel} onClick={close}>
            닫기
          </button>
        </div>
      </div>
    </div>
  );
}
