// @vitest-environment happy-dom
import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { FrequencyMini } from "./RouletteParts";

afterEach(cleanup);

const rows = (panel: Element) =>
  [".sr-rstat-hot", ".sr-rstat-cold"].map((row) =>
    [...(panel.querySelector(row)?.querySelectorAll(":scope > span") ?? [])].map((chip) => chip.textContent?.trim()),
  );

describe("the frequency policy's small panel", () => {
  it("shows five numbers that come most and five that come least, over the recent numbers", () => {
    const numbers = [7, 7, 7, 3, 3, 12, 12, 5, 9, 1, 0];
    const panel = render(<FrequencyMini numbers={numbers} vendor={null} />).container;
    expect(panel.querySelector(".sr-rstat-mini-source")?.textContent).toBe("최근 11판");
    const [hot, cold] = rows(panel);
    expect(hot).toHaveLength(5);
    // Ties by the shorter absence: 12 came after 3.
    expect(hot?.slice(0, 3)).toEqual(["7 3번", "12 2번", "3 2번"]);
    expect(cold).toHaveLength(5);
  });

  it("counts the vendor's games when the page gives its statistics", () => {
    const counts = Array.from({ length: 37 }, (_, n) => (n === 17 ? 30 : 5));
    const panel = render(
      <FrequencyMini numbers={[1, 2]} vendor={{ hot: [17], cold: [4], counts, games: 210 }} />,
    ).container;
    expect(panel.querySelector(".sr-rstat-mini-source")?.textContent).toBe("업체 210판");
    expect(rows(panel)[0]?.[0]).toBe("17 30번");
  });
});
