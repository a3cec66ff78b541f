import { useCallback } from "react";
import { TID } from "../../ui/testIds";
import { STATE_LABELS } from "./receiver";
import { type VideoBand as Band, type Tile, useVideoBandContext } from "./useVideoBand";
import "./videoBand.css";

const EXPLANATION = [
  "업체 창에 켜진 그 방 영상을 이 PC 안에서 받아 보여 줍니다(최대 3개). 화질은 칸 크기와 PC 상태에 맞춰 저절로 바뀝니다.",
  "카드의 «영상» 단추로 방을 고르면 그 방이 고정됩니다. 나머지 자리는 기본 방으로 채웁니다.",
  "영상을 누르면 크게 · 다시 누르면 작게. 업체 창을 닫으면 영상도 멈춥니다. 접어 두면 영상을 받지 않습니다 — 에볼을 새로 켜면 다시 펴집니다.",
];

function VideoTile({ tile, band }: { tile: Tile; band: Band }) {
  const { attach } = band;
  const bind = useCallback((element: HTMLVideoElement | null) => attach(tile.tableId, element), [attach, tile.tableId]);
  const state = tile.status?.state ?? "connecting";
  return (
    <figure className="vb-tile" data-testid={TID.videoTile(tile.tableId)} data-state={state}>
      <video ref={bind} muted playsInline autoPlay />
      <figcaption className="vb-head">
        <span className="vb-state" data-testid={TID.videoTileState(tile.tableId)} data-state={state}>
          {STATE_LABELS[state]}
        </span>
        <span className="vb-name">{tile.name}</span>
        <button type="button" data-testid={TID.videoTileClose(tile.tableId)} onClick={() => band.close(tile.tableId)}>
          ✕
        </button>
      </figcaption>
      {tile.status?.message || state === "blocked" ? (
        <p className="vb-note">
          {tile.status?.message}
          {state === "blocked" ? (
            <button type="button" onClick={() => band.retry(tile.tableId)}>
              다시
            </button>
          ) : null}
          <button
            type="button"
            data-testid={TID.videoTileVendor(tile.tableId)}
            onClick={() => band.focus(tile.tableId)}
          >
            업체 창에서 보기
          </button>
        </p>
      ) : null}
    </figure>
  );
}

/** Up to three Evolution room videos streamed from the vendor window, between the top bars and the grid. */
export function VideoBand() {
  const band = useVideoBandContext();
  if (!band?.available) return null;
  const mode =
    band.notice ?? (band.pinned.length === 0 ? "기본 영상" : band.tiles.length < 3 ? "카드의 «영상»으로 추가" : null);
  return (
    <section className="vb-band" data-testid={TID.videoBand} data-collapsed={band.collapsed ? "true" : "false"}>
      <header className="vb-bar">
        <strong>🎬 영상</strong>
        {mode ? <span data-testid={TID.videoBandMode}>{mode}</span> : null}
        <button type="button" data-testid={TID.videoBandFold} onClick={() => band.setCollapsed(!band.collapsed)}>
          {band.collapsed ? "▼ 펴기" : "▲ 접기"}
        </button>
      </header>
      {band.collapsed ? null : (
        <>
          <ul className="vb-explain">
            {EXPLANATION.map((line) => (
              <li key={line}>{line}</li>
            ))}
          </ul>
          <div className="vb-tiles">
            {band.tiles.map((tile) => (
              <VideoTile key={tile.tableId} tile={tile} band={band} />
            ))}
          </div>
        </>
      )}
    </section>
  );
}
