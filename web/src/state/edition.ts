// Which edition this page is: the main baccarat edition, or the sibling roulette edition chosen by the build setting
// or by the page address's `edition` parameter.

export type Edition = "baccarat" | "tarnwick";

export const SIBLING_EDITION = "tarnwick";
export const SIBLING_DISPLAY_NAME = "룰렛 게임";

/** The `edition` parameter of the page address, in its query or in its fragment. */
function fromAddress(): string | null {
  try {
    if (typeof location === "undefined") return null;
    return (
      new URLSearchParams(location.search).get("edition") ??
      new URLSearchParams(location.hash.replace(/^#/, "")).get("edition")
    );
  } catch {
    return null;
  }
}

function fromBuild(): string | undefined {
  try {
    return (import.meta as { env?: Record<string, string | undefined> }).env?.VITE_QUORVANE_EDITION;
  } catch {
    return undefined;
  }
}

let chosen: Edition | null = null;

export function edition(): Edition {
  chosen ??= (fromAddress() ?? fromBuild()) === SIBLING_EDITION ? "tarnwick" : "baccarat";
  return chosen;
}

export const isSiblingEdition = (): boolean => edition() === "tarnwick";
