// The mini player's own view of what runs: the native side's latest reading of the run
// flags, and what it makes the view show. Every function returns a new state.

export const INITIAL_MINI_STATE = Object.freeze({
  // The serial of the reading shown; 0 before the first.
  serial: 0,
  recording: false,
  recordingPaused: false,
  playing: false,
  playbackPaused: false,
  script: false,
  scriptPaused: false,
});

// A reading of the run flags ({ serial, recording, recording_paused, playing,
// playback_paused, script_running, script_paused }), from `get_run_state` or
// `run_state_changed`. Readings may arrive out of order (an answer after an event): one
// older than the one shown is dropped.
/** @param {import('../../native/generated/types.js').RunState | null | undefined} reading */
export function applyRunState(state, reading) {
  if (!reading || typeof reading.serial !== 'number' || reading.serial <= state.serial) return state;
  return {
    serial: reading.serial,
    recording: reading.recording === true,
    recordingPaused: reading.recording === true && reading.recording_paused === true,
    playing: reading.playing === true,
    playbackPaused: reading.playing === true && reading.playback_paused === true,
    script: reading.script_running === true,
    scriptPaused: reading.script_running === true && reading.script_paused === true,
  };
}

export const isActive = (state) => state.recording || state.playing || state.script;
export const isPaused = (state) => state.playbackPaused || state.scriptPaused;

export function stateTextKey(state) {
  if (state.recording) return state.recordingPaused ? 'mini.paused' : 'mini.recording';
  if (state.playing) return state.playbackPaused ? 'mini.paused' : 'mini.playing';
  if (state.script) return state.scriptPaused ? 'mini.paused' : 'mini.running';
  return 'mini.idle';
}

// Colour of the dot and label, and whether the dot pulses.
export function stateTone(state) {
  if (state.recording && !state.recordingPaused) return { tone: 'red', pulse: true };
  if (state.recordingPaused || isPaused(state)) return { tone: 'yellow', pulse: false };
  if (isActive(state)) return { tone: 'green', pulse: true };
  return { tone: 'grey', pulse: false };
}

// What the pause button sends now.
export function pauseAction(state) {
  if (state.playing) return state.playbackPaused ? 'resumePlayback' : 'pausePlayback';
  if (state.script) return state.scriptPaused ? 'resumeScript' : 'pauseScript';
  return null;
}

// What the stop button sends: the playback first, then the script, then the recording.
export function stopCommand(state) {
  if (state.playing) return 'stopPlayback';
  if (state.script) return 'stopScript';
  if (state.recording) return 'cancelRecording';
  return null;
}
