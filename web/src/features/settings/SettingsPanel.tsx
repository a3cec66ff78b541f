import {
  type KeyboardEvent,
  lazy,
  Suspense,
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
} from "react";
import { usageTrail } from "../../domain/usageTrail";
import { dashActions, dashboardUi, useDashUi } from "../../ui/dashboardUi";
import { useDialogFocus } from "../../ui/dialogFocus";
import { DraftContext } from "../../ui/draftContext";
import { SETTINGS_TAB_LABELS, SETTINGS_TABS, type SettingsTab } from "../../ui/settingsTabs";
import { TID } from "../../ui/testIds";
import { PanelBoundary } from "../shell/boundaries";
import { PanelLayer } from "./panelLayer";
import "./settingsPanel.css";

const loadTabs = () => import("./tabs/settingsTabs");
const SettingsTabBody = lazy(loadTabs);

/** Fetches the tabs' piece ahead of need; a failure nobody handles goes on to the page's error handlers. */
function preloadTabs(): void {
  loadTabs().catch((failure: unknown) => {
    const unhandled = window.dispatchEvent(new CustomEvent("vite:preloadError", { cancelable: true, detail: failure }));
    if (unhandled) throw failure;
  });
}

/** The piece is fetched this long after the dashboard mounts, so that opening the panel later is instant. */
export const PRELOAD_MS = 1_200;

/** These tabs stay mounted once visited, so that their drafts survive a switch to another tab. */
const KEPT_ALIVE: readonly SettingsTab[] = ["patterns", "steps", "conditions", "tables"];

/** The tab a key moves to in the tab strip, or null for a key the strip does not take. */
export function tabAfterKey(key: string, current: SettingsTab): SettingsTab | null {
  const index = SETTINGS_TABS.indexOf(current);
  const last = SETTINGS_TABS.length - 1;
  const at = (position: number) => SETTINGS_TABS[position] as SettingsTab;
  switch (key) {
    case "ArrowRight":
      return at(index === last ? 0 : index + 1);
    case "ArrowLeft":
      return at(index === 0 ? last : index - 1);
    case "Home":
      return at(0);
    case "End":
      return at(last);
    default:
      return null;
  }
}

/** The labels of the tabs that hold drafts, in the tabs' order. */
export const draftLabels = (drafts: ReadonlySet<SettingsTab>): string[] =>
  SETTINGS_TABS.filter((tab) => drafts.has(tab)).map((tab) => SETTINGS_TAB_LABELS[tab]);

const gearButton = () => document.querySelector<HTMLElement>(`[data-testid="${TID.settingsGear}"]`);

