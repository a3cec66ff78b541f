import { vi } from "vitest";
import type { LiveTransport } from "./liveClient";

/**
 * The vendor window's channel for tests: opening and closing answer at once, and `deliver` hands the client a message
 * as the host would. `overrides` adds or replaces the channel's calls (ordering, arming).
 */
export function fakeLiveTransport(overrides: Partial<LiveTransport> = {}) {
  let listener: (message: unknown) => void = () => {};
  const transport: LiveTransport = {
    open: vi.fn().mockResolvedValue(null),
    close: vi.fn().mockResolvedValue(null),
    onMessage: (next) => {
      listener = next;
      return undefined;
    },
    ...overrides,
  };
  return { transport, deliver: (message: unknown) => listener(message) };
}
