// The thirteen native events in the order the main window registers them, each with what
// it does. `context` = { store, hasFocus, appendPrintLine, setMcpPortError }.
import {
  applyPlayRule,
  onRunPaused,
  onRunStopped,
  onScheduleTriggered,
  toggleRecording,
  togglePlaybackOrScriptPause,
} from './runRules.js';
import { logFailure } from '../shared/failures.js';

const logRejection = (name) => (promise) => Promise.resolve(promise).catch(logFailure(name));

export function buildEventTable({ store, hasFocus, appendPrintLine, setMcpPortError }) {
  // The toggle events are the only way a hot key acts, whichever window has the focus: the
  // native listener reports real presses only. The focus still decides how a recording
  // ends: inside the page the sidebar asks for its name.
  const acting = (name, act) => () => logRejection(name)(act());
  return [
    ['playback_progress', (payload) => store.getState().showProgress(payload)],
    ['playback_stopped', (payload) => onRunStopped(store, 'macro', payload)],
    ['pause_toggle_requested', acting('pause_toggle_requested', () => togglePlaybackOrScriptPause(store))],
    ['recording_paused_changed', (payload) => store.getState().setRecordingPaused(payload === true)],
    ['recording_cancelled', () => store.setState({ isRecording: false, isRecordingPaused: false })],
    ['recording_toggle_requested', acting('recording_toggle_requested', () => toggleRecording(store, hasFocus()))],
    ['playback_toggle_requested', acting('playback_toggle_requested', () => applyPlayRule(store))],
    ['script_progress', (payload) => store.getState().showScriptProgress(payload)],
    ['script_print', (payload) => appendPrintLine(typeof payload === 'string' ? payload : String(payload))],
    ['script_stopped', (payload) => onRunStopped(store, 'script', payload)],
    ['mcp_port_error', (payload) => setMcpPortError(typeof payload === 'string' ? payload : String(payload))],
    // The server took its port after all: the refusal shown is no longer true.
    ['mcp_port_ready', () => setMcpPortError(null)],
    ['schedule_triggered', (payload) => logRejection('schedule_triggered')(onScheduleTriggered(store, payload))],
    ['run_paused_changed', (payload) => onRunPaused(store, payload)],
  ];
}

export const EVENT_ORDER = [
  'playback_progress', 'playback_stopped', 'pause_toggle_requested', 'recording_paused_changed',
  'recording_cancelled', 'recording_toggle_requested', 'playback_toggle_requested',
  'script_progress', 'script_print', 'script_stopped', 'mcp_port_error', 'mcp_port_ready',
  'schedule_triggered', 'run_paused_changed',
];
