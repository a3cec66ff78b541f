// The page-wide window events the live run raises for the alert and the result effects.

export function dispatch(name: string, detail: unknown): void {
  if (typeof window !== "undefined") window.dispatchEvent(new CustomEvent(name, { detail }));
}

export function playEffect(tableId: string, delta: number): void {
  if (delta > 0) dispatch("play_win_effect", { tableId });
  else if (delta < 0) dispatch("play_loss_effect", { tableId, delta });
}
