import { type KeyboardEvent, lazy, Suspense, useCallback, useEffect, useRef, useState } from "react";
import { dashActions, useDashUi } from "../../../ui/dashboardUi";
import { useDialogFocus } from "../../../ui/dialogFocus";
import { DraftContext } from "../../../ui/draftContext";
import { SETTINGS_TAB_LABELS, SETTINGS_TABS, type SettingsTab } from "../../../ui/settingsTabs";
import { TID } from "../../../ui/testIds";
import { PanelBoundary } from "../../shell/boundaries";

// The settings piece is its own chunk: fetched when the panel first opens, or a little after the dashboard shows.
const loadSettings = () => import("./settingsPiece");
const SettingsTabBody = lazy(() => loadSettings().then((piece) => ({ default: piece.SettingsTabBody })));
const PRELOAD_MS = 1_200;
const KEPT_ALIVE: readonly SettingsTab[] = ["patterns", "steps", "conditions", "tables"];

export function preloadSettings(): void {
  void loadSettings().catch((failure) => {
    const unhandled = window.dispatchEvent(new CustomEvent("vite:preloadError", { cancelable: true, detail: failure }));
    if (unhandled) throw failure;
  });
}

function TabBodies({
  tab,
  visited,
  report,
}: {
  tab: SettingsTab;
  visited: Set<SettingsTab>;
  report: (tab: SettingsTab, draft: boolean) => void;
}) {
  const mounted = SETTINGS_TABS.filter((key) => key === tab || (KEPT_ALIVE.includes(key) && visited.has(key)));
  return (
    <>
      {mounted.map((key) => (
        <div
          key={key}
          id={`settings-tabpanel-${key}`}
          role="tabpanel"
          aria-labelledby={`settings-tab-${key}`}
          hidden={key !== tab}
          data-testid={TID.settingsTabPanel(key)}
        >
          <DraftContext.Provider value={(draft) => report(key, draft)}>
            <PanelBoundary panel={`settings_${key}`}>
              <Suspense fallback={<p className="hb-panel-loading">불러오는 중…</p>}>
                <SettingsTabBody tab={key} />
              </Suspense>
            </PanelBoundary>
          </DraftContext.Provider>
        </div>
      ))}
    </>
  );
}

/** The panel on the right: a tab strip over the settings piece's bodies, modal while open, inert while closed. */
export function SettingsPanel() {
  const open = useDashUi((state) => state.settingsOpen);
  const tab = useDashUi((state) => state.settingsTab);
  const [visited, setVisited] = useState<Set<SettingsTab>>(() => new Set([tab]));
  const [drafts, setDrafts] = useState<ReadonlySet<SettingsTab>>(new Set());
  const root = useRef<HTMLElement>(null);
  const tabs = useRef<Partial<Record<SettingsTab, HTMLButtonElement | null>>>({});

  useEffect(() => {
    if (open) preloadSettings();
    const timer = setTimeout(preloadSettings, PRELOAD_MS);
    return () => clearTimeout(timer);
  }, [open]);
  useEffect(() => setVisited((was) => (was.has(tab) ? was : new Set([...was, tab]))), [tab]);

  const close = useCallback(() => dashActions.closeSettings(), []);
  const gear = useCallback(() => document.querySelector<HTMLElement>(`[data-testid="${TID.settingsGear}"]`), []);
  const first = useCallback(() => tabs.current[tab] ?? null, [tab]);
  useDialogFocus(root, open, { onEscape: close, initialFocus: first, returnFallback: gear });

  const report = useCallback((key: SettingsTab, draft: boolean) => {
    setDrafts((was) => {
      if (was.has(key) === draft) return was;
      const next = new Set(was);
      if (draft) next.add(key);
      else next.delete(key);
      return next;
    });
  }, []);
  const unsaved = SETTINGS_TABS.filter((key) => drafts.has(key)).map((key) => SETTINGS_TAB_LABELS[key]);

  const move = (event: KeyboardEvent) => {
    const index = SETTINGS_TABS.indexOf(tab);
    const last = SETTINGS_TABS.length - 1;
    const target =
      event.key === "ArrowRight"
        ? (index + 1) % SETTINGS_TABS.length
        : event.key === "ArrowLeft"
          ? (index + last) % SETTINGS_TABS.length
          : event.key === "Home"
            ? 0
            : event.key === "End"
              ? last
              : null;
    if (target === null) return;
    event.preventDefault();
    const next = SETTINGS_TABS[target] as SettingsTab;
    dashActions.selectTab(next);
    tabs.current[next]?.focus();
  };

  return (
    <aside
      ref={root}
      className="hb-panel"
      data-testid={TID.settingsPanel}
      aria-label="설정"
      aria-hidden={open ? undefined : "true"}
      inert={!open}
    >
      <header className="hb-panel-head">
        <h2 className="hb-panel-title">⚙️ 설정</h2>
        <button
          type="button"
          className="hb-panel-close"
          data-testid={TID.settingsClose}
          data-unsaved={unsaved.length > 0 ? "true" : undefined}
          aria-label={unsaved.length > 0 ? `설정 닫기 (미적용 변경: ${unsaved.join(" · ")})` : "설정 닫기"}
          onClick={close}
        >
          ×
        </button>
      </header>
      {unsaved.length > 0 && (
        <p className="hb-panel-unsaved" data-testid={TID.settingsUnsaved}>
          ✎ 미적용 변경: {unsaved.join(" · ")} — 초안은 남습니다. 적용하려면 그 탭의 적용·저장 버튼.
        </p>
      )}
      <div className="hb-panel-tabs hb-set-tabs" role="tablist" aria-label="설정 탭" onKeyDown={move}>
        {SETTINGS_TABS.map((key) => (
          <button
            key={key}
            ref={(element) => {
              tabs.current[key] = element;
            }}
            id={`settings-tab-${key}`}
            type="button"
            role="tab"
            className="hb-panel-tab"
            data-extra-first={key === "connect" ? "true" : undefined}
            data-extra={SETTINGS_TABS.indexOf(key) >= SETTINGS_TABS.indexOf("connect") ? "true" : undefined}
            aria-selected={key === tab}
            aria-controls={`settings-tabpanel-${key}`}
            tabIndex={key === tab ? 0 : -1}
            data-testid={TID.settingsTab(key)}
            onClick={() => dashActions.selectTab(key)}
          >
            {SETTINGS_TAB_LABELS[key]}
            {drafts.has(key) && (
              <span className="hb-panel-tab-dot" data-testid={TID.settingsTabDirty(key)}>
                <span className="hb-sr-only"> (미적용)</span>
              </span>
            )}
          </button>
        ))}
      </div>
      <div className="hb-panel-body">
        {(open || visited.size > 1) && <TabBodies tab={tab} visited={visited} report={report} />}
        <div className="hb-panel-spacer" />
      </div>
    </aside>
  );
}
