import { act, fireEvent } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { automaticRecordingName } from '../../../src/components/shell/automaticName.js';
import { matchesHotkey, physicalKeyName } from '../../../src/components/shell/hotkeyMatch.js';
import { flush, MACRO, renderShell, SCRIPT } from './shellHarness.jsx';

describe('physical key names', () => {
  it.each([
    ['KeyA', 'A'], ['KeyZ', 'Z'], ['Digit0', '0'], ['Digit9', '9'], ['F1', 'F1'], ['F12', 'F12'],
    ['F24', 'F24'], ['F25', null], ['Enter', 'ENTER'], ['Space', 'SPACE'], ['Tab', 'TAB'],
    ['Escape', 'ESC'], ['Backspace', 'BACKSPACE'], ['Delete', 'DELETE'], ['Insert', 'INSERT'],
    ['Home', 'HOME'], ['End', 'END'], ['PageUp', 'PGUP'], ['PageDown', 'PGDN'], ['ArrowUp', 'UP'],
    ['ArrowDown', 'DOWN'], ['ArrowLeft', 'LEFT'], ['ArrowRight', 'RIGHT'], ['Numpad1', null],
    ['ShiftLeft', null], ['ControlRight', null], ['NumpadEnter', null], ['Minus', null], [undefined, null],
  ])('%s -> %s', (code, name) => expect(physicalKeyName(code)).toBe(name));
});

describe('matching a press against a hot-key text', () => {
  const press = (code, mods = '') => ({
    code, ctrlKey: mods.includes('c'), shiftKey: mods.includes('s'), altKey: mods.includes('a'), metaKey: mods.includes('m'),
  });
  it.each([
    ['F9', press('F9'), true],
    ['F9', press('F9', 'c'), false],
    ['F9', press('F9', 's'), false],
    ['F9', press('F9', 'm'), true],
    ['Ctrl+F9', press('F9', 'c'), true],
    ['Ctrl+F9', press('F9'), false],
    ['Ctrl+F9', press('F9', 'cs'), false],
    [' Ctrl + Shift + A ', press('KeyA', 'cs'), true],
    ['Ctrl+Shift+A', press('KeyA', 'c'), false],
    ['Alt+1', press('Digit1', 'a'), true],
    ['ctrl+F9', press('F9', 'c'), false],
    ['f9', press('F9'), false],
    ['PGUP', press('PageUp'), true],
    ['SHIFT', press('ShiftLeft', 's'), false],
    ['', press('F9'), false],
  ])('%j with %j -> %s', (hotkey, keyPress, expected) => expect(matchesHotkey(hotkey, keyPress)).toBe(expected));
});

describe('automatic recording names', () => {
  const fixedClock = (text) => ({ toLocaleString: () => text });
  it.each([
    ['ja', '2026/12/14 11:12:48', 'マクロ_20261214111248'],
    ['en', '12/14/2026, 11:12:48\u202fAM', 'Macro_12142026,111248AM'],
    ['en', '12/14/2026,\u00a011:12:48\u2009PM', 'Macro_12142026,111248PM'],
    ['fr', '12/14/2026, 11:12:48 AM', 'Macro_12142026,111248AM'],
  ])('%s %j', (lang, text, name) => expect(automaticRecordingName(lang, fixedClock(text))).toBe(name));

  it('follows the locale data of this engine for a real date', () => {
    const date = new Date(2026, 11, 14, 11, 12, 48);
    expect(automaticRecordingName('ja', date)).toBe('マクロ_20261214111248');
    expect(automaticRecordingName('en', date)).toBe('Macro_12142026,111248AM');
  });
});

