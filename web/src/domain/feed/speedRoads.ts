// The road of each speed room of the second vendor, as its page reports it in pieces: kept whole per shoe, for the
// screens and for the server, which is sent every room's road again when a run starts.
import type { Outcome } from "../baccarat";
import type { RoadEvent } from "./events";

const MAX_ROOMS = 40;

export interface SpeedRoad {
  tableId: string;
  shoe: number;
  /** The shoe's results from its first round on; a round not reported yet is null. */
  beads: (Outcome | null)[];
  source: RoadEvent["source"];
  name: string | null;
  at: string;
}

/** Merges one report into the room's road; a new shoe starts it afresh. At most 40 rooms, the least recent dropped. */
export function mergeRoad(roads: ReadonlyMap<string, SpeedRoad>, event: RoadEvent): Map<string, SpeedRoad> {
  const known = roads.get(event.tableId);
  const beads: (Outcome | null)[] = known && known.shoe === event.shoe ? [...known.beads] : [];
  for (const [offset, bead] of event.beads.entries()) beads[event.from - 1 + offset] = bead;
  for (let index = 0; index < beads.length; index += 1) beads[index] ??= null;
  const next = new Map(roads);
  next.delete(event.tableId);
  next.set(event.tableId, {
    tableId: event.tableId,
    shoe: event.shoe,
    beads,
    source: event.source,
    name: event.name ?? known?.name ?? null,
    at: event.at,
  });
  while (next.size > MAX_ROOMS) next.delete(next.keys().next().value as string);
  return next;
}

const roomNumber = (tableId: string) => Number(tableId.slice("spd_".length));

/**
 * One road event per room, in room order (numbers compared as numbers), to send again at a run's start: the longest
 * run of known results from the shoe's first round.
 */
export function replayRoads(roads: ReadonlyMap<string, SpeedRoad>): RoadEvent[] {
  return [...roads.values()]
    .sort((a, b) => roomNumber(a.tableId) - roomNumber(b.tableId))
    .flatMap((road) => {
      const known = road.beads.indexOf(null);
      const beads = (known === -1 ? road.beads : road.beads.slice(0, known)) as Outcome[];
      if (beads.length === 0) return [];
      return [
        {
          kind: "road" as const,
          at: road.at,
          tableId: road.tableId,
          shoe: road.shoe,
          from: 1,
          beads: beads.slice(0, 120),
          source: road.source,
          ...(road.name !== null && { name: road.name }),
        },
      ];
    });
}
