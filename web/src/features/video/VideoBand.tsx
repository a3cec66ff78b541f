import { useCallback } from "react";
import type { StartupProgress } from "../../domain/video/startup";
import { useLive } from "../../state/providers";
import { TID } from "../../ui/testIds";
import { BetOverlay } from "./BetOverlay";
import { STATE_LABELS } from "./receiver";
import { type VideoBand as Band, type Tile, useVideoBandContext } from "./useVideoBand";
import "./videoBand.css";

const EXPLANATION = [
  "업체 창에 켜진 그 방 영상을 이 PC 안에서 받아 보여 줍니다(최대 3개). 화질은 칸 크기와 PC 상태에 맞춰 저절로 바뀝니다.",
  "영상 위의 플레이어 · 뱅커 자리는 아래 카드의 베팅 칸과 같습니다 — 여기서 눌러도 같은 베팅이 됩니다.",
  "카드의 «영상» 단추로 방을 고르면 그 방이 고정됩니다. 나머지 자리는 기본 방으로 채웁니다.",
  "영상을 누르면 크게 · 다시 누르면 작게. 업체 창을 닫으면 영상도 멈춥니다. 접어 두면 영상을 받지 않습니다 — 에볼을 새로 켜면 다시 펴집니다.",
  "에볼을 켜면 영상 3개를 먼저 띄웁니다. 방 준비 · 화질 맞추기 같은 다른 준비는 영상이 나온 뒤에 합니다.",
];
const STEPS: { step: StartupProgress["step"]; label: (target: number) => string }[] = [
  { step: "connect", label: () => "에볼 연결" },
  { step: "find", label: () => "방 찾기" },
  { step: "link", label: () => "영상 잇기" },
  { step: "done", label: (target) => `${target}개 재생` },
];

function Progress({ progress }: { progress: StartupProgress }) {
  const current = STEPS.findIndex((entry) => entry.step === progress.step);
  return (
    <div className="hb-vprep" data-testid="video-band-progress" data-step={progress.step}>
      <p>
        영상 준비 중 · {STEPS[current]?.label(progress.target)}{" "}
        <span className="hb-vprep-count">
          {progress.playing}/{progress.target}
        </span>
      </p>
      <div className="hb-vprep-bar">
        <div className="hb-vprep-fill" style={{ width: `${progress.percent}%` }} />
      </div>
      <ol className="hb-vprep-steps">
        {STEPS.map((entry, index) => (
          <li
            key={entry.step}
            data-done={index < current ? "on" : undefined}
            data-now={index === current ? "on" : undefined}
          >
            {index < current ? "✓ " : index === current ? "● " : "○ "}
            {entry.label(progress.target)}
          </li>
        ))}
      </ol>
      {progress.slow ? <p className="hb-vprep-slow">업체 화면 준비가 길어지고 있어요</p> : null}
    </div>
  );
}

/** The receiver's message under a tile, "다시" for a blocked one, and the way to the room in the vendor window. */
function TileNote({ tile, band }: { tile: Tile; band: Band }) {
  const state = tile.status?.state ?? "connecting";
  if (!tile.status?.message && state !== "blocked") return null;
  return (
    <p className="hb-vtile-note">
      {tile.status?.message}
      {state === "blocked" ? (
        <button type="button" onClick={() => band.retry(tile.tableId)}>
          다시
        </button>
      ) : null}
      <button type="button" data-testid={TID.videoTileVendor(tile.tableId)} onClick={() => band.focus(tile.tableId)}>
        업체 창에서 보기
      </button>
    </p>
  );
}

/** A muted inline video that a click starts, for a browser that refused to play it by itself. */
export function PlayableVideo({ bind }: { bind: (element: HTMLVideoElement | null) => void }) {
  return (
    <video ref={bind} muted playsInline autoPlay onClick={(event) => void event.currentTarget.play().catch(() => {})} />
  );
}

