import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import MiniPlayerView from '../../../src/components/mini/MiniPlayerView.jsx';
import { createFakeNative } from '../../../src/testing/fakeNative.js';
import { useLangStore } from '../../../src/i18n/useLangStore.js';

let fake;
const flags = { is_recording: false, is_playing: false, is_script_running: false };

beforeEach(() => {
  vi.useFakeTimers();
  Object.assign(flags, { is_recording: false, is_playing: false, is_script_running: false });
  fake = createFakeNative();
  for (const name of Object.keys(flags)) fake.override(name, () => flags[name]);
  fake.install(window, 'mini_player');
  useLangStore.setState({ lang: 'en' });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

// Lets the pending answers arrive, then one poll period pass.
const poll = () => act(() => vi.advanceTimersByTimeAsync(500));
const label = () => screen.getByTestId('mini-status').textContent;
const buttons = () => screen.getAllByRole('button').map((button) => button.title);

describe('mini player view', () => {
  it('starts idle with only close, then follows the poll', async () => {
    render(<MiniPlayerView />);
    expect(label()).toBe('dovrenik — Idle');
    expect(buttons()).toEqual(['Close']);
    flags.is_recording = true;
    await poll();
    expect(label()).toBe('dovrenik — Recording');
    expect(screen.getByTestId('mini-dot').dataset.tone).toBe('red');
    expect(buttons()).toEqual(['Stop', 'Close']);
    fireEvent.click(screen.getByTitle('Stop'));
    await poll();
    expect(fake.callsOf('cancel_recording')).toHaveLength(1);
  });

  it('a round with a failed answer changes nothing', async () => {
    render(<MiniPlayerView />);
    await poll();
    flags.is_playing = true;
    fake.failNext('is_recording', 'gone');
    await act(() => vi.advanceTimersByTimeAsync(10));
    await act(() => vi.advanceTimersByTimeAsync(490));
    expect(label()).toBe('dovrenik — Idle');
    await poll();
    expect(label()).toBe('dovrenik — Playing');
  });

  it('pauses and resumes the playback, shows a pause made elsewhere and clears at the stop event', async () => {
    render(<MiniPlayerView />);
    flags.is_playing = true;
    flags.is_script_running = true;
    await poll();
    expect(buttons()).toEqual(['Pause', 'Stop', 'Close']);
    fireEvent.click(screen.getByTitle('Pause'));
    await poll();
    expect(fake.callsOf('pause_playback')).toHaveLength(1);
    expect(label()).toBe('dovrenik — Paused');
    fireEvent.click(screen.getByTitle('Resume'));
    await poll();
    expect(fake.callsOf('resume_playback')).toHaveLength(1);
    // A pause made elsewhere (the main window, its hot key) shows here too.
    await act(async () => fake.emit('run_paused_changed', { kind: 'macro', paused: true }));
    expect(label()).toBe('dovrenik — Paused');
    fireEvent.click(screen.getByTitle('Stop'));
    await act(async () => fake.emit('playback_stopped', 'x'));
    expect(fake.callsOf('stop_playback')).toHaveLength(1);
    expect(fake.callsOf('stop_script')).toHaveLength(0);
    expect(label()).toBe('dovrenik — Running');
  });

  it('a press on the label starts one drag, a press on a button none', async () => {
    render(<MiniPlayerView />);
    await poll();
    fireEvent.mouseDown(screen.getByTestId('mini-status').lastChild, { button: 2 });
    fireEvent.mouseDown(screen.getByTitle('Close'), { button: 0 });
    await poll();
    expect(fake.callsOf('start_mini_player_drag')).toHaveLength(1);
    fireEvent.click(screen.getByTitle('Close'));
    await poll();
    expect(fake.callsOf('close_mini_player')).toHaveLength(1);
  });
});
