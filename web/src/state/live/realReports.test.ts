import { describe, expect, it, vi } from "vitest";
import { ApiError } from "../../client/errors";
import { notRetryable, ReportQueue, type StatusReport } from "./realReports";

const TARGET = { serverId: "srv-1", sessionId: "a".repeat(32) };

describe("status reports to an older server", () => {
  it("sends the newer statuses as failed with the status as the note once the server names the field", async () => {
    const sent: StatusReport[] = [];
    const warn = vi.fn();
    const queue = new ReportQueue(async (_target, report) => {
      sent.push(report);
      if (report.status === "unknown")
        throw { status: 400, code: "validation_error", errors: [{ path: "body.status" }] };
    }, warn);
    queue.target("o1", TARGET);
    queue.push("o1", { status: "unknown", note: "live_dispatch_unknown" });
    await vi.waitFor(() => expect(sent).toHaveLength(2));
    expect(sent[1]).toEqual({ status: "failed", note: "unknown · live_dispatch_unknown" });
    expect(warn).toHaveBeenCalledOnce();
    expect(queue.held).toEqual([]);
  });

  it("holds a refused report, and a later round of resends sends it again", async () => {
    let refuse = true;
    const sent: string[] = [];
    const queue = new ReportQueue(
      async (_target, report) => {
        sent.push(report.status);
        if (refuse) throw { status: 403, code: "forbidden" };
      },
      () => {},
    );
    queue.target("o1", TARGET);
    queue.push("o1", { status: "acked", ackedAmount: 10_000 });
    await vi.waitFor(() => expect(queue.held).toHaveLength(1));
    refuse = false;
    expect(queue.resendSome()).toBe(1);
    await vi.waitFor(() => expect(sent).toEqual(["acked", "acked"]));
    expect(queue.held).toEqual([]);
  });
});

describe("a report the server will not take", () => {
  it.each([
    [{ status: 409, code: "order_status_conflict" }, "order_report_status_conflict", 0],
    [{ status: 403, code: "forbidden" }, "order_report_rejected", 1],
  ])("is sent once, recorded, and held only when the operator may resend it (%o)", async (error, kind, held) => {
    const sent: string[] = [];
    const records: string[] = [];
    const queue = new ReportQueue(
      async (_target, report) => {
        sent.push(report.status);
        throw error;
      },
      () => {},
      (name) => records.push(name),
    );
    queue.target("o1", TARGET);
    queue.push("o1", { status: "ack_timeout" });
    await vi.waitFor(() => expect(records).toEqual([kind]));
    expect(sent).toEqual(["ack_timeout"]);
    expect(queue.held).toHaveLength(held);
  });
});

describe("which refused reports are not sent again", () => {
  it.each([
    [409, "order_status_conflict", true],
    [400, "invalid_payload", true],
    [403, "forbidden", true],
    // A device or credential refusal, whatever the status it came with.
    [500, "feed_device_mismatch", true],
    [503, "revoked", true],
    [503, "storage_busy", false],
    [0, "network_error", false],
  ])("%i %s: not retryable %s", (status, code, final) => {
    expect(notRetryable(new ApiError({ status, code })) !== null).toBe(final);
  });
});
