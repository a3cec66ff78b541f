import { describe, expect, it } from "vitest";
import type { PageEvent } from "./observer";
import { Publisher } from "./publisher";

// The native intake's bounds of one batch.
const nativeMaxEvents = 200;
const nativeMaxBytes = 262_144;

async function published(events: PageEvent[]): Promise<PageEvent[][]> {
  const batches: PageEvent[][] = [];
  const publisher = new Publisher(async (_command, args) => {
    batches.push(args.events as PageEvent[]);
  });
  publisher.publish(events);
  await new Promise((resolve) => setTimeout(resolve, 0));
  return batches;
}

const result = (index: number, padding = ""): PageEvent => ({
  kind: "result",
  tableId: "evo_a",
  roundId: `r${index}`,
  at: "2026-01-31T09:05:00.250Z",
  note: padding,
});

describe("Publisher", () => {
  it.each([
    ["many small events", Array.from({ length: 450 }, (_, index) => result(index))],
    // Korean text counts three bytes a character in the native intake, one in the page's string length.
    ["large events", Array.from({ length: 120 }, (_, index) => result(index, "바".repeat(3000)))],
  ])("sends %s in order, in batches the intake accepts", async (_case, events) => {
    const batches = await published(events);
    expect(batches.length).toBeGreaterThan(1);
    for (const batch of batches) {
      expect(batch.length).toBeLessThanOrEqual(nativeMaxEvents);
      expect(new TextEncoder().encode(JSON.stringify(batch)).length).toBeLessThanOrEqual(nativeMaxBytes);
    }
    expect(batches.flat()).toEqual(events);
  });

  it("drops an event too large for any batch alone, and keeps those around it", async () => {
    const events = [result(1), result(2, "x".repeat(nativeMaxBytes)), result(3)];
    expect((await published(events)).flat()).toEqual([events[0], events[2]]);
  });
});
