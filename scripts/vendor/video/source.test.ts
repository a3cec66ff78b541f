// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { relayedStatus } from "./source";
import { speedPage } from "./speed";

describe("the second vendor's relay", () => {
  it("passes on only the status record's keys, the page reasons and values in range", () => {
    const relayed = relayedStatus({
      state: "connected",
      reason: "video_invalid_request",
      width: 16_385,
      height: 360,
      sourceKind: "element_capture",
      qualityApplied: true,
      targetHeight: 2_161,
      sourcePlaying: true,
      extra: "x",
      metrics: { codec: "video/vp8", appliedFps: 30, hostCpuPercent: 100.5, encodeMs: 2, secret: 1 },
    });
    expect(relayed).toEqual({
      state: "connected",
      reason: null,
      width: 0,
      height: 360,
      sourceKind: "element_capture",
      qualityApplied: true,
      targetHeight: 0,
      sourcePlaying: true,
      metrics: {
        hostCpuPercent: null,
        encodeMs: 2,
        queueMs: null,
        copyMbps: null,
        healthScore: null,
        healthCoverage: null,
        requestedFps: null,
        appliedFps: 30,
        codec: null,
        qualityLimitation: null,
        profileReason: null,
        powerEfficientEncoder: null,
      },
    });
    expect(relayedStatus({ state: "ended", reason: "video_source_stalled" })).toMatchObject({
      state: "ended",
      reason: "video_source_stalled",
      metrics: null,
    });
  });

  it("finds a speed room's one element and its player", () => {
    document.body.innerHTML =
      '<section data-speed-room="7"><video></video></section><section data-speed-room="8"></section>' +
      '<section data-speed-room="9"></section><section data-speed-room="9"></section>';
    const page = speedPage(window);
    expect(page.locate("spd_7")?.video).toBe(document.querySelector("video"));
    expect(page.locate("spd_8")?.video).toBeNull();
    expect(page.locate("spd_9")).toBeNull();
    expect(page.locate("evo_7")).toBeNull();
    expect(page.tableRule.test("spd_1234567")).toBe(false);
  });
});
