import { useRef, useState } from 'react';
import { useAppStore } from '../../store/useAppStore.js';
import { useTexts } from '../../i18n/useTexts.js';
import ItemHeader from '../macro/ItemHeader.jsx';
import PanelResizer from '../shared/PanelResizer.jsx';
import { logFailure } from '../shared/failures.js';
import ScriptEditor from './ScriptEditor.jsx';
import ScriptRunView from './ScriptRunView.jsx';
import PrintConsole from './PrintConsole.jsx';
import ScriptReference from './ScriptReference.jsx';
import ScriptErrorList from './ScriptErrorList.jsx';
import ScriptToolbar from './ScriptToolbar.jsx';
import { shownReferenceWidth } from './panelSizes.js';
import { useElementWidth } from '../shared/useElementWidth.js';

// Where scripts are written: header, toolbar, editor or run view, errors, console, and
// the reference at the right edge on demand.
export default function ScriptView({
  script,
  editing,
  editorRef,
  pick,
  headerHeight,
  onHeaderResize,
  referenceWidth,
  onReferenceResize,
  printLog,
  onClearPrintLog,
}) {
  const { t } = useTexts();
  const isScriptRunning = useAppStore((state) => state.isScriptRunning);
  const scriptProgress = useAppStore((state) => state.scriptProgress);
  const updateScript = useAppStore((state) => state.updateScript);
  const [referenceShown, setReferenceShown] = useState(false);
  const showRunView = isScriptRunning && scriptProgress != null;
  const logRefusal = logFailure('update_script');
  const row = useRef(null);
  const rowWidth = useElementWidth(row);
  const shownWidth = shownReferenceWidth(referenceWidth, rowWidth);
  // A drag moves the edge from where it is drawn, not from a stored width the window
  // cannot show.
  const resizeReference = (delta) => {
    const target = shownReferenceWidth(shownWidth + delta, rowWidth);
    onReferenceResize(target - referenceWidth);
  };

  return (
    <div data-testid="script-view" className="flex h-full min-h-0 flex-col">
      <ItemHeader
        name={script.name}
        description={script.description}
        accentColor="purple"
        height={headerHeight}
        onNameSave={(name) => updateScript(script.id, name).catch(logRefusal)}
        onDescSave={(description) => updateScript(script.id, undefined, description).catch(logRefusal)}
      />
      <PanelResizer direction="vertical" onResize={onHeaderResize} />
      <div ref={row} className="flex min-h-0 flex-1">
        <div className="flex min-w-0 flex-1 flex-col">
          <ScriptToolbar
            editing={editing}
            pick={pick}
            pickDisabled={isScriptRunning}
            referenceShown={referenceShown}
            onToggleReference={() => setReferenceShown((shown) => !shown)}
          />
          <div className="flex min-h-0 flex-1 flex-col p-2">
            {showRunView ? (
              <ScriptRunView content={editing.text} progress={scriptProgress} />
            ) : (
              <div className="flex min-h-0 flex-1 flex-col overflow-hidden rounded border border-slate-700">
                <ScriptEditor
                  ref={editorRef}
                  value={editing.text}
                  onChange={editing.edit}
                  onSave={editing.save}
                  className="flex-1"
                />
              </div>
            )}
            <ScriptErrorList errors={editing.errors} lineLabel={(n) => t('editor.error_line', { n })} />
          </div>
          <PrintConsole lines={printLog} onClear={onClearPrintLog} />
        </div>
        {referenceShown && (
          <>
            <PanelResizer direction="horizontal" onResize={(delta) => resizeReference(-delta)} />
            <ScriptReference width={shownWidth} />
          </>
        )}
      </div>
    </div>
  );
}
