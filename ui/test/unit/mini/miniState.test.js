import { describe, expect, it } from 'vitest';
import {
  INITIAL_MINI_STATE,
  afterPauseToggle,
  afterPlaybackStopped,
  afterScriptStopped,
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

  it('a poll sets the three flags, keeps a pause while its run goes on and clears one whose run is gone', () => {
    const paused = state({ playing: true, playbackPaused: true, script: true, scriptPaused: true });
    expect(applyPoll(paused, [false, true, false])).toEqual(state({
      playing: true, playbackPaused: true, polledPlaying: true,
    }));
    expect(applyPoll(paused, [true, false, true])).toEqual(state({
      recording: true, script: true, scriptPaused: true, polledScript: true,
    }));
    // Only a true answer counts as true.
    expect(applyPoll(state({}), ['true', 1, null])).toEqual(state({}));
  });

  it('a stop event clears its run and its pause, and nothing of the other run', () => {
    const both = state({ playing: true, playbackPaused: true, script: true, scriptPaused: true, polledPlaying: true });
    expect(afterPlaybackStopped(both)).toEqual(state({ script: true, scriptPaused: true, polledPlaying: true }));
    expect(afterScriptStopped(both)).toEqual(state({ playing: true, playbackPaused: true, polledPlaying: true }));
  });

  it.each([
    ['the polled playback', { polledPlaying: true, polledScript: true }, { polledPlaying: true, polledScript: true, playbackPaused: true }],
    ['the polled script run', { polledScript: true, scriptPaused: true }, { polledScript: true }],
    ['nothing polled running', { playing: true }, { playing: true }],
    // Until the next poll, a toggle after a stop event still flips what the poll last saw.
    ['a playback stopped since the poll', afterPlaybackStopped(state({ playing: true, polledPlaying: true })), { polledPlaying: true, playbackPaused: true }],
  ])('the pause hot key flips the pause of %s', (_, before, after) => {
    expect(afterPauseToggle(state(before))).toEqual(state(after));
  });

  it.each([
    [{ playing: true, script: true, recording: true }, 'pausePlayback', true, 'stopPlayback'],
    [{ playing: true, playbackPaused: true }, 'resumePlayback', false, 'stopPlayback'],
    [{ script: true, recording: true }, 'pauseScript', true, 'stopScript'],
    [{ script: true, scriptPaused: true }, 'resumeScript', false, 'stopScript'],
    [{ recording: true }, null, null, 'cancelRecording'],
    [{}, null, null, null],
  ])('%j: pause sends %s (paused after: %s), stop sends %s', (flags, pause, pausedAfter, stop) => {
    const action = pauseAction(state(flags));
    expect(action?.command ?? null).toBe(pause);
    expect(action?.value ?? null).toBe(pausedAfter);
    expect(stopCommand(state(flags))).toBe(stop);
  });
});
