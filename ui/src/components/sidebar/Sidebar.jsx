import { useCallback, useEffect, useState } from 'react';
import { useAppStore } from '../../store/useAppStore.js';
import { useTexts } from '../../i18n/useTexts.js';
import SidebarTopBar from './SidebarTopBar.jsx';
import SidebarTabs from './SidebarTabs.jsx';
import RecordingArea from './RecordingArea.jsx';
import NewScriptArea from './NewScriptArea.jsx';
import LibraryList from './LibraryList.jsx';
import DialogHost from './DialogHost.jsx';
import { macroLibrary, scriptLibrary } from './libraryKinds.js';
import { useDisplayOrder } from './useDisplayOrder.js';
import { useToast } from './useToast.js';
import { useRecordingFlow } from './useRecordingFlow.js';
import { useScriptCreation } from './useScriptCreation.js';
import { useHostedDialogs } from './useHostedDialogs.js';
import { useSilentUpdateCheck } from './useSilentUpdateCheck.js';

// Asked before the selection changes while the script editor holds unsaved text.
function mayLeaveScript(t) {
  if (!useAppStore.getState().scriptContentDirty) return true;
  return window.confirm(t('editor.unsaved_warning'));
}

// The left column of the main window: the way into the library.
export default function Sidebar() {
  // `t` changes only with the language, so the rows are not redrawn on every change here.
  const { t, lang, setLang } = useTexts();

  const macros = useAppStore((state) => state.macros);
  const scripts = useAppStore((state) => state.scripts);
  const selectedId = useAppStore((state) => state.selectedId);
  const selectedScriptId = useAppStore((state) => state.selectedScriptId);
  const selectionType = useAppStore((state) => state.selectionType);
  const isRecording = useAppStore((state) => state.isRecording);
  const isRecordingPaused = useAppStore((state) => state.isRecordingPaused);
  const pendingRecordingSave = useAppStore((state) => state.pendingRecordingSave);
  const recordKey = useAppStore((state) => state.settings.record_hotkey);
  const pauseKey = useAppStore((state) => state.settings.pause_hotkey);

  const [activeTab, setActiveTab] = useState('rec');
  const [macroSearch, setMacroSearch] = useState('');
  const [scriptSearch, setScriptSearch] = useState('');
  const [collapsedFolders, setCollapsedFolders] = useState(() => new Set());
  const [orderedMacros, moveMacro] = useDisplayOrder(macros);
  const [orderedScripts, moveScript] = useDisplayOrder(scripts);
  const [toast, showToast, dismissToast] = useToast();
  const recording = useRecordingFlow(lang);
  const scriptCreation = useScriptCreation(lang);
  const dialogs = useHostedDialogs();
  useSilentUpdateCheck(() => dialogs.open('update'));

  // The tab follows what just happened; afterwards the user may switch freely.
  useEffect(() => {
    if (isRecording) setActiveTab('rec');
  }, [isRecording]);
  useEffect(() => {
    if (pendingRecordingSave) setActiveTab('rec');
  }, [pendingRecordingSave]);
  useEffect(() => {
    if (selectionType === 'macro') setActiveTab('rec');
    else if (selectionType === 'script') setActiveTab('scr');
  }, [selectionType]);

  const toggleFolder = useCallback((name) => {
    setCollapsedFolders((current) => {
      const next = new Set(current);
      if (next.has(name)) next.delete(name);
      else next.add(name);
      return next;
    });
  }, []);

  const selectMacroRow = useCallback(
    (item) => {
      if (!mayLeaveScript(t)) return;
      macroLibrary.select(item.id).catch((error) => console.error(error));
    },
    [t],
  );
  const selectScriptRow = useCallback(
    (item) => {
      const state = useAppStore.getState();
      const alreadySelected = state.selectionType === 'script' && state.selectedScriptId === item.id;
      if (!alreadySelected && !mayLeaveScript(t)) return;
      scriptLibrary.select(item.id).catch((error) => console.error(error));
    },
    [t],
  );

  const clearSelection = () => {
    if (!mayLeaveScript(t)) return;
    useAppStore.setState({
      selectedId: null,
      selectedMacro: null,
      selectedScriptId: null,
      selectedScript: null,
      selectionType: null,
      scriptContentDirty: false,
    });
  };

  const store = () => useAppStore.getState();
  const onRec = activeTab === 'rec';

  return (
    <div className="flex h-full w-full flex-col bg-slate-950/40">
      <SidebarTopBar
        t={t}
        lang={lang}
        setLang={setLang}
        onTitleClick={clearSelection}
        openDialog={dialogs.open}
        showToast={showToast}
      />
      {toast !== null && (
        <div className="flex items-start gap-1 px-3 pb-1 text-[11px] text-slate-300">
          <div
            title={toast.text}
            data-testid="toast"
            className={`min-w-0 flex-1 break-words ${toast.lasting ? 'max-h-24 overflow-y-auto' : 'line-clamp-2'}`}
          >
            {toast.text}
          </div>
          {toast.lasting && (
            <button type="button" title={t('common.close')} onClick={dismissToast} className="shrink-0 rounded px-1 hover:bg-slate-700">
              ✕
            </button>
          )}
        </div>
      )}
      <SidebarTabs t={t} activeTab={activeTab} isRecording={isRecording} onChoose={setActiveTab} />
      <div className="px-2 py-2">
        {onRec ? (
          <RecordingArea
            t={t}
            prompt={{ ...recording.prompt, error: recording.prompt.error && t(recording.prompt.error) }}
            isRecording={isRecording}
            isRecordingPaused={isRecordingPaused}
            recordKey={recordKey}
            pauseKey={pauseKey}
            onToggleRecording={recording.toggleRecording}
            onPause={() => store().pauseRecording().catch((error) => console.error(error))}
            onResume={() => store().resumeRecording().catch((error) => console.error(error))}
            onPromptChange={recording.setText}
            onSave={recording.save}
            onDiscard={recording.discard}
          />
        ) : (
          <NewScriptArea
            t={t}
            prompt={{
              ...scriptCreation.prompt,
              error: scriptCreation.prompt.error && t(scriptCreation.prompt.error),
            }}
            onOpen={scriptCreation.open}
            onPromptChange={scriptCreation.setText}
            onCreate={scriptCreation.create}
            onCancel={scriptCreation.cancel}
          />
        )}
      </div>
      {onRec ? (
        <LibraryList
          key="rec"
          t={t}
          kind="macro"
          items={orderedMacros}
          library={macroLibrary}
          selectedItemId={selectionType === 'macro' ? selectedId : null}
          searchText={macroSearch}
          onSearchChange={setMacroSearch}
          collapsedFolders={collapsedFolders}
          onToggleFolder={toggleFolder}
          onSelectItem={selectMacroRow}
          onMove={moveMacro}
          emptyTitle={t('macro.empty')}
          emptyHint={t('macro.empty_hint', { key: recordKey })}
          noMatchText={t('macro.no_search_result', { q: macroSearch })}
        />
      ) : (
        <LibraryList
          key="scr"
          t={t}
          kind="script"
          items={orderedScripts}
          library={scriptLibrary}
          selectedItemId={selectionType === 'script' ? selectedScriptId : null}
          searchText={scriptSearch}
          onSearchChange={setScriptSearch}
          collapsedFolders={collapsedFolders}
          onToggleFolder={toggleFolder}
          onSelectItem={selectScriptRow}
          onMove={moveScript}
          emptyTitle={t('script.empty')}
          emptyHint={t('script.empty_hint')}
          noMatchText={t('script.no_search_result', { q: scriptSearch })}
        />
      )}
      <DialogHost flags={dialogs.flags} onClose={dialogs.close} />
    </div>
  );
}
