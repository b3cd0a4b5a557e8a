import { describe, expect, it } from 'vitest';
import { conflictingSlot, hotkeyNameFromCode } from '../../../src/components/dialogs/hotkeyNames.js';
import { mcpUrl, parsePort } from '../../../src/components/dialogs/settingsValues.js';
import {
  buildScheduleInput,
  defaultRunTime,
  formatInterval,
  formatScheduleDate,
} from '../../../src/components/dialogs/scheduleFormat.js';
import { completesSelection, cropRect, pixelAt } from '../../../src/components/dialogs/cropMath.js';
import { translate } from '../../../src/i18n/useTexts.js';

// Local times below are read in one fixed zone, whatever the machine's.
process.env.TZ = 'Asia/Tokyo';
const normalise = (text) => text.replace(/\u202f/g, ' ');

describe('hot-key names from key codes', () => {
  it.each([
    ['KeyA', 'A'], ['KeyZ', 'Z'], ['Digit0', '0'], ['Digit9', '9'],
    ['F1', 'F1'], ['F9', 'F9'], ['F12', 'F12'], ['F13', 'F13'], ['F24', 'F24'],
    ['Enter', 'ENTER'], ['Space', 'SPACE'], ['Tab', 'TAB'],
    ['Backspace', 'BACKSPACE'], ['Delete', 'DELETE'], ['Insert', 'INSERT'],
    ['Home', 'HOME'], ['End', 'END'], ['PageUp', 'PGUP'], ['PageDown', 'PGDN'],
    ['ArrowUp', 'UP'], ['ArrowDown', 'DOWN'], ['ArrowLeft', 'LEFT'], ['ArrowRight', 'RIGHT'],
    ['ShiftLeft', 'SHIFT'], ['ShiftRight', 'RSHIFT'], ['ControlLeft', 'CTRL'], ['ControlRight', 'RCTRL'],
    ['AltLeft', 'ALT'], ['MetaLeft', 'WIN'], ['OSLeft', 'WIN'],
    ['CapsLock', 'CAPSLOCK'], ['PrintScreen', 'PRINTSCREEN'], ['ScrollLock', 'SCROLLLOCK'], ['Pause', 'PAUSE'],
  ])('%s is %s', (code, name) => expect(hotkeyNameFromCode(code)).toBe(name));

  it.each(['AltRight', 'MetaRight', 'OSRight', 'Numpad1', 'NumpadEnter', 'NumLock', 'Comma', 'Minus', 'Escape',
    'F', 'F123', 'Keya', 'KeyAB', 'Digit10', 'ContextMenu', ''])('%s has no name', (code) =>
    expect(hotkeyNameFromCode(code)).toBeNull());

  it('a conflict is the first other slot holding the name; the slot itself is not compared', () => {
    const settings = { record_hotkey: 'F9', play_hotkey: 'F5', pause_hotkey: 'F9' };
    expect(conflictingSlot(settings, 'play', 'F9').slot).toBe('record');
    expect(conflictingSlot(settings, 'record', 'F9').slot).toBe('pause');
    expect(conflictingSlot(settings, 'play', 'F5')).toBeNull();
    expect(conflictingSlot(settings, 'pause', 'f9')).toBeNull();
  });
});

describe('MCP port text', () => {
  it.each([
    ['80', null], ['1023', null], ['1024', 1024], ['65535', 65535], ['65536', null], ['70000', null],
    ['8080.9', 8080], ['', null], ['abc', null], ['-40000', null], ['40000abc', 40000],
  ])('%j reads as %j', (text, port) => expect(parsePort(text)).toBe(port));

  it('the copied address carries the port and the token', () =>
    expect(mcpUrl(40000, 'tok')).toBe('http://127.0.0.1:40000/mcp?token=tok'));
});

describe('schedule texts', () => {
  const tOf = (lang) => (key, vars) => translate(lang, key, vars);
  it.each([
    [0, '0s', '0秒'], [59, '59s', '59秒'], [60, '1m', '1分'], [90, '1m', '1分'], [3599, '59m', '59分'],
    [3600, '1h', '1時間'], [3630, '1h 0m', '1時間0分'], [5400, '1h 30m', '1時間30分'], [7200, '2h', '2時間'],
    [90061, '25h 1m', '25時間1分'],
  ])('%i seconds: %s / %s', (seconds, english, japanese) => {
    expect(formatInterval(seconds, tOf('en'))).toBe(english);
    expect(formatInterval(seconds, tOf('ja'))).toBe(japanese);
  });

  it.each([
    ['2026-12-14T14:30:00Z', 'ja', '12/14 23:30'],
    ['2026-12-14T14:30:00Z', 'en', '12/14, 11:30 PM'],
    ['2026-03-04T21:05:59Z', 'ja', '03/05 06:05'],
    ['2026-03-04T21:05:59Z', 'en', '03/05, 06:05 AM'],
    [null, 'en', '—'], ['', 'ja', '—'], [undefined, 'ja', '—'],
  ])('%j in %s is %s', (text, lang, shown) => expect(normalise(formatScheduleDate(text, lang))).toBe(shown));
});

