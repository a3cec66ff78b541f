// What the dashboard reads from the vendor page beside the tables: the balance. The feed's connection is the live
// state's, which every status line reads.
import { useEffect } from "react";
import { useStore } from "zustand";
import { createStore } from "zustand/vanilla";
import type { LiveClient } from "../../client/liveClient";

export interface VendorFeed {
  /** A balance read from the vendor page in this page life. */
  balance: { amount: number; currency: string | null; source: string | null; at: number; jump: boolean } | null;
}

export const vendorFeed = createStore<VendorFeed>(() => ({ balance: null }));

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
      }
    });
  }, [live]);
}

export function useVendorFeed<T>(select: (state: VendorFeed) => T): T {
  return useStore(vendorFeed, select);
}
