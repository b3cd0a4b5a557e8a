import { useRef } from 'react';
import { useAppStore } from '../../store/useAppStore.js';
import { useTexts } from '../../i18n/useTexts.js';
import ScriptView from './ScriptView.jsx';
import WelcomeCard from './WelcomeCard.jsx';
import RecordingPlaceholder from './RecordingPlaceholder.jsx';
import MacroView from '../macro/MacroView.jsx';
import { HEADER_HEIGHT, REFERENCE_WIDTH } from './panelSizes.js';
import { useStoredSize } from './useStoredSize.js';
import { useScriptEditing } from './useScriptEditing.js';
import { usePickCountdown } from '../shared/usePickCountdown.js';

// The right-hand column: a recording placeholder, the script view, the macro view or the
// welcome card. The editing state lives here, so it outlasts a recording's placeholder.
const NO_LINES = [];

export default function MainPanel({ scriptPrintLog = NO_LINES, onClearPrintLog }) {
  const { t } = useTexts();
  const isRecording = useAppStore((state) => state.isRecording);
  const selectionType = useAppStore((state) => state.selectionType);
  const selectedScript = useAppStore((state) => state.selectedScript);
  const selectedMacro = useAppStore((state) => state.selectedMacro);

  const [headerHeight, resizeHeader] = useStoredSize(HEADER_HEIGHT);
  const [referenceWidth, resizeReference] = useStoredSize(REFERENCE_WIDTH);
  const editing = useScriptEditing();
  const editorRef = useRef(null);
  // It goes on across changes of selection and inserts into whatever editor is shown then.
  const pick = usePickCountdown(({ x, y }) => editorRef.current?.insertAtCursor(`MOUSE_MOVE ${x} ${y}`));

  let content;
  if (isRecording) {
    content = <RecordingPlaceholder />;
  } else if (selectionType === 'script') {
    content = selectedScript ? (
      <ScriptView
        script={selectedScript}
        editing={editing}
        editorRef={editorRef}
        pick={pick}
        headerHeight={headerHeight}
        onHeaderResize={resizeHeader}
        referenceWidth={referenceWidth}
        onReferenceResize={resizeReference}
        printLog={scriptPrintLog}
        onClearPrintLog={onClearPrintLog}
      />
    ) : (
      <div className="flex h-full items-center justify-center text-sm text-slate-400">
        {t('common.loading')}
      </div>
    );
  } else if (selectedMacro) {
    content = (
      <MacroView
        macro={selectedMacro}
        headerHeight={headerHeight}
        onHeaderResize={resizeHeader}
      />
    );
  } else {
    content = <WelcomeCard />;
  }
  return (
    <div data-testid="main-panel" className="h-full min-h-0 min-w-0 flex-1 overflow-hidden">
      {content}
    </div>
  );
}
