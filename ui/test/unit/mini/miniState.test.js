import { describe, expect, it } from 'vitest';
import {
  INITIAL_MINI_STATE,
  applyRunState,
  pauseAction,
  stateTextKey,
  stateTone,
  stopCommand,
} from '../../../src/components/mini/miniState.js';

const state = (fields) => ({ ...INITIAL_MINI_STATE, ...fields });
const reading = (serial, fields = {}) => ({
  serial, recording: false, recording_paused: false, playing: false, playback_paused: false,
  script_running: false, script_paused: false, ...fields,
});

describe('mini player state', () => {
  it.each([
    [{}, 'mini.idle', 'grey', false],
    [{ recording: true }, 'mini.recording', 'red', true],
    [{ recording: true, recordingPaused: true }, 'mini.paused', 'yellow', false],
    [{ playing: true }, 'mini.playing', 'green', true],
    [{ playing: true, playbackPaused: true }, 'mini.paused', 'yellow', false],
    [{ script: true }, 'mini.running', 'green', true],
    [{ script: true, scriptPaused: true }, 'mini.paused', 'yellow', false],
    [{ playing: true, script: true, scriptPaused: true }, 'mini.playing', 'yellow', false],
    [{ recording: true, playing: true, playbackPaused: true }, 'mini.recording', 'red', true],
  ])('%j reads %s in %s (pulsing %s)', (flags, key, tone, pulse) => {
    expect(stateTextKey(state(flags))).toBe(key);
    expect(stateTone(state(flags))).toEqual({ tone, pulse });
  });

  it('takes each newer reading whole and drops one older than what it shows', () => {
    const playing = applyRunState(INITIAL_MINI_STATE, reading(4, { playing: true, playback_paused: true }));
    expect(playing).toEqual(state({ serial: 4, playing: true, playbackPaused: true }));
    // An answer that was read before the event it arrives after.
    expect(applyRunState(playing, reading(3))).toBe(playing);
    expect(applyRunState(playing, reading(4))).toBe(playing);
    expect(applyRunState(playing, reading(5, { recording: true, recording_paused: true, script_running: true })))
      .toEqual(state({ serial: 5, recording: true, recordingPaused: true, script: true }));
    // A pause without its run means nothing; a reading without a serial is no reading.
    expect(applyRunState(playing, reading(6, { playback_paused: true, script_paused: true }))).toEqual(state({ serial: 6 }));
    expect(applyRunState(playing, { playing: false })).toBe(playing);
    expect(applyRunState(playing, null)).toBe(playing);
  });

  it.each([
    [{ playing: true, script: true, recording: true }, 'pausePlayback', 'stopPlayback'],
    [{ playing: true, playbackPaused: true }, 'resumePlayback', 'stopPlayback'],
    [{ script: true, recording: true }, 'pauseScript', 'stopScript'],
    [{ script: true, scriptPaused: true }, 'resumeScript', 'stopScript'],
    [{ recording: true }, null, 'cancelRecording'],
    [{}, null, null],
  ])('%j: pause sends %s, stop sends %s', (flags, pause, stop) => {
    expect(pauseAction(state(flags))).toBe(pause);
    expect(stopCommand(state(flags))).toBe(stop);
  });
});