/** The settings panel at the dashboard's right edge: its title, its tabs and the body of the chosen one. */
export function SettingsPanel() {
  const open = useDashUi((state) => state.settingsOpen);
  const tab = useDashUi((state) => state.settingsTab);
  const [drafts, setDrafts] = useState<ReadonlySet<SettingsTab>>(new Set());
  const [visited, setVisited] = useState<ReadonlySet<SettingsTab>>(new Set());
  const root = useRef<HTMLElement>(null);
  const tabButtons = useRef(new Map<SettingsTab, HTMLButtonElement>());
  const [layer, setLayer] = useState<HTMLDivElement | null>(null);
  const body = useRef<HTMLDivElement>(null);

  // The tabs share one scrolling body: a tab opens at its top, not at the place where the previous one was left.
  useLayoutEffect(() => {
    if (body.current) body.current.scrollTop = 0;
  }, [tab]);

  useEffect(() => {
    if (open) {
      preloadTabs();
      return;
    }
    const timer = setTimeout(preloadTabs, PRELOAD_MS);
    return () => clearTimeout(timer);
  }, [open]);

  useEffect(() => {
    if (!open) return;
    usageTrail.record("tab_open", `tab=${tab}`);
    setVisited((seen) => (seen.has(tab) ? seen : new Set([...seen, tab])));
  }, [open, tab]);

  const close = useCallback(() => dashActions.closeSettings(), []);
  const initialFocus = useCallback(() => tabButtons.current.get(dashboardUi.getState().settingsTab) ?? null, []);
  useDialogFocus(root, open, { onEscape: close, initialFocus, returnFallback: gearButton });

  // One stable reporter per tab, so that a body's report effect runs only when its draft changes.
  const reporters = useMemo(
    () =>
      new Map(
        SETTINGS_TABS.map((id) => [
          id,
          (hasDraft: boolean) =>
            setDrafts((current) => {
              if (current.has(id) === hasDraft) return current;
              const next = new Set(current);
              if (hasDraft) next.add(id);
              else next.delete(id);
              return next;
            }),
        ]),
      ),
    [],
  );

  const onTabKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const next = tabAfterKey(event.key, tab);
    if (!next) return;
    event.preventDefault();
    dashActions.selectTab(next);
    tabButtons.current.get(next)?.focus();
  };

  const unsaved = draftLabels(drafts);
  const bodies: SettingsTab[] = [...KEPT_ALIVE.filter((kept) => visited.has(kept) || kept === tab)];
  if (!KEPT_ALIVE.includes(tab)) bodies.push(tab);
  return (
    <aside
      ref={root}
      className="hb-panel"
      data-open={open ? "true" : undefined}
      aria-label="설정"
      aria-hidden={open ? undefined : true}
      inert={!open}
      data-testid={TID.settingsPanel}
    >
      <div className="hb-panel-frame">
        <header className="hb-panel-head">
          <h2 className="hb-panel-title">
            <span aria-hidden="true">⚙️</span> 설정
          </h2>
          <button
            type="button"
            className="hb-panel-close"
            data-unsaved={unsaved.length > 0 ? "true" : undefined}
            aria-label={unsaved.length > 0 ? `설정 닫기 (미적용 변경: ${unsaved.join(" · ")})` : "설정 닫기"}
            data-testid={TID.settingsClose}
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
        <div className="hb-panel-tabs hb-set-tabs" role="tablist" aria-label="설정 탭" onKeyDown={onTabKey}>
          {SETTINGS_TABS.map((id) => (
            <button
              key={id}
              ref={(button) => {
                if (button) tabButtons.current.set(id, button);
                else tabButtons.current.delete(id);
              }}
              type="button"
              role="tab"
              className="hb-panel-tab"
              id={`settings-tab-${id}`}
              aria-selected={id === tab}
              aria-controls={`settings-tab-panel-${id}`}
              tabIndex={id === tab ? 0 : -1}
              data-extra-first={id === "connect" ? "true" : undefined}
              data-extra={SETTINGS_TABS.indexOf(id) >= SETTINGS_TABS.indexOf("connect") ? "true" : undefined}
              data-testid={TID.settingsTab(id)}
              onClick={() => dashActions.selectTab(id)}
            >
              {SETTINGS_TAB_LABELS[id]}
              {drafts.has(id) && (
                <span className="hb-panel-tab-dot" data-testid={TID.settingsTabDirty(id)}>
                  <span className="hb-sr-only"> (미적용 변경)</span>
                </span>
              )}
            </button>
          ))}
        </div>
        <div ref={body} className="hb-panel-body">
          <PanelLayer.Provider value={layer}>
            <PanelBoundary panel="settings_panel">
              <Suspense fallback={<p className="hb-panel-loading">불러오는 중…</p>}>
                {bodies.map((id) => (
                  <div
                    key={id}
                    role="tabpanel"
                    id={`settings-tab-panel-${id}`}
                    aria-labelledby={`settings-tab-${id}`}
                    hidden={id !== tab}
                    data-testid={TID.settingsTabPanel(id)}
                  >
                    <DraftContext.Provider value={reporters.get(id) as (hasDraft: boolean) => void}>
                      <SettingsTabBody tab={id} />
                    </DraftContext.Provider>
                  </div>
                ))}
              </Suspense>
            </PanelBoundary>
          </PanelLayer.Provider>
          <div className="hb-panel-spacer" aria-hidden="true" />
        </div>
        <div ref={setLayer} className="hb-panel-layer" />
      </div>
    </aside>
  );
}
