import { COPY_PHASES, copyDetail, copyMatters, copyPhaseOf } from "../../domain/real";
import { useCopy, useCopyOpenCounts, useLiveController, useReal } from "../../state/providers";
import { TID } from "../../ui/testIds";

const NOT_VERIFIED =
  "서버가 이 설치본의 업체 전송 능력을 아직 확인해 주지 않았습니다. 어떤 상태도 업체 전송 성공으로 읽지 마세요 — 업체가 받았다는 표시는 `업체 확인` 하나뿐입니다.";

/** "🤖 AI 복사 실행": the lease, what it relayed, and the copies whose result is still open. */
export function CopyPanel() {
  const live = useLiveController();
  const copy = useCopy((state) => state);
  const orders = useReal((state) => state.orders);
  // Held acceptances, failed reports and the comparison's findings keep the panel up when nothing else would.
  const open = useCopyOpenCounts();
  if (!copyMatters(copy, open)) return null;
  const phase = copyPhaseOf(copy.phase);
  const [label, , tone] = COPY_PHASES[phase];
  const copies = orders.filter((order) => order.origin === "copy" && !order.restored);
  const relaying = copies.filter((order) => order.state === "relay_submitted").length;
  const unknown = copies.filter((order) => order.state === "unknown").length;
  return (
    <div className="hb-real-copy hb-copy-exec" data-testid={TID.realCopyPanel} data-phase={phase}>
      <strong title={copy.nativeCapabilityVerified ? undefined : NOT_VERIFIED}>🤖 AI 복사 실행</strong>{" "}
      <span className="hb-real-badge" data-tone={tone}>
        {label}
      </span>{" "}
      <span>{copyDetail(copy)}</span>
      {phase === "unsupported_host" && (
        <p>
          🚫 이 설치본은 AI 복사 실행을 지원하지 않습니다. 따라가는 AI 의 판단은 가상 기록에만 남고 실제 주문으로 나가지
          않습니다. 켤 수 있는 스위치는 없습니다 — PC 연결 프로그램을 최신 버전으로 다시 설치하세요.
        </p>
      )}
      {phase === "lost" && (
        <p>
          AI 복사 실행이 끊겼습니다 — 연결되면 저절로 다시 이어집니다{" "}
          <button type="button" onClick={() => live.copy.retryLease()}>
            다시 시도
          </button>
        </p>
      )}
      {phase === "resync_required" && (
        <p>
          ⚠️ 이번 실행이 서버와 어긋났습니다. 다시 보내는 것으로는 풀리지 않습니다 — 실베팅을 껐다가 다시 켜서 서버와
          맞추세요.
        </p>
      )}
      {phase === "revision_conflict" && (
        <p
          title={
            "서버 상태 확인 — 서버가 지금 보는 AI 실행권 상태를 읽기만 합니다. 아무것도 바꾸지 않습니다. 다시 켜기 — 현재 상태를 새로 읽어 그 조건으로 새 AI 실행권을 잡습니다. 옛 요청을 다시 보내는 것이 아닙니다. 실베팅이 켜져 있을 때만 동작합니다."
          }
        >
          ⚠️ 다른 변경이 먼저 적용되어 이 요청은 거절됐습니다 — 서버의 현재 상태를 새로 읽어 저절로 다시 잡는 중입니다.
          기다리지 않으려면 다시 켜기를 누르세요.{" "}
          <button type="button" onClick={() => void live.copy.checkLease()}>
            서버 상태 확인
          </button>{" "}
          <button type="button" onClick={() => live.copy.retryLease()}>
            다시 켜기
          </button>
        </p>
      )}
      {phase === "idle" && copy.reason && <p>{copy.reason}</p>}
      {!copy.nativeCapabilityVerified && <p>ℹ️ 업체 전송 성공 표시 없음 · 서버 미확인</p>}
      {copy.deferredUntil !== null && copy.deferredUntil > Date.now() && (
        <p data-tone="warn" title="진행 중인 복사 전송이 끝난 뒤 목록을 다시 읽습니다.">
          ⏳ 대기{" "}
        </p>
      )}
      {relaying > 0 && (
        <p
          data-tone="pending"
          title="업체 창에 전달은 업체 창에 넘긴 수입니다 — 업체가 받았다는 뜻이 아니고, 정산도 아닙니다. 업체가 접수한 것은 주문 줄의 `업체 확인` 뿐입니다."
        >
          전송 확인 대기 {relaying}건
        </p>
      )}
      {unknown > 0 && (
        <p
          data-tone="unknown"
          title="보냈는지 아닌지 알 수 없는 주문입니다. 실패가 아니므로 환급하지 않고 한도도 그대로 잡아 둡니다. 자동으로 다시 보내지 않습니다 — 업체 창에서 이 회차를 직접 확인하고, 아래 `서버와 다시 비교` 로 서버 기록을 읽어 보세요."
        >
          결과 확인 필요 {unknown}건
        </p>
      )}
    </div>
  );
}
