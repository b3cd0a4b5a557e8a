// What the main window does with each native event it listens to; which events those are,
// and in which order they are registered, is contract/events.json's (MAIN_EVENTS).
// `context` = { store, hasFocus, appendPrintLine, setMcpPortError, setX11Unavailable }.
import {
  applyPlayRule,
  onRunEnded,
  onRunStopped,
  onScheduleTriggered,
  toggleRecording,
  togglePlaybackOrScriptPause,
} from './runRules.js';
import { logFailure } from '../shared/failures.js';

export { MAIN_EVENTS } from '../../native/generated/events.js';

const logRejection = (name) => (promise) => Promise.resolve(promise).catch(logFailure(name));

/** @returns {import('../../native/generated/types.js').MainEventHandlers} */
export function buildEventHandlers({ store, hasFocus, appendPrintLine, setMcpPortError, setX11Unavailable }) {
  // The toggle events are the only way a hot key acts, whichever window has the focus: the
  // native listener reports real presses only. The focus still decides how a recording
  // ends: inside the page the sidebar asks for its name.
  const acting = (name, act) => () => logRejection(name)(act());
  return {
    playback_progress: (payload) => store.getState().showProgress(payload),
    run_ended: (payload) => onRunEnded(store, payload),
    playback_stopped: (payload) => onRunStopped(store, 'macro', payload),
    pause_toggle_requested: acting('pause_toggle_requested', () => togglePlaybackOrScriptPause(store)),
    recording_paused_changed: (payload) => store.getState().setRecordingPaused(payload === true),
    recording_cancelled: () => store.setState({ isRecording: false, isRecordingPaused: false }),
    recording_toggle_requested: acting('recording_toggle_requested', () => toggleRecording(store, hasFocus())),
    playback_toggle_requested: acting('playback_toggle_requested', () => applyPlayRule(store)),
    script_progress: (payload) => store.getState().showScriptProgress(payload),
    script_print: (payload) => appendPrintLine(typeof payload === 'string' ? payload : String(payload)),
    script_stopped: (payload) => onRunStopped(store, 'script', payload),
    mcp_port_error: (payload) => setMcpPortError(typeof payload === 'string' ? payload : String(payload)),
    schedule_triggered: (payload) => logRejection('schedule_triggered')(onScheduleTriggered(store, payload)),
    // Sent once at start in a session without an X display (kept for this listener).
    x11_unavailable: () => setX11Unavailable(true),
  };
}
