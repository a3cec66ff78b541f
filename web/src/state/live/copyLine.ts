import { copyExecution as copyExecutionLink, followPace } from "../ai/liveLinks";
import type { CopyExecution } from "./copyExecution";
import type { RealPlay } from "./realPlay";
import type { RealReview } from "./realReview";

/** The follow panel tells the copy execution's line from the same state as the status board. */
export function shareCopyLine(copy: CopyExecution, real: RealPlay, review: RealReview): void {
  const share = () => {
    const ledgerReview = review.view.ledgerReview;
    const follows = followPace.getState();
    copyExecutionLink.setState({
      view: {
        ...copy.view,
        heldAcks: real.view.heldAcks.length,
        reportFailures: real.view.heldReports.length,
        reconcile: { ...ledgerReview },
        followedPace: follows.paces,
        otherFollowedNames: follows.otherNames,
      },
    });
  };
  share();
  copy.store.subscribe(share);
  followPace.subscribe(share);
  real.store.subscribe((next, before) => {
    if (next.heldAcks.length !== before.heldAcks.length || next.heldReports.length !== before.heldReports.length)
      share();
  });
  review.store.subscribe((next, before) => {
    if (next.ledgerReview !== before.ledgerReview) share();
  });
}
