import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import RunHeader from '../../../src/components/run/RunHeader.jsx';
import { createFakeNative } from '../../../src/testing/fakeNative.js';
import { resetAppStore, useAppStore } from '../../../src/store/useAppStore.js';
import { useLangStore } from '../../../src/i18n/useLangStore.js';

const MACRO = { id: 'm-1', name: 'Clicks', events: [{ type: 'wait', delay: 1 }] };
const SCRIPT = { id: 's-1', name: 'Report', content: 'PRINT hi' };
let fake;

beforeEach(() => {
  window.localStorage.clear();
  fake = createFakeNative({ seed: { macros: [MACRO], scripts: [SCRIPT] } });
  fake.install(window, 'main');
  resetAppStore();
  useLangStore.setState({ lang: 'en' });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));
const renderHeader = () => render(<RunHeader showHistory={false} onToggleHistory={() => {}} />);
const button = (name) => screen.getByRole('button', { name });

describe('run header: macro mode', () => {
  it('with nothing selected Play is disabled; while recording too', async () => {
    renderHeader();
    expect(button('▶ Play (F5)')).toBeDisabled();
    await act(() => useAppStore.getState().selectMacro('m-1'));
    expect(button('▶ Play (F5)')).toBeEnabled();
    act(() => useAppStore.setState({ isRecording: true }));
    expect(button('▶ Play (F5)')).toBeDisabled();
  });

  it('a double click starts once, with the chosen speed and endless passes', async () => {
    await act(() => useAppStore.getState().selectMacro('m-1'));
    renderHeader();
    fireEvent.change(screen.getByRole('combobox', { name: 'Speed' }), { target: { value: '2' } });
    fireEvent.change(screen.getByRole('combobox', { name: 'Loop' }), { target: { value: '0' } });
    fake.hold('start_playback');
    fireEvent.click(button('▶ Play (F5)'));
    fireEvent.click(button('▶ Play (F5)'));
    await fake.waitForHeld(1);
    act(() => fake.releaseAll());
    await settle();
    expect(fake.callsOf('start_playback').map((call) => call.args)).toEqual([{ id: 'm-1', speed: 2, loopCount: 0 }]);
    expect(button('⏸ Pause (F6)')).toBeInTheDocument();
    fireEvent.click(button('⏸ Pause (F6)'));
    await settle();
    expect(screen.getByText('Paused')).toBeInTheDocument();
    fireEvent.click(button('⏹ Stop (F5)'));
    await settle();
    expect(button('▶ Play (F5)')).toBeEnabled();
    expect(screen.getByRole('combobox', { name: 'Speed' })).toHaveValue('2');
  });

  it('the second click of a double click on Play does not pause the run it started', async () => {
    await act(() => useAppStore.getState().selectMacro('m-1'));
    renderHeader();
    fireEvent.click(button('▶ Play (F5)'), { detail: 1 });
    await settle();
    // The Pause button now stands where Play stood, under the second click.
    fireEvent.click(button('⏸ Pause (F6)'), { detail: 2 });
    await settle();
    expect(fake.callsOf('pause_playback')).toHaveLength(0);
    expect(button('⏸ Pause (F6)')).toBeInTheDocument();
    // A double click on Pause itself pauses and resumes.
    fireEvent.click(button('⏸ Pause (F6)'), { detail: 1 });
    await settle();
    fireEvent.click(button('▶ Resume (F6)'), { detail: 2 });
    await settle();
    expect(fake.calls.filter((c) => c.name.endsWith('_playback')).map((c) => c.name)).toEqual(['start_playback', 'pause_playback', 'resume_playback']);
  });

  it('shows a refusal in the error line until the next start', async () => {
    await act(() => useAppStore.getState().selectMacro('m-1'));
    renderHeader();
    fake.failNext('start_playback', 'Macro not found: m-1');
    fireEvent.click(button('▶ Play (F5)'));
    await settle();
    expect(screen.getByTestId('run-error')).toHaveTextContent('Macro not found: m-1');
    expect(screen.getByTestId('run-error')).toHaveAttribute('title', 'Macro not found: m-1');
    fireEvent.click(button('▶ Play (F5)'));
    await settle();
    expect(screen.queryByTestId('run-error')).toBeNull();
  });

  it('a run that ends before its start answers leaves the header idle', async () => {
    await act(() => useAppStore.getState().selectMacro('m-1'));
    renderHeader();
    fake.hold('start_playback');
    fireEvent.click(button('▶ Play (F5)'));
    await fake.waitForHeld(1);
    act(() => useAppStore.getState().noteRunStopped('macro'));
    act(() => fake.releaseAll());
    await settle();
    expect(button('▶ Play (F5)')).toBeEnabled();
  });

  it('marks the step in the progress bar', async () => {
    await act(() => useAppStore.getState().selectMacro('m-1'));
    renderHeader();
    fireEvent.click(button('▶ Play (F5)'));
    await settle();
    act(() => useAppStore.setState({ playbackProgress: { step_index: 2, total: 10 } }));
    expect(screen.getByTestId('run-progress')).toHaveTextContent('3 / 10');
    expect(screen.getByTestId('run-progress-fill').style.width).toBe('30%');
  });
});

