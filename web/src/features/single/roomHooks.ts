// The clock and the window sizes that the baccarat and the roulette room follow as they change.
import { useEffect, useState } from "react";

/** The time, read again every `ms` milliseconds. */
export function useNow(ms: number): number {
  const [now, setNow] = useState(Date.now);
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), ms);
    return () => clearInterval(timer);
  }, [ms]);
  return now;
}

/** The window's inner height, followed as it changes. */
export function useWindowHeight(): number {
  const [height, setHeight] = useState(() => (typeof window === "undefined" ? 900 : window.innerHeight));
  useEffect(() => {
    const change = () => setHeight(window.innerHeight);
    window.addEventListener("resize", change);
    return () => window.removeEventListener("resize", change);
  }, []);
  return height;
}

/** Whether the window is 780 px tall or less. */
export function useShortWindow(): boolean {
  const [short, setShort] = useState(
    () => typeof matchMedia === "function" && matchMedia("(max-height: 780px)").matches,
  );
  useEffect(() => {
    if (typeof matchMedia !== "function") return;
    const query = matchMedia("(max-height: 780px)");
    const change = () => setShort(query.matches);
    query.addEventListener("change", change);
    return () => query.removeEventListener("change", change);
  }, []);
  return short;
}
