// Pieces that the baccarat and the roulette room both draw: the room's video and the "물어보기" rows.
import type { TableState } from "../../domain/feed";
import { askNext, DERIVED_MARK_LABELS, type DerivedRoad } from "../../domain/roads";
import { useLive } from "../../state/providers";
import { TID } from "../../ui/testIds";
import { useVideoBandContext } from "../video/useVideoBand";
import { RoomTile } from "../video/VideoBand";
import { subjectParticle } from "./model";
import { MarkIcon } from "./Roads";

/** The room's video from the video band, or why there is none. */
export function RoomVideo({ table }: { table: TableState }) {
  const vendor = useLive((state) => state.vendorState);
  const band = useVideoBandContext();
  const tile = band?.available ? band.tiles.find((each) => each.tableId === table.id) : undefined;
  if (band && tile && table.id.startsWith("evo_") && vendor === "open") {
    return (
      <div className="sr-video" data-state={tile.status?.state ?? "connecting"} data-testid={TID.singleVideoBox}>
        <RoomTile tile={tile} band={band} />
      </div>
    );
  }
  const message = !table.id.startsWith("evo_")
    ? "이 방은 영상이 없습니다 · 에볼루션 방에서 나옵니다"
    : vendor !== "open"
      ? "영상은 업체 창이 열려 있을 때 나옵니다"
      : "업체 창에 이 방 영상이 아직 없습니다";
  return (
    <div className="sr-video" data-state="none" data-testid={TID.singleVideoBox}>
      <span>{message}</span>
    </div>
  );
}

/** "물어보기": the three marks that each side would make next. */
export function AskRows({
  history,
  labels,
  sides = "뱅커 · 플레이어",
}: {
  history: TableState["history"];
  labels: Readonly<Record<"B" | "P", string>>;
  /** The two sides as the explanation names them. */
  sides?: string;
}) {
  return (
    <div className="sr-blk" data-testid={TID.singleAsk}>
      <div className="sr-h">물어보기</div>
      {(["B", "P"] as const).map((side) => {
        const marks = askNext(history, side);
        return (
          <div key={side} className="sr-askrow" data-tone={side === "B" ? "b" : "p"}>
            <span className="sr-ask-name">{labels[side]}</span>
            {marks.map((mark, index) => (
              <span key={index} data-mark={mark ?? "none"}>
                {mark && <MarkIcon road={(index + 1) as DerivedRoad} mark={mark} size={16} />}
                {mark ? DERIVED_MARK_LABELS[mark] : "-"}
              </span>
            ))}
            <b>홍 {marks.filter((mark) => mark === "R").length}</b>
          </div>
        );
      })}
      <p className="sr-explain">
        다음 판에 {sides}
        {subjectParticle(sides)} 나오면 1군 · 2군 · 3군에 무슨 색이 찍히는지 미리 봅니다. 홍이 많을수록 앞 흐름과
        맞습니다. 참고로만 보입니다.
      </p>
    </div>
  );
}
