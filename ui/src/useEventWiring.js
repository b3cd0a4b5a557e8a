import { useEffect } from 'react';
import { invoke, listen } from './bridge.js';
import { getRunState, setRunState, runActions } from './runStore.js';
import { automaticRecordingName } from './automaticName.js';

// The native hot-key listener sees presses in every window, this one included; while
// this document has the focus the page itself answers the key, so the toggle events
// act only when another window has it.
function pageHasFocus() {
  return document.hasFocus();
}

function ignoreFailure(promise) {
  promise.catch(() => {});
}

function stoppedName(payload, fallbackName) {
  if (typeof payload === 'string' && payload !== '') return payload;
  return fallbackName ?? '?';
}

function selectedMacroName() {
  const { macros, selectedId } = getRunState();
  const entry = macros.find((macro) => macro.id === selectedId);
  return entry ? entry.name : null;
}

// Stop the running playback or script, else start the selected macro once at speed 1.
export function applyPlayRule() {
  const state = getRunState();
  if (state.isPlaying) return runActions.stopPlayback();
  if (state.isScriptRunning) return runActions.stopScript();
  if (state.selectedId !== null) return runActions.startPlayback(1, 1);
  return Promise.resolve();
}

function togglePause() {
  const state = getRunState();
  if (state.isPlaying) return state.isPaused ? runActions.resumePlayback() : runActions.pausePlayback();
  if (state.isScriptRunning) {
    return state.isScriptPaused ? runActions.resumeScript() : runActions.pauseScript();
  }
  return Promise.resolve();
}

async function toggleRecording() {
  if (getRunState().isRecording) {
    await runActions.stopRecordingPending();
    await runActions.stopRecording(automaticRecordingName());
  } else {
    await runActions.startRecording();
  }
}

async function startScheduledRun(payload) {
  const state = getRunState();
  if (state.isPlaying || state.isScriptRunning || state.isRecording) {
    console.warn('schedule_triggered: already running, skipping');
    return;
  }
  const args = { id: payload.target_id, speed: payload.speed, loopCount: payload.loop_count };
  try {
    if (payload.target_type === 'macro') {
      await invoke('start_playback', args);
      setRunState({ isPlaying: true, playbackProgress: null });
    } else {
      await invoke('run_script', args);
      setRunState({ isScriptRunning: true });
    }
  } catch (error) {
    console.error('schedule_triggered 実行エラー:', error);
  }
}

// Handlers in the order they are registered; each reads the state as the event arrives.
function buildHandlers({ onScriptPrint, onMcpPortError }) {
  return [
    ['playback_progress', (payload) => setRunState({ playbackProgress: payload })],
    ['playback_stopped', (payload) => {
      const name = stoppedName(payload, selectedMacroName());
      ignoreFailure(invoke('add_log_entry', { name, targetType: 'macro', status: 'ok' }));
      setRunState({ isPlaying: false, playbackProgress: null, isPaused: false });
    }],
    ['pause_toggle_requested', () => {
      if (!pageHasFocus()) ignoreFailure(togglePause());
    }],
    ['recording_paused_changed', (payload) => setRunState({ isRecordingPaused: payload === true })],
    ['recording_cancelled', () => setRunState({ isRecording: false, isRecordingPaused: false })],
    ['recording_toggle_requested', () => {
      if (!pageHasFocus()) ignoreFailure(toggleRecording());
    }],
    ['playback_toggle_requested', () => {
      if (!pageHasFocus()) ignoreFailure(applyPlayRule());
    }],
    ['script_progress', (payload) => setRunState({ scriptProgress: payload })],
    ['script_print', (payload) => onScriptPrint(String(payload))],
    ['script_stopped', (payload) => {
      const name = stoppedName(payload, null);
      ignoreFailure(invoke('add_log_entry', { name, targetType: 'script', status: 'ok' }));
      setRunState({ isScriptRunning: false, scriptProgress: null, isScriptPaused: false });
    }],
    ['mcp_port_error', (payload) => onMcpPortError(String(payload))],
    ['schedule_triggered', (payload) => {
      if (payload && typeof payload === 'object') startScheduledRun(payload);
    }],
  ];
}

// Registers the native event listeners one after another for as long as the caller is
// mounted; a registration that completes after unmounting is removed at once.
export function useEventWiring(callbacks) {
  useEffect(() => {
    let alive = true;
    const removers = [];
    (async () => {
      for (const [name, handler] of buildHandlers(callbacks)) {
        try {
          const remove = await listen(name, ({ payload }) => handler(payload));
          if (alive) removers.push(remove);
          else remove();
        } catch (error) {
          console.error(`listen ${name}:`, error);
        }
        if (!alive) return;
      }
    })();
    return () => {
      alive = false;
      removers.forEach((remove) => remove());
    };
    // The callbacks are state setters, stable for the life of the view.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
}
