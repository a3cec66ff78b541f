import { useEffect, useRef, useState } from "react";
import { cardFace, handTotal, type Side } from "../../domain/baccarat";
import type { TableState } from "../../domain/feed/tables";
import { formatAmount } from "../../domain/format";
import { SYSTEM_LABELS } from "../../domain/strategy";
import { useLive, useReal } from "../../state/providers";
import { TID } from "../../ui/testIds";
import { countdown, lastDots, type OrderView, orderViews } from "../dashboard/grid/cardModel";
import { useDistributionLock, useManualBet } from "../dashboard/grid/manualBet";

const CUE_MS = 1_600;
const SPOTS: readonly [SpotSpec, SpotSpec] = [
  { side: "P", mark: "閑", payout: "1:1" },
  { side: "B", mark: "莊", payout: "0.95:1" },
];
interface SpotSpec {
  side: Side;
  mark: string;
  payout: string;
}
const PHASE_TEXTS: Partial<Record<TableState["phase"], string>> = {
  shuffling: "슈 교체",
  result: "결과",
  idle: "대기",
  closed: "카드 오픈",
  dealing: "카드 오픈",
};
const WINNER_TEXTS = { P: "플레이어 승", B: "뱅커 승", T: "타이" } as const;

/** The coin of a stake: purple from 500,000, black 100,000, green 25,000, blue 10,000, red 5,000, else gray. */
export function coinTier(amount: number): string {
  if (amount >= 500_000) return "purple";
  if (amount >= 100_000) return "black";
  if (amount >= 25_000) return "green";
  if (amount >= 10_000) return "blue";
  if (amount >= 5_000) return "red";
  return "gray";
}

/** Urgency of the countdown: hot at 5 s or less, warm at 10 s or less, else calm. */
export function urgency(seconds: number): "hot" | "warm" | "calm" {
  return seconds <= 5 ? "hot" : seconds <= 10 ? "warm" : "calm";
}

function usePending(tableId: string): { P: number; B: number; gain: number } {
  const key = useLive((state) => {
    let p = 0;
    let b = 0;
    let gain = 0;
    for (const bet of state.bets) {
      if (bet.tableId !== tableId) continue;
      if (bet.outcome === "pending") {
        if (bet.side === "P") p += bet.amount;
        else b += bet.amount;
      } else if (bet.settledAt !== null && bet.profit > 0 && bet.roundId === tableOf(state.tables, tableId)?.roundId) {
        gain += bet.profit;
      }
    }
    return `${p}|${b}|${gain}`;
  });
  const [p, b, gain] = key.split("|").map(Number);
  return { P: p ?? 0, B: b ?? 0, gain: gain ?? 0 };
}

const tableOf = (tables: readonly TableState[], id: string) => tables.find((table) => table.id === id);

/**
 * Re-renders every second while the round counts down, and gives the clock of this render: a clock kept from an
 * earlier one would add the time the table was idle to a round that has just opened.
 */
function useNow(active: boolean): number {
  const [, setTick] = useState(0);
  useEffect(() => {
    if (!active) return;
    const timer = setInterval(() => setTick((tick) => tick + 1), 1_000);
    return () => clearInterval(timer);
  }, [active]);
  return Date.now();
}

/** "베팅하세요" when bets open and "베팅 마감" when they close, for 1.6 s after the phase changes. */
function usePhaseCue(phase: TableState["phase"]): string | null {
  const [cue, setCue] = useState<string | null>(null);
  const last = useRef(phase);
  useEffect(() => {
    const before = last.current;
    last.current = phase;
    if (before === phase) return;
    const open = phase === "betting";
    const closed =
      (before === "betting" || before === "closing_soon") && phase !== "result" && phase !== "closing_soon";
    if (!open && !closed) return;
    setCue(open ? "베팅하세요" : "베팅 마감");
    const timer = setTimeout(() => setCue(null), CUE_MS);
    return () => clearTimeout(timer);
  }, [phase]);
  return cue;
}

