import { describe, expect, it } from "vitest";
import { isQuietSite, quietPeriodAt, quietSitesOf } from "./quietPeriod";

const hour = Date.UTC(2024, 4, 1, 3);

describe("quiet periods of a site", () => {
  it.each([
    [49, false],
    [50, true],
    [120, true],
    [199, true],
    [210, false],
    [1_849, false],
    [1_850, true],
    [1_999, true],
    [2_000, false],
  ])("second %i of the hour is quiet: %s", (second, quiet) => {
    expect(quietPeriodAt(hour + second * 1_000) !== null).toBe(quiet);
  });

  it("names one period per stretch, so that it is told once", () => {
    expect(quietPeriodAt(hour + 60_000)).toBe(quietPeriodAt(hour + 190_000));
    expect(quietPeriodAt(hour + 60_000)).not.toBe(quietPeriodAt(hour + 1_900_000));
  });

  it("matches a configured site and the hosts under it, and no site when none is configured", () => {
    expect(isQuietSite("play.site.test", ["site.test"])).toBe(true);
    expect(isQuietSite("othersite.test", ["site.test"])).toBe(false);
    expect(isQuietSite("site.test")).toBe(false);
  });

  it("reads the setting's host names, separated by commas or spaces, and leaves out what is no host name", () => {
    expect(quietSitesOf(" Site.test., play.other.test  https://x.test bad_name ")).toEqual([
      "site.test",
      "play.other.test",
    ]);
    expect(quietSitesOf(undefined)).toEqual([]);
  });
});
