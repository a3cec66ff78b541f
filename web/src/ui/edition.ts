// Which edition the interface is: the main one, or the sibling edition that runs roulette tables and hides real
// play. The build setting chooses it, and the page address's `edition` parameter can too.
export type Edition = "main" | "tarnwick";

function read(): Edition {
  const built = (import.meta as { env?: Record<string, unknown> }).env?.VITE_EDITION;
  if (typeof location !== "undefined") {
    const asked = new URLSearchParams(location.search).get("edition");
    if (asked === "tarnwick" || asked === "main") return asked;
  }
  return built === "tarnwick" ? "tarnwick" : "main";
}

let chosen: Edition | null = null;

export function edition(): Edition {
  chosen ??= read();
  return chosen;
}

export const isSibling = (): boolean => edition() === "tarnwick";
