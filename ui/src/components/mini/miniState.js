// The mini player's own view of what runs: flags learnt by its poll and from the stop and
// pause-toggle events, and what they make it show. Paused states are its own: no command
// tells them, so a pause made with the main window's controls does not show here. Every
// function returns a new state.

export const INITIAL_MINI_STATE = Object.freeze({
  recording: false,
  playing: false,
  script: false,
  playbackPaused: false,
  scriptPaused: false,
  // The answers of the last complete poll, read by the pause-toggle event.
  polledPlaying: false,
  polledScript: false,
});

// One poll round's answers: [is_recording, is_playing, is_script_running].
export function applyPoll(state, [recording, playing, script]) {
  return {
    ...state,
    recording: recording === true,
    playing: playing === true,
    script: script === true,
    polledPlaying: playing === true,
    polledScript: script === true,
    playbackPaused: playing === true ? state.playbackPaused : false,
    scriptPaused: script === true ? state.scriptPaused : false,
  };
}

export const afterPlaybackStopped = (state) => ({ ...state, playing: false, playbackPaused: false });
export const afterScriptStopped = (state) => ({ ...state, script: false, scriptPaused: false });

// The pause hot key was pressed: the main window pauses or resumes what the poll last saw
// running, and the view mirrors it.
export function afterPauseToggle(state) {
  if (state.polledPlaying) return { ...state, playbackPaused: !state.playbackPaused };
  if (state.polledScript) return { ...state, scriptPaused: !state.scriptPaused };
  return state;
}

export const isActive = (state) => state.recording || state.playing || state.script;
export const isPaused = (state) => state.playbackPaused || state.scriptPaused;

export function stateTextKey(state) {
  if (state.recording) return 'mini.recording';
  if (state.playing) return state.playbackPaused ? 'mini.paused' : 'mini.playing';
  if (state.script) return state.scriptPaused ? 'mini.paused' : 'mini.running';
  return 'mini.idle';
}

// Colour of the dot and label, and whether the dot pulses.
export function stateTone(state) {
  if (state.recording) return { tone: 'red', pulse: true };
  if (isPaused(state)) return { tone: 'yellow', pulse: false };
  if (isActive(state)) return { tone: 'green', pulse: true };
  return { tone: 'grey', pulse: false };
}

// What the pause button does now: the command to send and the paused flag it sets to
// `value` once the command has answered.
export function pauseAction(state) {
  if (state.playing) {
    return state.playbackPaused
      ? { command: 'resumePlayback', flag: 'playbackPaused', value: false }
      : { command: 'pausePlayback', flag: 'playbackPaused', value: true };
  }
  if (state.script) {
    return state.scriptPaused
      ? { command: 'resumeScript', flag: 'scriptPaused', value: false }
      : { command: 'pauseScript', flag: 'scriptPaused', value: true };
  }
  return null;
}

// What the stop button sends: the playback first, then the script, then the recording.
export function stopCommand(state) {
  if (state.playing) return 'stopPlayback';
  if (state.script) return 'stopScript';
  if (state.recording) return 'cancelRecording';
  return null;
}
