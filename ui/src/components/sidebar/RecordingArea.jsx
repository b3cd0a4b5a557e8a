import NamePrompt from './NamePrompt.jsx';
import KeyLabel from './KeyLabel.jsx';

// A label of the area on one line: where the column is too narrow it is cut short, and
// its whole text is its tooltip.
function OneLine({ text, className = '' }) {
  return (
    <span title={text} className={`min-w-0 truncate ${className}`}>
      {text}
    </span>
  );
}

// The REC tab's creation area: the name prompt when a stopped recording waits for a name
// (tested first, so a recording started meanwhile by hot key does not hide it), the
// controls of a running recording, or the start button.
export default function RecordingArea({
  t,
  prompt,
  isRecording,
  isRecordingPaused,
  recordKey,
  pauseKey,
  onToggleRecording,
  onPause,
  onResume,
  onPromptChange,
  onSave,
  onDiscard,
}) {
  if (prompt.shown) {
    return (
      <NamePrompt
        testId="macro-name-prompt"
        hint={t('recording.name_hint')}
        placeholder={t('recording.name_placeholder')}
        value={prompt.text}
        error={prompt.error}
        onChange={onPromptChange}
        onConfirm={onSave}
        onDismiss={onDiscard}
        confirmLabel={t('common.save')}
        dismissLabel={t('common.discard')}
        dismissIsDanger
      />
    );
  }
  if (isRecording) {
    return (
      <div className="flex flex-col gap-1.5" data-testid="recording-controls">
        <div className="flex items-center gap-2 text-xs">
          <span
            className={`h-2 w-2 shrink-0 rounded-full ${
              isRecordingPaused ? 'bg-yellow-400' : 'animate-pulse bg-red-500'
            }`}
          />
          <OneLine
            text={isRecordingPaused ? t('recording.paused') : t('recording.in_progress')}
            className={isRecordingPaused ? 'text-yellow-300' : 'text-red-300'}
          />
          <span className="ml-auto shrink-0">
            <KeyLabel name={recordKey} />
          </span>
        </div>
        <button
          type="button"
          onClick={isRecordingPaused ? onResume : onPause}
          className={`flex items-center justify-between gap-2 rounded px-2 py-1 text-xs font-medium ${
            isRecordingPaused
              ? 'bg-green-900/50 text-green-300 hover:bg-green-800/60'
              : 'bg-yellow-900/50 text-yellow-300 hover:bg-yellow-800/60'
          }`}
        >
          <OneLine text={isRecordingPaused ? t('recording.resume') : t('recording.pause')} />
          <span className="shrink-0">
            <KeyLabel name={pauseKey} />
          </span>
        </button>
        <button
          type="button"
          onClick={onToggleRecording}
          className="flex items-center justify-between gap-2 rounded bg-red-900/50 px-2 py-1 text-xs font-medium text-red-300 hover:bg-red-800/60"
        >
          <OneLine text={t('recording.stop')} />
          <span className="shrink-0">
            <KeyLabel name={recordKey} />
          </span>
        </button>
      </div>
    );
  }
  return (
    <button
      type="button"
      data-testid="recording-start"
      onClick={onToggleRecording}
      className="flex w-full items-center gap-2 rounded bg-slate-800 px-2 py-1.5 text-sm text-slate-100 hover:bg-slate-700"
    >
      <span className="h-2 w-2 shrink-0 rounded-full bg-red-500" />
      <OneLine text={t('recording.start')} />
      <span className="ml-auto shrink-0">
        <KeyLabel name={recordKey} />
      </span>
    </button>
  );
}
