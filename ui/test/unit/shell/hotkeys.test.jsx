import { act, fireEvent } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { automaticRecordingName } from '../../../src/components/shell/automaticName.js';
import { matchesHotkey, physicalKeyName } from '../../../src/components/shell/hotkeyMatch.js';
import { flush, MACRO, renderShell } from './shellHarness.jsx';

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

  // A press that reaches the page may be one this application injected (a playback
  // holding F9): only the native listener, which knows, may act on it.
  it('acts on no hot key itself, whatever runs, and keeps the defaults of hot keys and F11 off', async () => {
    const { fake, store } = await renderShell();
    await act(() => store.getState().selectMacro(MACRO));
    const before = fake.calls.length;
    for (const state of [{}, { isRecording: true }, { isPlaying: true }, { isScriptRunning: true }]) {
      act(() => store.setState(state));
      expect(key('F9')).toBe(false);
      expect(key('F5')).toBe(false);
      expect(key('F6')).toBe(false);
    }
    expect(key('F11')).toBe(false);
    expect(key('KeyA')).toBe(true);
    expect(key('F9', { shiftKey: true })).toBe(true);
    await flush();
    expect(fake.calls.slice(before)).toEqual([]);
    expect(document.querySelector('[data-testid="macro-name-prompt"]')).toBeNull();
  });

  it('reads the hot keys from the settings at each press', async () => {
    const { store } = await renderShell();
    act(() => store.setState({ settings: { ...store.getState().settings, record_hotkey: 'Ctrl+R' } }));
    expect(key('F9')).toBe(true);
    expect(key('KeyR', { ctrlKey: true })).toBe(false);
  });
});