describe('schedule input', () => {
  const form = (changes) => ({
    name: ' daily ', targetType: 'macro', targetId: 'm1', triggerType: 'once', windowTitle: '',
    runTime: '2026-12-14T11:23', hours: '1', minutes: '0', speed: '1', passes: '1', ...changes,
  });

  it('keeps the keys in order and only the chosen trigger key', () => {
    const once = buildScheduleInput(form()).input;
    expect(Object.keys(once)).toEqual(['name', 'target_type', 'target_id', 'trigger_type', 'speed', 'loop_count', 'run_at']);
    expect(once).toMatchObject({ name: 'daily', speed: 1, loop_count: 1, run_at: '2026-12-14T02:23:00.000Z' });
    expect(buildScheduleInput(form({ triggerType: 'interval', hours: '1', minutes: '30' })).input).toEqual({
      name: 'daily', target_type: 'macro', target_id: 'm1', trigger_type: 'interval', speed: 1, loop_count: 1, interval_secs: 5400,
    });
    const focus = buildScheduleInput(form({ triggerType: 'window_focus', windowTitle: '  Notepad  ', targetType: 'script' })).input;
    expect(Object.keys(focus).at(-1)).toBe('window_title');
    expect(focus).toMatchObject({ window_title: 'Notepad', target_type: 'script' });
    expect('run_at' in focus || 'interval_secs' in focus).toBe(false);
  });

  it.each([
    ['blank name before a missing target', { name: '  ', targetId: '' }, { error: 'schedule.err_name' }],
    ['missing target', { targetId: '' }, { error: 'schedule.err_target' }],
    ['blank window title', { triggerType: 'window_focus', windowTitle: '   ' }, { error: 'schedule.err_window_title' }],
    ['zero interval', { triggerType: 'interval', hours: '0', minutes: '0' }, { error: 'schedule.err_interval' }],
    ['empty interval fields', { triggerType: 'interval', hours: '', minutes: '' }, { error: 'schedule.err_interval' }],
    ['negative interval', { triggerType: 'interval', hours: '0', minutes: '-5' }, { error: 'schedule.err_interval' }],
    ['empty run time', { runTime: '' }, { error: 'schedule.err_run_time' }],
    ['unreadable run time', { runTime: 'soon' }, { error: 'schedule.err_run_time' }],
  ])('%s', (_, changes, outcome) => expect(buildScheduleInput(form(changes))).toEqual(outcome));

  it.each([
    [{ triggerType: 'interval', hours: '0', minutes: '1' }, { interval_secs: 60 }],
    [{ triggerType: 'interval', hours: '', minutes: '1.5' }, { interval_secs: 90 }],
    [{ speed: '', passes: '' }, { speed: 0, loop_count: 0 }],
    [{ speed: '20', passes: '0' }, { speed: 20, loop_count: 0 }],
  ])('values go as typed: %j', (changes, expected) =>
    expect(buildScheduleInput(form(changes)).input).toMatchObject(expected));

  it('the default run time is five minutes on, in local minutes', () => {
    expect(defaultRunTime(new Date('2026-12-14T01:00:30Z'))).toBe('2026-12-14T10:05');
    expect(defaultRunTime(new Date('2026-12-31T14:58:00Z'))).toBe('2027-01-01T00:03');
  });
});

describe('drag on the scaled picture', () => {
  // A 400 × 200 screenshot shown at half size, 10 px from the left and 20 px from the top.
  const box = { left: 10, top: 20, width: 200, height: 100 };
  const pixel = (x, y) => pixelAt(x, y, box, 400, 200);

  it.each([
    ['right and down', [10, 20], [110, 70]],
    ['left and up', [110, 70], [10, 20]],
    ['right and up', [10, 70], [110, 20]],
    ['left and down', [110, 20], [10, 70]],
  ])('%s crops the same rectangle', (_, from, to) =>
    expect(cropRect(pixel(...from), pixel(...to))).toEqual({ x: 0, y: 0, width: 200, height: 100 }));

  it('rounds to the nearest screenshot pixel', () => {
    expect(pixel(10.2, 20.2)).toEqual({ x: 0, y: 0 });
    expect(pixel(10.3, 20.3)).toEqual({ x: 1, y: 1 });
    expect(pixelAt(5, 5, { left: 0, top: 0, width: 3, height: 3 }, 10, 10)).toEqual({ x: 17, y: 17 });
  });

  it.each([
    [[0, 0], [5, 5], true], [[5, 5], [0, 0], true], [[0, 0], [4, 50], false],
    [[0, 0], [50, 4], false], [[7, 7], [7, 7], false], [[10, 10], [5, 16], true],
  ])('%j to %j completes a selection: %s', ([ax, ay], [bx, by], completes) =>
    expect(completesSelection({ x: ax, y: ay }, { x: bx, y: by })).toBe(completes));
});
