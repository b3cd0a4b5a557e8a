import { describe, expect, it } from 'vitest';
import { KEY_TABLE, keyCodeOfName, keyLabel } from '../../../src/components/macro/keyTable.js';
import { stepFromForm, INITIAL_FORM } from '../../../src/components/macro/addStep.js';
import { stepDisplay } from '../../../src/components/macro/stepDisplay.js';
import { beginStepEdit, editedStep, withFieldText } from '../../../src/components/macro/stepEdit.js';
import { itemAt, layoutStepList, scrollToReveal } from '../../../src/components/macro/stepListItems.js';
import en from '../../../src/i18n/en.js';

const move = (x, y) => ({ type: 'mouse_move', delay: 0, x, y });
const wait = { type: 'wait', delay: 5 };
const t = (key, vars = {}) => (en[key] ?? key).replace(/\{(\w+)\}/g, (_, name) => vars[name]);

const NOTHING_OPEN = { expandedStarts: new Set(), editing: new Map(), addAt: null };
const itemsOf = (layout) => Array.from({ length: layout.count }, (_, i) => layout.item(i));

// A compact picture of the list: I<pos>, R<index>[up,down], G<start>x<count>, other kinds
// by name.
function shape(events, grouping) {
  return itemsOf(layoutStepList(events, { groupMouseMoves: grouping, ...NOTHING_OPEN })).map((entry) => {
    if (entry.kind === 'insert') return `I${entry.position}`;
    if (entry.kind === 'row') return `R${entry.index}${entry.moveUp ? '^' : ''}${entry.moveDown ? 'v' : ''}`;
    if (entry.kind === 'group') return `G${entry.start}x${entry.count} up=${entry.moveUp} down=${entry.moveDown} del=${entry.deleteRange}`;
    return entry.kind;
  });
}

describe('step list emission', () => {
  it.each([
    ['empty', [], true, ['empty', 'addButton']],
    ['two moves stay rows', [move(1, 1), move(2, 2)], true, ['I0', 'R0v', 'I1', 'R1^', 'I2']],
    ['three moves fold, at the top', [move(1, 1), move(2, 2), move(3, 3), wait], true,
      ['I0', 'G0x3 up=null down=3,0 del=0,3', 'I3', 'R3^', 'I4']],
    ['a run in the middle moves the neighbours across it', [wait, move(1, 1), move(2, 2), move(3, 3), move(4, 4), wait], true,
      ['I0', 'R0v', 'I1', 'G1x4 up=0,4 down=5,1 del=1,4', 'I5', 'R5^', 'I6']],
    ['a run at the bottom has no down move', [wait, move(1, 1), move(2, 2), move(3, 3)], true,
      ['I0', 'R0v', 'I1', 'G1x3 up=0,3 down=null del=1,3', 'I4']],
    ['grouping off keeps every row', [move(1, 1), move(2, 2), move(3, 3)], false,
      ['I0', 'R0v', 'I1', 'R1^v', 'I2', 'R2^', 'I3']],
  ])('%s', (_, events, grouping, expected) => {
    expect(shape(events, grouping)).toEqual(expected);
  });

  it('an unfolded group spreads into rows with their own moves, without insertion points', () => {
    const events = [wait, move(1, 1), move(2, 2), move(3, 3)];
    const layout = layoutStepList(events, {
      groupMouseMoves: true, expandedStarts: new Set([1]), editing: new Map(), addAt: null,
    });
    expect(itemsOf(layout).map((item) => `${item.kind}${item.index ?? item.position ?? item.start}${item.nested ? 'n' : ''}`))
      .toEqual(['insert0', 'row0', 'insert1', 'group1', 'row1n', 'row2n', 'row3n', 'insert4']);
    expect(layout.item(4).moveUp).toEqual([1, 0]);
    expect(layout.item(6).moveDown).toBeNull();
    expect(layout.offsets[layout.count]).toBe(layout.totalHeight);
    expect(Array.from(layout.stepItem)).toEqual([1, 4, 5, 6]);
    const folded = layoutStepList(events, { groupMouseMoves: true, expandedStarts: new Set(), editing: new Map(), addAt: 4 });
    expect(Array.from(folded.stepItem)).toEqual([1, -1, -1, -1]);
    expect(folded.item(folded.count - 1).kind).toBe('addForm');
    expect([1, 2].map((start) => folded.isGroupStart(start))).toEqual([true, false]);
  });

  it('finds the item under a height and the shortest scroll that reveals a band', () => {
    const offsets = Float64Array.from([0, 12, 40, 52, 80]);
    expect([0, 11.9, 12, 39, 40, 79, 500].map((y) => itemAt(offsets, y))).toEqual([0, 0, 1, 1, 2, 3, 3]);
    expect(scrollToReveal(100, 28, 0, 400)).toBeNull();
    expect(scrollToReveal(500, 28, 0, 400)).toBe(128);
    expect(scrollToReveal(50, 28, 300, 400)).toBe(50);
  });
});