function VideoTile({ tile, band, preparing }: { tile: Tile; band: Band; preparing: boolean }) {
  const { attach } = band;
  const bind = useCallback((element: HTMLVideoElement | null) => attach(tile.tableId, element), [attach, tile.tableId]);
  const state = tile.status?.state ?? "connecting";
  const enlarged = band.enlarged === tile.tableId;
  // While the band prepares by itself, a tile that is not yet playing reads as connecting.
  const shownState = preparing && tile.auto && state !== "playing" ? "connecting" : state;
  const toggle = () => band.setEnlarged(enlarged ? null : tile.tableId);
  const betOn = useLive((live) => live.bets.some((bet) => bet.tableId === tile.tableId && bet.outcome === "pending"));
  return (
    <figure
      className={shownState === "playing" ? "hb-vtile" : "hb-vtile hb-vtile-wait"}
      data-testid={TID.videoTile(tile.tableId)}
      data-state={state}
      data-big={enlarged ? "on" : undefined}
      data-bet={betOn ? "on" : undefined}
      // The other tiles keep their streams while one is enlarged, so that shrinking it needs no reconnect.
      hidden={band.enlarged !== null && !enlarged}
    >
      <video ref={bind} muted playsInline autoPlay onClick={toggle} />
      <BetOverlay tableId={tile.tableId} />
      <figcaption className="hb-vtile-top">
        <span className="hb-vtile-state" data-testid={TID.videoTileState(tile.tableId)} data-state={state}>
          {STATE_LABELS[shownState]}
        </span>
        <span className="hb-vtile-name">{tile.name}</span>
        <button type="button" onClick={toggle}>
          {enlarged ? "작게" : "크게"}
        </button>
        <button type="button" data-testid={TID.videoTileClose(tile.tableId)} onClick={() => band.close(tile.tableId)}>
          ✕
        </button>
      </figcaption>
      <TileNote tile={tile} band={band} />
    </figure>
  );
}

/** Up to three Evolution room videos streamed from the vendor window, between the top bars and the grid. */
export function VideoBand() {
  const band = useVideoBandContext();
  if (!band) return null;
  const preparing = band.startup !== null;
  if (!(band.available && band.tiles.length > 0) && !preparing) return null;
  const mode = band.notice ?? (band.auto ? "기본 영상" : band.tiles.length < 3 ? "카드의 «영상»으로 추가" : null);
  const placeholders = band.tiles.length === 0 && band.startup ? Math.min(band.startup.target, 3) : 0;
  return (
    <section className="hb-vband" data-testid={TID.videoBand} data-collapsed={band.collapsed ? "1" : undefined}>
      <header className="hb-vband-head">
        <strong className="hb-vband-title">🎬 영상</strong>
        {mode ? (
          <span className="hb-vband-mode" data-notice={band.notice ? "on" : undefined} data-testid={TID.videoBandMode}>
            {mode}
          </span>
        ) : null}
        <button type="button" data-testid={TID.videoBandFold} onClick={() => band.setCollapsed(!band.collapsed)}>
          {band.collapsed ? "▼ 펴기" : "▲ 접기"}
        </button>
      </header>
      {band.collapsed ? null : (
        <>
          <ul className="hb-vband-explain">
            {EXPLANATION.map((line) => (
              <li key={line}>{line}</li>
            ))}
          </ul>
          {band.startup ? <Progress progress={band.startup} /> : null}
          <div
            className="hb-vband-grid"
            data-count={Math.min(3, band.tiles.length + placeholders)}
            data-big={band.enlarged ? "on" : undefined}
          >
            {band.tiles.map((tile) => (
              <VideoTile key={tile.tableId} tile={tile} band={band} preparing={preparing} />
            ))}
            {Array.from({ length: placeholders }, (_, index) => (
              <div key={index} className="hb-vtile hb-vtile-wait" aria-hidden="true" />
            ))}
          </div>
        </>
      )}
    </section>
  );
}

/** The single-room screen's tile: the chosen room's video with its state, message, "다시" and "업체 창에서 보기". */
export function RoomTile({ tile, band }: { tile: Tile; band: Band }) {
  const { attach } = band;
  const bind = useCallback((element: HTMLVideoElement | null) => attach(tile.tableId, element), [attach, tile.tableId]);
  const state = tile.status?.state ?? "connecting";
  return (
    <figure className="hb-vroom" data-testid={TID.videoTile(tile.tableId)} data-state={state}>
      <PlayableVideo bind={bind} />
      <figcaption className="hb-vtile-top">
        <span className="hb-vtile-state" data-testid={TID.videoTileState(tile.tableId)} data-state={state}>
          {STATE_LABELS[state]}
        </span>
        <span className="hb-vtile-name">{tile.name}</span>
      </figcaption>
      <TileNote tile={tile} band={band} />
    </figure>
  );
}
