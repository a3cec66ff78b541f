// @vitest-environment happy-dom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";
import { priorOrderOf } from "../../domain/real";
import { LiveController } from "../../state/live/liveController";
import { LiveProvider, StoreProvider } from "../../state/providers";
import { SessionController } from "../../state/session";
import { TID } from "../../ui/testIds";
import { PriorRunPanel } from "./RealReviewPanels";

afterEach(cleanup);

it("names the AI that an earlier run's copy order followed, from the server's row", () => {
  const live = new LiveController(new SessionController(null), null);
  const row = (clientOrderId: string, extra: object) => ({
    id: clientOrderId.padEnd(32, "0"),
    clientOrderId,
    tableId: "evo_a",
    roundId: "r1",
    side: "B",
    amount: 10_000,
    cancel: false,
    status: "unknown",
    ...extra,
  });
  const orders = [row("copy-7", { origin: "copy", aiName: "줄타기 AI" }), row("o-1", { origin: "auto" })].flatMap(
    (item) => priorOrderOf(item) ?? [],
  );
  const run = { sessionId: "a".repeat(32), orders, total: 2, truncated: false, error: null };
  live.review.store.setState({
    prior: { scanning: false, runs: [run], scannedRuns: 1, totalRuns: 1, complete: true, at: Date.now(), error: null },
  });
  render(
    <StoreProvider session={live.session}>
      <LiveProvider live={live}>
        <PriorRunPanel />
      </LiveProvider>
    </StoreProvider>,
  );
  const rows = screen.getAllByTestId(TID.priorOrderRow).map((item) => item.textContent ?? "");
  expect(rows[0]).toContain("AI 복사(줄타기 AI) · copy-7");
  expect(rows[1]).toContain("자동 · o-1");
  // Orders to check raise the panel's ring; the flag is the word the sheet matches.
  expect(screen.getByTestId(TID.priorRunPanel).getAttribute("data-highlight")).toBe("on");
});
