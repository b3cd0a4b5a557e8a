import { beforeEach, describe, expect, it } from 'vitest';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import MiniPlayerView from '../../../src/components/mini/MiniPlayerView.jsx';
import { createFakeNative } from '../../../src/testing/fakeNative.js';
import { useLangStore } from '../../../src/i18n/useLangStore.js';

let fake;
let main;

beforeEach(() => {
  fake = createFakeNative({ seed: { macros: [{ id: 'm-1', name: 'one', events: [] }], scripts: [{ id: 's-1', name: 'two' }] } });
  fake.install(window, 'mini_player');
  // The other window's commands, whose changes the native side reports to this one.
  main = fake.bridgeFor('main');
  useLangStore.setState({ lang: 'en' });
});

const label = () => screen.getByTestId('mini-status').textContent;
const buttons = () => screen.getAllByRole('button').map((button) => button.title);
const shows = (text) => waitFor(() => expect(label()).toBe(`dovrenik — ${text}`));
const miniCalls = () => fake.calls.filter((call) => call.label === 'mini_player').map((call) => call.name);
const opened = async () => {
  render(<MiniPlayerView />);
  await waitFor(() => expect(miniCalls()).toEqual(['get_run_state']));
};

describe('mini player view', () => {
  it('shows what went on before it opened, a paused playback as paused', async () => {
    await main.invoke('start_playback', { id: 'm-1', speed: 1, loopCount: 1 });
    await main.invoke('pause_playback', {});
    render(<MiniPlayerView />);
    expect(label()).toBe('dovrenik — Idle');
    expect(buttons()).toEqual(['Close']);
    await shows('Paused');
    expect(buttons()).toEqual(['Resume', 'Stop', 'Close']);
  });

  it('follows runs started and ended anywhere by their reports alone, a paused recording included', async () => {
    await opened();
    await act(() => main.invoke('start_recording', {}));
    await shows('Recording');
    expect(screen.getByTestId('mini-dot').dataset.tone).toBe('red');
    await act(() => main.invoke('pause_recording', {}));
    await shows('Paused');
    expect(screen.getByTestId('mini-dot').dataset.tone).toBe('yellow');
    expect(buttons()).toEqual(['Stop', 'Close']);
    fireEvent.click(screen.getByTitle('Stop'));
    await shows('Idle');
    expect(fake.callsOf('cancel_recording').map((call) => call.label)).toEqual(['mini_player']);

    await act(() => main.invoke('run_script', { id: 's-1', speed: 1, loopCount: 1 }));
    await shows('Running');
    await act(async () => fake.finishRun('script'));
    await shows('Idle');
    // Nothing was asked again while it watched.
    expect(miniCalls()).toEqual(['get_run_state', 'cancel_recording']);
  });

  it('pauses, resumes and stops the playback before the script, as the reports say', async () => {
    await opened();
    await act(() => main.invoke('start_playback', { id: 'm-1', speed: 1, loopCount: 1 }));
    await act(() => main.invoke('run_script', { id: 's-1', speed: 1, loopCount: 1 }));
    await shows('Playing');
    expect(buttons()).toEqual(['Pause', 'Stop', 'Close']);
    fireEvent.click(screen.getByTitle('Pause'));
    await shows('Paused');
    fireEvent.click(screen.getByTitle('Resume'));
    await shows('Playing');
    // A pause made in the other window shows here too.
    await act(() => main.invoke('pause_playback', {}));
    await shows('Paused');
    fireEvent.click(screen.getByTitle('Stop'));
    await shows('Running');
    expect(fake.callsOf('stop_playback')).toHaveLength(1);
    expect(fake.callsOf('stop_script')).toHaveLength(0);
    expect(fake.callsOf('pause_playback').map((call) => call.label)).toEqual(['mini_player', 'main']);
  });

  it('a press on the label starts one drag, a press on a button none', async () => {
    await opened();
    fireEvent.mouseDown(screen.getByTestId('mini-status').lastChild, { button: 2 });
    fireEvent.mouseDown(screen.getByTitle('Close'), { button: 0 });
    fireEvent.click(screen.getByTitle('Close'));
    await waitFor(() => expect(fake.callsOf('close_mini_player')).toHaveLength(1));
    expect(fake.callsOf('start_mini_player_drag')).toHaveLength(1);
  });
});
