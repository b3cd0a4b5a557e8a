import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import MiniPlayerView from '../../../src/components/mini/MiniPlayerView.jsx';
import { createFakeNative } from '../../../src/testing/fakeNative.js';
import { useLangStore } from '../../../src/i18n/useLangStore.js';

let fake;
let main;

beforeEach(() => {
  vi.useFakeTimers();
  fake = createFakeNative({ seed: { macros: [{ id: 'm-1', name: 'one', events: [] }], scripts: [{ id: 's-1', name: 'two' }] } });
  fake.install(window, 'mini_player');
  // The other window's commands: nothing tells this one of them but its own poll.
  main = fake.bridgeFor('main');
  useLangStore.setState({ lang: 'en' });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

// Lets the answers and events under way arrive, then one poll period pass.
const poll = () => act(() => vi.advanceTimersByTimeAsync(500));
const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
const label = () => screen.getByTestId('mini-status').textContent;
const tone = () => screen.getByTestId('mini-dot').dataset.tone;
const buttons = () => screen.getAllByRole('button').map((button) => button.title);
const miniCalls = () => fake.calls.filter((call) => call.label === 'mini_player').map((call) => call.name);
const shown = async () => {
  render(<MiniPlayerView />);
  await settle();
};

describe('mini player view', () => {
  it('starts idle with only close, then shows what its poll finds; its stop discards a recording', async () => {
    await main.invoke('start_recording', {});
    render(<MiniPlayerView />);
    expect(label()).toBe('dovrenik — Idle');
    expect(tone()).toBe('grey');
    expect(buttons()).toEqual(['Close']);
    await settle();
    // The first round is asked when the view is shown.
    expect(miniCalls()).toEqual(['is_recording', 'is_playing', 'is_script_running']);
    expect(label()).toBe('dovrenik — Recording');
    expect(tone()).toBe('red');
    expect(buttons()).toEqual(['Stop', 'Close']);
    // A paused recording still reads as recording: the view keeps no recording pause.
    await main.invoke('pause_recording', {});
    await poll();
    expect(label()).toBe('dovrenik — Recording');
    fireEvent.click(screen.getByTitle('Stop'));
    await settle();
    expect(fake.callsOf('cancel_recording').map((call) => call.label)).toEqual(['mini_player']);
    expect(fake.state.recording).toBe(false);
    // The flags change with the next poll only.
    expect(label()).toBe('dovrenik — Recording');
    await poll();
    expect(label()).toBe('dovrenik — Idle');
    // Every 500 ms one round of the three questions, and nothing else asked.
    expect(new Set(miniCalls())).toEqual(new Set(['is_recording', 'is_playing', 'is_script_running', 'cancel_recording']));
    expect(miniCalls().filter((name) => name === 'is_playing')).toHaveLength(3);
  });

  it('a round with a failed answer changes nothing and the next one retries', async () => {
    await shown();
    await main.invoke('run_script', { id: 's-1', speed: 1, loopCount: 1 });
    fake.failNext('is_recording', 'gone');
    await poll();
    expect(label()).toBe('dovrenik — Idle');
    await poll();
    expect(label()).toBe('dovrenik — Running');
  });

  it('keeps its own paused display: its button and the pause hot key show, the main window’s controls do not', async () => {
    await main.invoke('start_playback', { id: 'm-1', speed: 1, loopCount: 1 });
    await shown();
    expect(buttons()).toEqual(['Pause', 'Stop', 'Close']);
    fireEvent.click(screen.getByTitle('Pause'));
    await settle();
    expect(fake.callsOf('pause_playback').map((call) => call.label)).toEqual(['mini_player']);
    expect([label(), tone(), buttons()[0]]).toEqual(['dovrenik — Paused', 'yellow', 'Resume']);
    fireEvent.click(screen.getByTitle('Resume'));
    await settle();
    expect(label()).toBe('dovrenik — Playing');

    // Paused and resumed in the main window's header: not shown here.
    await main.invoke('pause_playback', {});
    await poll();
    expect(label()).toBe('dovrenik — Playing');
    await main.invoke('resume_playback', {});

    // The pause hot key: the main window pauses, and this view shows it, focused or not.
    await act(async () => fake.pressHotkey('F6'));
    expect(label()).toBe('dovrenik — Paused');
    await act(async () => fake.pressHotkey('F6'));
    expect(label()).toBe('dovrenik — Playing');
    await act(async () => fake.pressHotkey('F6'));
    // The run's end clears the paused display at once.
    await act(async () => fake.finishRun('macro'));
    expect(label()).toBe('dovrenik — Idle');
    expect(buttons()).toEqual(['Close']);
  });

  it('clears a paused display at the latest with the first poll that finds no run', async () => {
    await main.invoke('run_script', { id: 's-1', speed: 1, loopCount: 1 });
    await shown();
    fireEvent.click(screen.getByTitle('Pause'));
    await settle();
    expect(fake.callsOf('pause_script')).toHaveLength(1);
    expect(label()).toBe('dovrenik — Paused');
    // A run that ended without this view hearing of it.
    fake.state.scriptRunning = null;
    await poll();
    expect(label()).toBe('dovrenik — Idle');
    await main.invoke('run_script', { id: 's-1', speed: 1, loopCount: 1 });
    await poll();
    expect(label()).toBe('dovrenik — Running');
  });

  it('a refused pause leaves the display as it was', async () => {
    await main.invoke('start_playback', { id: 'm-1', speed: 1, loopCount: 1 });
    await shown();
    fake.failNext('pause_playback', 'refused');
    fireEvent.click(screen.getByTitle('Pause'));
    await settle();
    expect(label()).toBe('dovrenik — Playing');
  });

  it('with a playback and a script run the playback leads: its text, its pause, its stop first', async () => {
    await main.invoke('start_playback', { id: 'm-1', speed: 1, loopCount: 1 });
    await main.invoke('run_script', { id: 's-1', speed: 1, loopCount: 1 });
    await shown();
    expect(label()).toBe('dovrenik — Playing');
    fireEvent.click(screen.getByTitle('Pause'));
    await settle();
    expect(fake.callsOf('pause_playback')).toHaveLength(1);
    expect(fake.callsOf('pause_script')).toHaveLength(0);
    fireEvent.click(screen.getByTitle('Stop'));
    await settle();
    expect(fake.callsOf('stop_playback')).toHaveLength(1);
    expect(fake.callsOf('stop_script')).toHaveLength(0);
    // The playback's stop event clears it; the script still runs.
    expect(label()).toBe('dovrenik — Running');
  });

  it('a press on the label starts one drag, a press on a button none', async () => {
    await shown();
    fireEvent.mouseDown(screen.getByTestId('mini-status').lastChild, { button: 2 });
    fireEvent.mouseDown(screen.getByTitle('Close'), { button: 0 });
    fireEvent.click(screen.getByTitle('Close'));
    await settle();
    expect(fake.callsOf('close_mini_player')).toHaveLength(1);
    expect(fake.callsOf('start_mini_player_drag')).toHaveLength(1);
  });
});