describe('run header: custom values and script mode', () => {
  it('a typed speed of 1.5 adds an entry; 0 passes keeps the former value', async () => {
    renderHeader();
    const speed = () => screen.getByRole('combobox', { name: 'Speed' });
    fireEvent.change(speed(), { target: { value: '__custom__' } });
    const field = screen.getByRole('spinbutton', { name: 'Speed' });
    expect(field).toHaveFocus();
    fireEvent.change(field, { target: { value: '1.5' } });
    const pageKeys = vi.fn();
    window.addEventListener('keydown', pageKeys);
    fireEvent.keyDown(field, { key: 'Enter' });
    window.removeEventListener('keydown', pageKeys);
    expect(pageKeys).not.toHaveBeenCalled();
    // The typed value is the chosen entry, so that "…" can be chosen again.
    expect(speed()).toHaveValue('__current__');
    expect(speed().selectedOptions[0].textContent).toBe('×1.5');
    expect([...speed().options].map((option) => option.textContent)).toEqual(['×0.25', '×0.5', '×1.0', '×2.0', '×4.0', '×1.5', '…']);
    const select = vi.spyOn(HTMLInputElement.prototype, 'select');
    fireEvent.change(speed(), { target: { value: '__custom__' } });
    expect(screen.getByRole('spinbutton', { name: 'Speed' })).toHaveFocus();
    // Selected, so that typing replaces the value instead of running into it.
    expect(select.mock.contexts).toEqual([screen.getByRole('spinbutton', { name: 'Speed' })]);
    select.mockRestore();
    expect(screen.getByRole('spinbutton', { name: 'Speed' })).toHaveValue(1.5);
    fireEvent.keyDown(screen.getByRole('spinbutton', { name: 'Speed' }), { key: 'Escape' });
    fireEvent.change(speed(), { target: { value: '1' } });
    expect([...speed().options]).toHaveLength(6);

    const loop = () => screen.getByRole('combobox', { name: 'Loop' });
    fireEvent.change(loop(), { target: { value: '__custom__' } });
    fireEvent.change(screen.getByRole('spinbutton', { name: 'Loop' }), { target: { value: '0' } });
    fireEvent.blur(screen.getByRole('spinbutton', { name: 'Loop' }));
    expect(loop()).toHaveValue('1');
    act(() => useLangStore.setState({ lang: 'ja' }));
    expect(screen.getByRole('combobox', { name: '繰り返し' }).options[0].textContent).toBe('1回');
  });

  it('runs the selected script and shows the done mark for 3 s after it ends', async () => {
    await act(() => useAppStore.getState().selectScript('s-1'));
    renderHeader();
    fireEvent.click(button('▶ Run (F5)'));
    await settle();
    expect(fake.callsOf('run_script').map((call) => call.args)).toEqual([{ id: 's-1', speed: 1, loopCount: 1 }]);
    vi.useFakeTimers();
    act(() => useAppStore.setState({ isScriptRunning: false }));
    expect(screen.getByText(/✓/)).toHaveTextContent('✓ Done');
    act(() => vi.advanceTimersByTime(2999));
    expect(screen.queryByText(/✓/)).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByText(/✓/)).toBeNull();
  });
});
