// What the hot keys and the native events do with the runs, read from the store's state
// at the moment they act. `store` is the zustand store (getState / setState).
import * as commands from '../../native/commands.js';
import { storedLanguage } from '../../store/pageLanguage.js';
import { automaticRecordingName } from './automaticName.js';

// Stop what plays or runs; else start the selected script or macro at speed 1, one pass.
// A recording under way is not looked at.
export function applyPlayRule(store) {
  const state = store.getState();
  if (state.isPlaying) return state.stopPlayback();
  if (state.isScriptRunning) return state.stopScript();
  if (state.selectionType === 'script' && state.selectedScriptId) return state.runScript(1, 1);
  if (state.selectedId) return state.startPlayback(1, 1);
  return Promise.resolve();
}

// Pause or resume the playback, else the script run.
export function togglePlaybackOrScriptPause(store) {
  const state = store.getState();
  if (state.isPlaying) return state.isPaused ? state.resumePlayback() : state.pausePlayback();
  if (state.isScriptRunning) {
    return state.isScriptPaused ? state.resumeScript() : state.pauseScript();
  }
  return Promise.resolve();
}

// The record hot key: start a recording, or end it. Pressed inside the page the sidebar
// asks for the name (it opens its prompt on `pendingRecordingSave`); pressed in another
// application the recording is saved at once under an automatic name.
export async function toggleRecording(store, insidePage, now = () => new Date()) {
  const state = store.getState();
  if (state.isRecording && insidePage) {
    const stopping = state.stopRecordingPending();
    state.setPendingRecordingSave(true);
    await stopping;
  } else if (state.isRecording) {
    await store.getState().stopRecordingPending();
    await store.getState().stopRecording(automaticRecordingName(storedLanguage(), now()));
  } else {
    await store.getState().startRecording();
  }
}

// The stop events: one execution-log entry each, then the run's flags cleared.
function stoppedName(payload, ...fallbacks) {
  if (typeof payload === 'string' && payload !== '') return payload;
  for (const name of fallbacks) if (name) return name;
  return '?';
}

const RUN_KINDS = {
  macro: {
    list: 'macros', selectedId: 'selectedId', selected: 'selectedMacro',
    clear: (state, store) => {
      state.setPlaying(false);
      state.setProgress(null);
      store.setState({ isPaused: false });
    },
  },
  script: {
    list: 'scripts', selectedId: 'selectedScriptId', selected: 'selectedScript',
    // The end and the cleared flag in one change, so the header sees them together.
    clear: (state, store, status) => {
      state.setScriptProgress(null);
      store.setState({ isScriptRunning: false, isScriptPaused: false, scriptEnd: { status } });
    },
  },
};

// How the run whose stop event comes next ended: run_ended, sent just before it.
/** @param {import('../../native/generated/types.js').RunEnd | undefined} payload */
export function onRunEnded(store, payload) {
  const kind = payload?.target_type;
  if (kind === 'macro' || kind === 'script') store.getState().noteRunEnd(kind, payload.status);
}

// `kind` "macro" for playback_stopped, "script" for script_stopped. The log entry's status
// is how the run ended: "ok", "stopped" or "error".
/**
 * @param {'macro' | 'script'} kind
 * @param {string | undefined} payload
 */
export function onRunStopped(store, kind, payload) {
  const rule = RUN_KINDS[kind];
  const state = store.getState();
  const status = state.noteRunStopped(kind);
  const listed = state[rule.list].find((item) => item.id === state[rule.selectedId]);
  const name = stoppedName(payload, state[rule.selected]?.name, listed?.name);
  commands.addLogEntry(name, kind, status).catch(() => {});
  rule.clear(state, store, status);
}

// A schedule asks for a run: dropped while anything records, plays or runs; else the
// target starts through the ordinary commands and the schedules are listed again.
/** @param {import('../../native/generated/types.js').ScheduleTriggeredPayload | undefined} payload */
export async function onScheduleTriggered(store, payload) {
  const state = store.getState();
  if (state.isPlaying || state.isScriptRunning || state.isRecording) {
    console.warn('schedule_triggered: already running, skipping');
    return;
  }
  const { target_type: targetType, target_id: id, speed, loop_count: loopCount } = payload ?? {};
  try {
    if (targetType === 'macro') {
      await state.startRun('macro', () => commands.startPlayback(id, speed, loopCount), {
        isPlaying: true,
        playbackProgress: null,
      });
    } else {
      await state.startRun('script', () => commands.runScript(id, speed, loopCount), {
        isScriptRunning: true,
      });
    }
  } catch (error) {
    console.error('schedule_triggered 実行エラー:', error);
    return;
  }
  store.getState().loadSchedules().catch(() => {});
}