describe('the key handler of the main window', () => {
  const key = (code, init = {}) => fireEvent.keyDown(window, { code, ...init });
  const sent = (fake) => fake.calls.slice(4).map((c) => [c.name, c.args]);

  it('starts a recording with the record key, but not with Ctrl and it', async () => {
    const { fake, store } = await renderShell();
    key('F9', { ctrlKey: true });
    await flush();
    expect(sent(fake)).toEqual([]);
    key('F9');
    await flush();
    expect(sent(fake)).toEqual([['start_recording', {}]]);
    expect(store.getState().isRecording).toBe(true);
  });

  it('the record key during a recording stops it and asks the sidebar for a name', async () => {
    const { fake, store } = await renderShell();
    act(() => store.setState({ isRecording: true }));
    key('F9');
    await flush();
    expect(sent(fake)).toEqual([['stop_recording_pending', {}]]);
    expect(store.getState().isRecording).toBe(false);
    // The sidebar took the request: its name prompt is open and the flag reset.
    expect(document.querySelector('[data-testid="macro-name-prompt"]')).not.toBeNull();
    expect(store.getState().pendingRecordingSave).toBe(false);
  });

  it('prevents the default of a hot key and of F11, lets other keys pass', async () => {
    await renderShell();
    expect(key('F11')).toBe(false);
    expect(key('F5')).toBe(false);
    expect(key('KeyA')).toBe(true);
    expect(key('F9', { shiftKey: true })).toBe(true);
  });

  it('the pause key during a recording leaves the pause to the native dispatcher', async () => {
    const { fake, store } = await renderShell();
    store.setState({ isRecording: true, isPlaying: true });
    expect(key('F6')).toBe(false);
    await flush();
    expect(sent(fake)).toEqual([]);
    await act(async () => fake.emit('recording_paused_changed', true));
    expect(store.getState().isRecordingPaused).toBe(true);
  });

  it('the pause key pauses and resumes a playback, else a script', async () => {
    const { fake, store } = await renderShell();
    store.setState({ isPlaying: true });
    key('F6');
    await flush();
    key('F6');
    await flush();
    store.setState({ isPlaying: false, isScriptRunning: true });
    key('F6');
    await flush();
    expect(sent(fake).map(([name]) => name)).toEqual(['pause_playback', 'resume_playback', 'pause_script']);
  });

  it('one key set for pause and play acts as the pause key only', async () => {
    const { fake, store } = await renderShell();
    store.setState({ settings: { ...store.getState().settings, pause_hotkey: 'F5', play_hotkey: 'F5' }, isPlaying: true });
    key('F5');
    await flush();
    expect(sent(fake).map(([name]) => name)).toEqual(['pause_playback']);
  });

  it('the play key runs the selected script at speed 1 once, even during a recording', async () => {
    const { fake, store } = await renderShell();
    await act(() => store.getState().selectScript(SCRIPT));
    store.setState({ isRecording: true });
    key('F5');
    await flush();
    expect(sent(fake).at(-1)).toEqual(['run_script', { id: SCRIPT, speed: 1, loopCount: 1 }]);
  });

  it('the play key plays the selected macro, then stops it', async () => {
    const { fake, store } = await renderShell();
    await act(() => store.getState().selectMacro(MACRO));
    key('F5');
    await flush();
    expect(store.getState().isPlaying).toBe(true);
    key('F5');
    await vi.waitFor(() => expect(fake.callsOf('add_log_entry')).toHaveLength(1));
    expect(sent(fake).slice(1).map(([name, args]) => [name, args])).toEqual([
      ['start_playback', { id: MACRO, speed: 1, loopCount: 1 }], ['stop_playback', {}],
      ['add_log_entry', { name: 'listed macro', targetType: 'macro', status: 'ok' }],
    ]);
    expect(store.getState().isPlaying).toBe(false);
  });

  it('reads the hot keys from the settings at each press', async () => {
    const { fake, store } = await renderShell();
    act(() => store.setState({ settings: { ...store.getState().settings, record_hotkey: 'Ctrl+R' } }));
    key('F9');
    key('KeyR', { ctrlKey: true });
    await flush();
    expect(sent(fake)).toEqual([['start_recording', {}]]);
  });
});