describe('keys', () => {
  it('the add-step form knows its 68 names, in any case, and no others', () => {
    expect(KEY_TABLE.size).toBe(68);
    const cases = [['f5', 116], ['A', 65], ['z', 90], ['0', 48], ['9', 57], ['F1', 112], ['F12', 123],
      ['enter', 13], ['SPACE', 32], ['tab', 9], ['ESC', 27], ['BACKSPACE', 8], ['DELETE', 46],
      ['INSERT', 45], ['HOME', 36], ['END', 35], ['win', 91], ['PGUP', 33], ['PGDN', 34], ['LEFT', 37],
      ['UP', 38], ['RIGHT', 39], ['DOWN', 40], ['SHIFT', 16], ['CTRL', 17], ['ALT', 18], ['capslock', 20],
      // Names the form lacks, some of them script names, some the language lacks too.
      ['NUMLOCK', null], ['RALT', null], ['NUMPAD1', null], ['LSHIFT', null], ['RCTRL', null],
      ['RETURN', null], ['DEL', null], ['PAGEUP', null], ['NUM1', null], ['F13', null], [',', null],
      ['VK_0xA4', null], ['', null]];
    expect(cases.map(([name]) => [name, keyCodeOfName(name)])).toEqual(cases);
  });

  it.each([[13, 'Enter'], [27, 'Esc'], [32, 'Space'], [9, 'Tab'], [8, 'BS'], [46, 'Del'], [16, 'Shift'],
    [17, 'Ctrl'], [18, 'Alt'], [37, '←'], [38, '↑'], [39, '→'], [40, '↓'], [33, 'PgUp'], [34, 'PgDn'],
    [35, 'End'], [36, 'Home'], [65, 'A'], [90, 'Z'], [48, '0'], [57, '9'], [112, 'F1'], [122, 'F11'],
    // Every code the table lacks, the form's INSERT, WIN and CAPSLOCK and the keys that
    // recordings store beyond the table among them.
    [91, 'VK:0x5B'], [20, 'VK:0x14'], [45, 'VK:0x2D'], [160, 'VK:0xA0'], [162, 'VK:0xA2'],
    [164, 'VK:0xA4'], [165, 'VK:0xA5'], [92, 'VK:0x5C'], [144, 'VK:0x90'], [97, 'VK:0x61'],
    [186, 'VK:0xBA'], [0, 'VK:0x0'], [124, 'VK:0x7C'], [300, 'VK:0x12C']])(
    'code %i reads %s', (code, label) => expect(keyLabel(code)).toBe(label));
});

describe('steps', () => {
  it.each([
    [{ type: 'key_down', delay: 0, vk: 13 }, '⌨ ↓ Enter'],
    [{ type: 'key_down', delay: 0, vk: 65 }, '⌨ ↓ A'],
    [{ type: 'key_down', delay: 0, vk: 122 }, '⌨ ↓ F11'],
    [{ type: 'key_up', delay: 0, vk: 91 }, '⌨ ↑ VK:0x5B'],
    [{ type: 'key_down', delay: 0, vk: 162 }, '⌨ ↓ VK:0xA2'],
    [move(10, 20), '🖱 Move (10, 20)'],
    [{ type: 'scroll', delay: 0, x: 0, y: 0, delta_x: 0, delta_y: -3 }, '🖱 Scroll Δ(0,-3)'],
    [{ type: 'mouse_down', delay: 0, button: 'right' }, '🖱 ↓ Right'],
    [wait, '⏳ Wait'],
  ])('%j reads %s', (step, text) => {
    const shown = stepDisplay(step, t);
    expect([shown.icon, shown.label, shown.detail].filter(Boolean).join(' ')).toBe(text);
  });

  it.each([
    [{ kind: 'wait', delay: '250' }, { type: 'wait', delay: 250 }],
    [{ kind: 'key_down', key: 'F5' }, { type: 'key_down', delay: 0, vk: 116 }],
    [{ kind: 'key_up', key: 'capslock' }, { type: 'key_up', delay: 0, vk: 20 }],
    [{ kind: 'key_up', key: 'NUMLOCK' }, null],
    [{ kind: 'mouse_move', x: '-5', y: '', delay: '1.5' }, { type: 'mouse_move', delay: 1.5, x: -5, y: 0 }],
    [{ kind: 'mouse_up', button: 'middle' }, { type: 'mouse_up', delay: 0, button: 'middle' }],
  ])('the add-step form %j gives %j', (fields, step) => {
    expect(stepFromForm({ ...INITIAL_FORM, ...fields })).toEqual(step);
  });

  it('an edit saves the whole step with the touched fields as numbers', () => {
    const scroll = { type: 'scroll', delay: 1, x: 4, y: 5, delta_x: 0, delta_y: 2 };
    expect(editedStep(withFieldText(beginStepEdit(scroll), 'delay', '40'))).toEqual({ ...scroll, delay: 40 });
    expect(editedStep(withFieldText(beginStepEdit(scroll), 'delta_y', ''))).toEqual({ ...scroll, delta_y: 0 });
  });
});
