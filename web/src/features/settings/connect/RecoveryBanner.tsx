import { useEffect, useMemo, useState } from "react";
import { useSessionController, useStore } from "../../../state/providers";
import { SESSION_STATES } from "../../../state/sessionTexts";
import type { StartRecordItem } from "../../../state/startRecords";
import { Notice } from "../../../ui/consoleParts";
import { TID } from "../../../ui/testIds";
import {
  canRecheck,
  loadErrorText,
  type RecoveryRow,
  type RecoverySession,
  rowBody,
  rowHead,
  sessionActive,
} from "./recoveryTexts";

/** The kept start records as the banner shows them, with what can be done with each. */
export interface RecoveryView {
  supported: boolean;
  loadError: string | null;
  items: RecoveryRow[];
  recheck: (key: string) => void;
  dismiss: (key: string) => void;
}

const text = (value: unknown): string | null => (typeof value === "string" && value !== "" ? value : null);

function sessionOf(value: unknown): RecoverySession | null {
  const fields = value as Partial<RecoverySession> | null;
  if (!fields || typeof fields.id !== "string" || typeof fields.state !== "string") return null;
  return fields as RecoverySession;
}

export function rowOf(item: StartRecordItem): RecoveryRow {
  const version = item.ruleVersion;
  return {
    key: item.key,
    status: item.status,
    savedAt: item.savedAt,
    ruleName: text(item.ruleName),
    ruleVersion: typeof version === "number" || typeof version === "string" ? version : null,
    dataAsOf: item.dataAsOf,
    session: sessionOf(item.session),
    retryAt: item.retryAt,
    autoChecks: item.autoChecks,
    message: item.message,
    cleanupFailed: item.cleanupFailed,
  };
}

/** The store's start records and their two actions. */
export function useRecovery(): RecoveryView {
  const session = useSessionController();
  const recovery = useStore((state) => state.recovery);
  const items = useMemo(() => recovery.items.map(rowOf), [recovery.items]);
  return {
    supported: recovery.supported,
    loadError: recovery.error,
    items,
    recheck: (key) => void session.records?.recheck(key),
    dismiss: (key) => void session.records?.dismiss(key),
  };
}

function useSecondClock(active: boolean): number {
  const [now, setNow] = useState(Date.now);
  useEffect(() => {
    if (!active) return;
    const timer = setInterval(() => setNow(Date.now()), 1_000);
    return () => clearInterval(timer);
  }, [active]);
  return now;
}

/** Start requests whose outcome this page never heard: shown on the connection and history tabs. */
export function RecoveryBanner() {
  const recovery = useRecovery();
  const native = useStore((state) => state.native.available);
  const rows = recovery.items.filter((row) => row.status !== "idle");
  const now = useSecondClock(rows.some((row) => row.retryAt !== null));
  if (!recovery.supported && !recovery.loadError) return null;
  if (recovery.loadError) {
    return (
      <section className="recovery-banner" data-testid={TID.recoveryBanner}>
        <Notice tone="warn">
          {loadErrorText(recovery.loadError)} <a href="#/workspace">현재 세션 보기</a> ·{" "}
          <a href="#/sessions">세션 기록 보기</a>
        </Notice>
      </section>
    );
  }
  if (rows.length === 0) return null;
  return (
    <section className="recovery-banner" data-testid={TID.recoveryBanner}>
      <ul>
        {rows.map((row) => {
          const body = rowBody(row, now, native);
          const state = body.badge ? SESSION_STATES[body.badge] : null;
          const session = row.session;
          return (
            <li key={row.key} className="recovery-row" data-status={row.status} data-testid={TID.recoveryRow(row.key)}>
              <strong>응답을 받지 못한 시작 요청</strong> <span className="muted">{rowHead(row)}</span>
              <p>
                {body.before}
                {body.badge && (
                  <span className={`badge tone-${state?.tone ?? "neutral"}`}>{state?.title ?? body.badge}</span>
                )}
                {body.after}
              </p>
              {body.cleanupNote && <p className="small muted">{body.cleanupNote}</p>}
              <div className="recovery-actions">
                {canRecheck(row) && (
                  <button
                    type="button"
                    className="button mini primary"
                    disabled={row.status === "checking"}
                    data-testid={TID.recoveryRecheck(row.key)}
                    onClick={() => recovery.recheck(row.key)}
                  >
                    {row.status === "checking" ? "확인 중…" : "결과 다시 확인"}
                  </button>
                )}
                {row.status === "confirmed" && session && (
                  <>
                    {sessionActive(session) ? (
                      <a className="button mini secondary" href="#/workspace">
                        작업공간 열기
                      </a>
                    ) : (
                      <a className="button mini secondary" href={`#/sessions/${encodeURIComponent(session.id)}`}>
                        세션 상세 보기
                      </a>
                    )}
                    <button
                      type="button"
                      className="button mini ghost"
                      data-testid={TID.recoveryDismiss(row.key)}
                      onClick={() => recovery.dismiss(row.key)}
                    >
                      이 기록 정리
                    </button>
                  </>
                )}
                <a className="button mini ghost" href="#/workspace">
                  현재 세션 보기
                </a>
                <a className="button mini ghost" href="#/sessions">
                  세션 기록 보기
                </a>
              </div>
            </li>
          );
        })}
      </ul>
    </section>
  );
}
