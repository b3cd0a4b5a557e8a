// The main window's own key handler: the three hot keys while the page has the focus.
import { hotkeyOfPress } from './hotkeyMatch.js';
import { applyPlayRule, togglePlaybackOrScriptPause } from './runRules.js';

const logFailure = (name, promise) =>
  Promise.resolve(promise).catch((error) => console.error(`${name}:`, error));

export function handleHotkeyPress(store, press) {
  const state = store.getState();
  const hotkey = hotkeyOfPress(state.settings, press);
  if (hotkey === null) {
    if (press.code === 'F11' || press.key === 'F11') press.preventDefault();
    return;
  }
  press.preventDefault();
  if (hotkey === 'pause') {
    // During a recording the native dispatcher toggles the recorder's pause on this same
    // press and reports it with recording_paused_changed, which the page follows; acting
    // here as well would flip it twice.
    if (state.isRecording) return;
    logFailure('pause hot key', togglePlaybackOrScriptPause(store));
  } else if (hotkey === 'record') {
    if (state.isRecording) {
      logFailure('record hot key', state.stopRecordingPending());
      state.setPendingRecordingSave(true);
    } else {
      logFailure('record hot key', state.startRecording());
    }
  } else {
    logFailure('play hot key', applyPlayRule(store));
  }
}
