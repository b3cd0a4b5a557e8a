// The mini player's own view of what runs: flags learnt by polling and from the stop and
// pause events, and what they make it show. Every function returns a new state.

export const INITIAL_MINI_STATE = Object.freeze({
  recording: false,
  playing: false,
  script: false,
  playbackPaused: false,
  scriptPaused: false,
  // The answers of the last complete poll.
  polledPlaying: false,
  polledScript: false,
});

export function applyPoll(state, [recording, playing, script]) {
  return {
    ...state,
    recording: Boolean(recording),
    playing: Boolean(playing),
    script: Boolean(script),
    polledPlaying: Boolean(playing),
    polledScript: Boolean(script),
    playbackPaused: playing ? state.playbackPaused : false,
    scriptPaused: script ? state.scriptPaused : false,
  };
}

export const afterPlaybackStopped = (state) => ({ ...state, playing: false, playbackPaused: false });
export const afterScriptStopped = (state) => ({ ...state, script: false, scriptPaused: false });

// A run was paused or resumed, from either window, a hot key or MCP: { kind, paused }.
// A pause reported after the run has ended is not kept.
export function afterRunPaused(state, payload) {
  const paused = payload?.paused === true;
  if (payload?.kind === 'macro') return { ...state, playbackPaused: paused && state.playing };
  if (payload?.kind === 'script') return { ...state, scriptPaused: paused && state.script };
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

// What the pause button does now: the command to send and the flag it sets afterwards.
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
