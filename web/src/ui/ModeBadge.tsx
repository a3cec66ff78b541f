import { TID } from "./testIds";

/** The badge of a virtual run: no money of the operator's goes out. The compact form leaves the small line out. */
export function ModeBadge({ compact = false }: { compact?: boolean }) {
  return (
    <span className="hb-mode-badge" data-testid={TID.modeBadge} role="img" aria-label="현재 모드: 가상 모드">
      <span className="hb-mode-badge-title" aria-hidden="true">
        가상 모드
      </span>
      {!compact && (
        <small className="hb-mode-badge-line" aria-hidden="true">
          실제 자금 사용 없음
        </small>
      )}
    </span>
  );
}
