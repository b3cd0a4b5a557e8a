// The thirteen native events in the order the main window registers them, each with what
// it does. `context` = { store, hasFocus, appendPrintLine, setMcpPortError }.
import {
  applyPlayRule,
  onRunStopped,
  onScheduleTriggered,
  toggleRecordingFromOutside,
  togglePlaybackOrScriptPause,
} from './runRules.js';

const logFailure = (name) => (promise) =>
  Promise.resolve(promise).catch((error) => console.error(`${name}:`, error));

export function buildEventTable({ store, hasFocus, appendPrintLine, setMcpPortError }) {
  // The native listener sees presses in this window too: while the page has the focus its
  // own key handler acts on that press, so the toggle events are ignored then.
  const unlessFocused = (name, act) => () => {
    if (!hasFocus()) logFailure(name)(act());
  };
  return [
    ['playback_progress', (payload) => store.getState().setProgress(payload)],
    ['playback_stopped', (payload) => onRunStopped(store, 'macro', payload)],
    ['pause_toggle_requested', unlessFocused('pause_toggle_requested', () => togglePlaybackOrScriptPause(store))],
    ['recording_paused_changed', (payload) => store.getState().setRecordingPaused(payload === true)],
    ['recording_cancelled', () => store.setState({ isRecording: false, isRecordingPaused: false })],
    ['recording_toggle_requested', unlessFocused('recording_toggle_requested', () => toggleRecordingFromOutside(store))],
    ['playback_toggle_requested', unlessFocused('playback_toggle_requested', () => applyPlayRule(store))],
    ['script_progress', (payload) => store.getState().setScriptProgress(payload)],
    ['script_print', (payload) => appendPrintLine(typeof payload === 'string' ? payload : String(payload))],
    ['script_stopped', (payload) => onRunStopped(store, 'script', payload)],
    ['mcp_port_error', (payload) => setMcpPortError(typeof payload === 'string' ? payload : String(payload))],
    // The server took its port after all: the refusal shown is no longer true.
    ['mcp_port_ready', () => setMcpPortError(null)],
    ['schedule_triggered', (payload) => logFailure('schedule_triggered')(onScheduleTriggered(store, payload))],
  ];
}

export const EVENT_ORDER = [
  'playback_progress', 'playback_stopped', 'pause_toggle_requested', 'recording_paused_changed',
  'recording_cancelled', 'recording_toggle_requested', 'playback_toggle_requested',
  'script_progress', 'script_print', 'script_stopped', 'mcp_port_error', 'mcp_port_ready',
  'schedule_triggered',
];
