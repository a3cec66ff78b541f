// What the dashboard reads from the vendor page beside the tables: the balance and the feed's connection.
import { useEffect } from "react";
import { useStore } from "zustand";
import { createStore } from "zustand/vanilla";
import type { LiveClient } from "../../client/liveClient";

export interface VendorFeed {
  /** A balance read from the vendor page in this page life. */
  balance: { amount: number; currency: string | null; source: string | null; at: number; jump: boolean } | null;
  connection: "connected" | "reconnecting" | "disconnected" | null;
}

export const vendorFeed = createStore<VendorFeed>(() => ({ balance: null, connection: null }));

/** Listens to the vendor window for as long as the dashboard is shown. */
export function useVendorFeedWatch(live: LiveClient | null): void {
  useEffect(() => {
    if (!live) return;
    return live.subscribe((event) => {
      if (event.kind === "balance") {
        vendorFeed.setState({
          balance: {
            amount: event.amount,
            currency: event.currency ?? null,
            source: event.source ?? null,
            at: Date.parse(event.at) || Date.now(),
            jump: event.jump === true,
          },
        });
      } else if (event.kind === "connection") {
        vendorFeed.setState({ connection: event.state });
      } else if (event.kind === "tables" || "tableId" in event) {
        if (vendorFeed.getState().connection === null) vendorFeed.setState({ connection: "connected" });
      }
    });
  }, [live]);
}

export function useVendorFeed<T>(select: (state: VendorFeed) => T): T {
  return useStore(vendorFeed, select);
}
