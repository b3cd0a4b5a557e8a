import { describe, expect, it } from 'vitest';
import {
  INITIAL_MINI_STATE,
  afterRunPaused,
  afterPlaybackStopped,
  applyPoll,
  pauseAction,
  stateTextKey,
  stateTone,
  stopCommand,
} from '../../../src/components/mini/miniState.js';

const state = (fields) => ({ ...INITIAL_MINI_STATE, ...fields });

describe('mini player state', () => {
  it.each([
    [{}, 'mini.idle', 'grey', false],
    [{ recording: true }, 'mini.recording', 'red', true],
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

  it('a poll sets the flags and clears a pause whose run is gone', () => {
    const paused = state({ playing: true, playbackPaused: true, script: true, scriptPaused: true });
    expect(applyPoll(paused, [false, true, false])).toEqual(state({
      playing: true, playbackPaused: true, polledPlaying: true,
    }));
    expect(applyPoll(paused, [true, false, true])).toMatchObject({ recording: true, playbackPaused: false, scriptPaused: true });
  });

  it('a reported pause or resume sets the paused flag of its kind, while that run lasts', () => {
    const both = state({ playing: true, script: true });
    expect(afterRunPaused(both, { kind: 'macro', paused: true })).toEqual(state({ playing: true, script: true, playbackPaused: true }));
    expect(afterRunPaused(both, { kind: 'script', paused: true })).toEqual(state({ playing: true, script: true, scriptPaused: true }));
    expect(afterRunPaused(state({ playing: true, playbackPaused: true }), { kind: 'macro', paused: false })).toEqual(state({ playing: true }));
    expect(afterRunPaused(state({ script: true }), { kind: 'macro', paused: true })).toEqual(state({ script: true }));
    expect(afterRunPaused(both, null)).toEqual(both);
    expect(afterPlaybackStopped(state({ playing: true, playbackPaused: true, script: true }))).toEqual(state({ script: true }));
  });

  it.each([
    [{ playing: true, script: true, recording: true }, 'pausePlayback', 'stopPlayback'],
    [{ playing: true, playbackPaused: true }, 'resumePlayback', 'stopPlayback'],
    [{ script: true, recording: true }, 'pauseScript', 'stopScript'],
    [{ script: true, scriptPaused: true }, 'resumeScript', 'stopScript'],
    [{ recording: true }, null, 'cancelRecording'],
    [{}, null, null],
  ])('%j: pause sends %s, stop sends %s', (flags, pause, stop) => {
    expect(pauseAction(state(flags))?.command ?? null).toBe(pause);
    expect(stopCommand(state(flags))).toBe(stop);
  });
});
