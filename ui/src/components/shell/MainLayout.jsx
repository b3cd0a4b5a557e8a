import { useCallback, useEffect, useState } from 'react';
import { useAppStore } from '../../store/useAppStore.js';
import NoticeBanner from './NoticeBanner.jsx';
import PanelResizer from '../shared/PanelResizer.jsx';
import HistoryView from '../history/HistoryView.jsx';
import MainPanel from '../script/MainPanel.jsx';
import RunHeader from '../run/RunHeader.jsx';
import Sidebar from '../sidebar/Sidebar.jsx';
import { MAIN_EVENTS, buildEventHandlers } from './eventTable.js';
import { appendPrintLine } from './printLog.js';
import { clampSidebarWidth, readSidebarWidth, storeSidebarWidth } from './sidebarWidth.js';
import { useEventWiring } from '../shared/useEventWiring.js';
import { loadMainWindow } from './mainWindowLoads.js';
import { useHotkeyHandler } from './useHotkeyHandler.js';
import { useTexts } from '../../i18n/useTexts.js';

// The main window: banner, sidebar, resizer and the column of run header and main panel
// (or history). It loads the lists and settings (unless `loaded`: the page start did) and
// turns native events into store changes.
export default function MainLayout({ loaded = false }) {
  const [sidebarWidth, setSidebarWidth] = useState(readSidebarWidth);
  const [showHistory, setShowHistory] = useState(false);
  const [scriptPrintLog, setScriptPrintLog] = useState([]);
  const [mcpPortError, setMcpPortError] = useState(null);
  const [x11Unavailable, setX11Unavailable] = useState(false);
  const { t } = useTexts();
  const selectedId = useAppStore((state) => state.selectedId);
  const selectedScriptId = useAppStore((state) => state.selectedScriptId);

  // Choosing another macro or script leaves the history.
  useEffect(() => setShowHistory(false), [selectedId, selectedScriptId]);

  useHotkeyHandler(useAppStore);

  // Unless the page start has asked for them already.
  useEffect(() => {
    if (!loaded) loadMainWindow(useAppStore.getState());
  }, [loaded]);

  useEventWiring(MAIN_EVENTS, () =>
    buildEventHandlers({
      store: useAppStore,
      hasFocus: () => document.hasFocus(),
      appendPrintLine: (line) => setScriptPrintLog((lines) => appendPrintLine(lines, line)),
      setMcpPortError,
      setX11Unavailable,
    }),
  );

  const onResize = useCallback((delta) => {
    setSidebarWidth((width) => {
      const next = clampSidebarWidth(width + delta);
      storeSidebarWidth(next);
      return next;
    });
  }, []);
  const onToggleHistory = useCallback(() => setShowHistory((shown) => !shown), []);
  const onClearPrintLog = useCallback(() => setScriptPrintLog([]), []);

  return (
    <div data-layout="main" className="flex h-screen flex-col overflow-hidden">
      {x11Unavailable && (
        <NoticeBanner message={t('notice.x11_unavailable')} onDismiss={() => setX11Unavailable(false)} />
      )}
      {mcpPortError !== null && (
        <NoticeBanner message={mcpPortError} onDismiss={() => setMcpPortError(null)} />
      )}
      <div className="flex min-h-0 flex-1">
        <div
          data-slot="sidebar"
          className="min-h-0 shrink-0 border-r border-slate-800 bg-slate-900"
          style={{ width: sidebarWidth }}
        >
          <Sidebar />
        </div>
        <PanelResizer onResize={onResize} />
        <div className="flex min-w-0 flex-1 flex-col">
          <RunHeader showHistory={showHistory} onToggleHistory={onToggleHistory} />
          {showHistory ? (
            <HistoryView />
          ) : (
            <div data-slot="main-panel" className="flex min-h-0 min-w-0 flex-1">
              <MainPanel scriptPrintLog={scriptPrintLog} onClearPrintLog={onClearPrintLog} />
            </div>
          )}
        </div>
      </div>
    </div>
  );
}