/** The betting overlay on a tile: the player and banker spots bet as the table card's cells do. */
export function BetOverlay({ tableId }: { tableId: string }) {
  const table = useLive((state) => tableOf(state.tables, tableId));
  const step = useLive((state) => state.tableStates[tableId]?.step ?? 1);
  const stopped = useLive((state) => (state.tableStates[tableId]?.stop ?? null) !== null);
  const system = useLive((state) => (state.runStrategy ?? state.strategy).system);
  const pending = usePending(tableId);
  const realRun = useLive((state) => state.run === "running" && state.runMode === "real");
  const roundId = table?.roundId ?? null;
  // In a real run the spots show what went out to the vendor, with the order's chip, not the engine's decision.
  const views = useReal((state) => JSON.stringify(realRun ? orderViews(state.orders, tableId, roundId) : []));
  const orders = JSON.parse(views) as OrderView[];
  const { refusal, bet } = useManualBet(tableId, useDistributionLock(tableId));
  const counting = table?.phase === "betting" || table?.phase === "closing_soon";
  const now = useNow(counting);
  const skewMs = useLive((state) => state.clockSkewMs);
  const cue = usePhaseCue(table?.phase ?? "idle");
  if (!table) return null;

  const result = table.phase === "result" && table.lastResult ? table.lastResult : null;
  const scores =
    table.score ??
    (table.cards.player.length + table.cards.banker.length > 0
      ? { player: handTotal(table.cards.player), banker: handTotal(table.cards.banker) }
      : null);
  const dealt = scores !== null;
  const spot = (entry: SpotSpec) => {
    const { side, mark, payout } = entry;
    const order = orders.find((view) => view.side === side);
    const amount = realRun ? (order?.sent ?? 0) : pending[side];
    return (
      <button
        type="button"
        className="hb-vlive-spot"
        data-side={side.toLowerCase()}
        data-active={amount > 0 ? "on" : undefined}
        data-win={result === null || result === "T" ? undefined : result === side ? "on" : "off"}
        data-locked={refusal ? "on" : undefined}
        data-dealt={dealt ? "on" : undefined}
        data-testid={TID.videoBet(table.id, side)}
        onClick={() => void bet(side)}
      >
        <span className="hb-vlive-mark" aria-hidden="true">
          {mark}
        </span>
        {order ? (
          <span
            className="hb-vlive-payout hb-order-chip"
            data-tone={order.tone}
            data-testid={TID.videoOrderChip(table.id, side)}
          >
            {order.label}
          </span>
        ) : (
          <span className="hb-vlive-payout">{payout}</span>
        )}
        {amount > 0 ? (
          <span className="hb-vlive-stake">
            <span key={amount} className="hb-vlive-coin" data-tier={coinTier(amount)} />
            <span className="hb-vlive-amount">₩{formatAmount(amount)}</span>
          </span>
        ) : null}
        <span className="hb-vlive-side">{side === "P" ? "플레이어" : "뱅커"}</span>
      </button>
    );
  };

  const seconds = countdown(table, now, skewMs);
  const windowMs =
    table.betsCloseAt !== null && table.betsOpenAt !== null ? Math.max(1, table.betsCloseAt - table.betsOpenAt) : null;
  const fraction = seconds !== null && windowMs !== null ? Math.min(1, (seconds * 1_000) / windowMs) : null;
  // "확인 중" only while a real order of the round waits for the vendor's answer.
  const stepLabel = stopped
    ? "중지됨"
    : orders.some((view) => view.tone === "pending")
      ? "확인 중"
      : `${SYSTEM_LABELS[system]} ${step}단계`;

  const hand = (side: "P" | "B") => {
    const codes = side === "P" ? table.cards.player : table.cards.banker;
    const score = side === "P" ? scores?.player : scores?.banker;
    return (
      <span className="hb-vlive-hand" data-side={side.toLowerCase()}>
        {codes.map((code, index) => {
          const face = cardFace(code);
          return (
            <span key={`${index}-${code}`} className="hb-vlive-card" data-red={face.red ? "on" : undefined}>
              <span className="hb-vlive-card-rank">{face.rank}</span>
              <span className="hb-vlive-card-suit">{face.suit}</span>
            </span>
          );
        })}
        <span className="hb-vlive-score" data-win={result === side ? "on" : undefined}>
          {score}
        </span>
      </span>
    );
  };

  return (
    <div className="hb-vlive" data-phase={table.phase}>
      {dealt ? (
        <div className="hb-vlive-hands" data-testid={TID.videoCards(table.id)}>
          {hand("P")}
          {hand("B")}
        </div>
      ) : null}
      {result ? (
        <p className="hb-vlive-result" data-testid={TID.videoResult(table.id)} data-winner={result} data-r={result}>
          <span className="hb-vlive-result-title">{WINNER_TEXTS[result]}</span>
          {scores ? (
            <span className="hb-vlive-result-score">
              {" "}
              {scores.player} : {scores.banker}
            </span>
          ) : null}
          {pending.gain > 0 ? <span className="hb-vlive-result-win"> +₩{formatAmount(pending.gain)}</span> : null}
        </p>
      ) : cue ? (
        <p key={cue} className="hb-vlive-cue" data-cue={cue === "베팅하세요" ? "open" : "closed"}>
          {cue}
        </p>
      ) : null}
      {refusal ? <p className="hb-vlive-note">{refusal}</p> : null}
      <div className="hb-vlive-hud">
        {spot(SPOTS[0])}
        <div className="hb-vlive-spot" data-side="t" data-testid={TID.videoPhase(table.id)}>
          {seconds !== null && fraction !== null ? (
            <span
              className="hb-vlive-clock"
              data-urgency={urgency(seconds) === "calm" ? undefined : urgency(seconds)}
              data-testid={TID.videoTimer(table.id)}
              style={{ "--hb-vlive-fraction": String(fraction) } as React.CSSProperties}
            >
              {seconds}
            </span>
          ) : (
            <span className="hb-vlive-phase">{PHASE_TEXTS[table.phase] ?? "대기"}</span>
          )}
          <span className="hb-vlive-mark" aria-hidden="true">
            和
          </span>
          <span className="hb-vlive-payout">타이 8:1</span>
        </div>
        {spot(SPOTS[1])}
      </div>
      <div className="hb-vlive-foot">
        <span className="hb-vlive-dots" data-testid={TID.videoRoad(table.id)}>
          {lastDots(table.history).map((outcome, index) => (
            <span key={`${table.history.length}-${index}`} className="hb-vlive-dot" data-r={outcome} />
          ))}
        </span>
        <span className="hb-vlive-counts">
          #{table.history.length} <b data-r="P">P{table.counts.p}</b> <b data-r="B">B{table.counts.b}</b>{" "}
          <b data-r="T">T{table.counts.t}</b>
        </span>
        <span className="hb-vlive-step">{stepLabel}</span>
      </div>
    </div>
  );
}
