import { useRunState } from './runStore.js';
import { statusText as t } from './statusTexts.js';

function progressText(progress, indexKey) {
  if (!progress || typeof progress !== 'object') return '';
  return ` ${progress[indexKey] + 1}/${progress.total}`;
}

// One line that tells what the hot keys and the native side are doing right now.
export default function StatusStrip({ lastPrint }) {
  const state = useRunState();

  let text = t('status.idle');
  let colour = 'text-slate-400';
  let dot = 'bg-slate-500';
  let pulse = false;
  let kind = 'idle';
  if (state.isRecording) {
    kind = state.isRecordingPaused ? 'recording-paused' : 'recording';
    text = t(state.isRecordingPaused ? 'status.recording_paused' : 'status.recording');
    colour = state.isRecordingPaused ? 'text-yellow-400' : 'text-red-400';
    dot = state.isRecordingPaused ? 'bg-yellow-400' : 'bg-red-500';
    pulse = !state.isRecordingPaused;
  } else if (state.isPlaying) {
    kind = state.isPaused ? 'paused' : 'playing';
    text =
      t(state.isPaused ? 'status.paused' : 'status.playing') +
      progressText(state.playbackProgress, 'step_index');
    colour = state.isPaused ? 'text-yellow-400' : 'text-green-400';
    dot = state.isPaused ? 'bg-yellow-400' : 'bg-green-500';
    pulse = !state.isPaused;
  } else if (state.isScriptRunning) {
    kind = state.isScriptPaused ? 'paused' : 'script';
    text =
      t(state.isScriptPaused ? 'status.paused' : 'status.script_running') +
      progressText(state.scriptProgress, 'step');
    colour = state.isScriptPaused ? 'text-yellow-400' : 'text-purple-400';
    dot = state.isScriptPaused ? 'bg-yellow-400' : 'bg-purple-500';
    pulse = !state.isScriptPaused;
  }

  return (
    <div
      id="run-status"
      data-state={kind}
      className="flex items-center gap-2 border-t border-slate-700 bg-slate-800 px-4 py-1 text-xs"
    >
      <span className={`h-2 w-2 shrink-0 rounded-full ${dot} ${pulse ? 'animate-pulse' : ''}`} />
      <span className={`shrink-0 font-medium ${colour}`}>{text}</span>
      {state.isScriptRunning && lastPrint !== null && (
        <span className="truncate text-slate-400">{lastPrint}</span>
      )}
    </div>
  );
}
