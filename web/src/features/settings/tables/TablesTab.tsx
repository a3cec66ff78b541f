import { useId, useState } from "react";
import { isSiblingEdition } from "../../../state/edition";
import { useLive, useLiveController } from "../../../state/providers";
import { useReportDraft } from "../../../ui/draftContext";
import { InfoTip } from "../../../ui/InfoTip";
import { TID } from "../../../ui/testIds";
import { useReceivedTables } from "../useVisibleTables";
import { Switch } from "../widgets/settingsWidgets";
import {
  appliedLine,
  filteredTables,
  filtersUnsaved,
  hideAll,
  parseKeywords,
  showAll,
  toggleHidden,
} from "./tableFilter";

/** The "테이블 설정" tab: which received tables the interface shows at all. */
export function TablesTab() {
  const sibling = isSiblingEdition();
  const live = useLiveController();
  const tables = useReceivedTables();
  const storedHidden = useLive((state) => state.hidden);
  const storedKeywords = useLive((state) => state.keywords);
  // The tab starts from what is stored when it opens, and keeps its own copy while it is edited.
  const [keywordText, setKeywordText] = useState(() => storedKeywords.join(", "));
  const [hidden, setHidden] = useState<string[]>(() => [...storedHidden]);
  const [saved, setSaved] = useState(false);
  const keywordId = useId();
  const unsaved = filtersUnsaved(hidden, keywordText, { hidden: storedHidden, keywords: storedKeywords });
  useReportDraft(unsaved);

  const keywords = parseKeywords(keywordText);
  const filtered = filteredTables(tables, keywords);
  const edit = (next: string[]) => {
    setHidden(next);
    setSaved(false);
  };
  const apply = () => {
    live.setTableFilters(hidden, keywords);
    setSaved(true);
    live.log("system", appliedLine(tables, hidden, keywords));
  };

  return (
    <div className="hb-tbl">
      <h2 className="hb-set-tab-title">
        🎛️ 보이는 테이블
        <InfoTip label="보이는 테이블 설명">
          {sibling
            ? "숨기면 화면에서 빠지고, 그 방에는 걸지 않습니다."
            : "숨기면 화면에서 빠지고, 서식으로 걸지도 않습니다. 보이게 두고 걸지만 않으려면 베팅 조건 탭 «3. 걸 테이블» 에서 끄세요."}
        </InfoTip>
      </h2>
      <div className="hb-tbl-keywords">
        <label className="hb-set-label" htmlFor={keywordId}>
          🚫 제외할 테이블 키워드 (쉼표로 구분)
        </label>
        <InfoTip label="제외 키워드 설명">
          입력한 단어가 포함된 테이블은 리스트와 대시보드에서 제외됩니다. 이 목록은 이 PC 의 브라우저 저장소에만
          남으므로 다른 기기나 데이터 삭제 후에는 다시 입력해야 합니다.
        </InfoTip>
        <input
          id={keywordId}
          className="hb-set-input"
          value={keywordText}
          placeholder={sibling ? "예: 스피드, 한국어" : "예: 스피드, 코리안, VIP"}
          data-testid={TID.tablesKeywords}
          onChange={(event) => {
            setKeywordText(event.target.value);
            setSaved(false);
          }}
        />
        <div className="hb-tbl-bulk">
          <button
            type="button"
            data-kind="show"
            data-testid={TID.tablesShowAll}
            onClick={() => edit(showAll(hidden, filtered))}
          >
            ✅ 전체 표시
          </button>
          <button
            type="button"
            data-kind="hide"
            data-testid={TID.tablesHideAll}
            onClick={() => edit(hideAll(hidden, filtered))}
          >
            ❌ 전체 숨김
          </button>
        </div>
      </div>
      {filtered.length < tables.length && (
        <p className="hb-tbl-filter-note" data-testid={TID.tablesFilteredNote}>
          🚫 제외 키워드가 {tables.length - filtered.length}개를 걸렀습니다 — 목록 {filtered.length}개 / 수신{" "}
          {tables.length}개
        </p>
      )}
      {tables.length === 0 ? (
        <p className="hb-tbl-empty">표시할 테이블 데이터가 없습니다.</p>
      ) : filtered.length === 0 ? (
        <p className="hb-tbl-empty" data-cause="filter">
          수신 중인 테이블 {tables.length}개를 제외 키워드가 전부 걸렀습니다. 키워드를 지우면 다시 나타납니다.
        </p>
      ) : (
        <ul className="hb-tbl-list">
          {filtered.map((table) => {
            const shown = !hidden.includes(table.id);
            return (
              <li key={table.id} className="hb-tbl-row" data-visible={shown ? "true" : "false"}>
                <span className="hb-tbl-name">{table.name}</span>
                <span className="hb-tbl-state">{shown ? "보임" : "숨김"}</span>
                <Switch
                  checked={shown}
                  label={`${table.name} 보이기`}
                  testId={TID.tablesRow(table.id)}
                  onChange={() => edit(toggleHidden(hidden, table.id))}
                />
              </li>
            );
          })}
        </ul>
      )}
      <button
        type="button"
        className="hb-set-save hb-tbl-apply"
        data-saved={saved ? "true" : undefined}
        disabled={saved}
        data-testid={TID.tablesApply}
        onClick={apply}
      >
        {saved ? "✅ 설정 적용 완료 (대시보드 연동 됨)" : "💾 변경된 테이블 설정 적용하기"}
      </button>
    </div>
  );
}
