import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import MainPanel from '../../../src/components/script/MainPanel.jsx';
import { createFakeNative } from '../../../src/testing/fakeNative.js';
import { resetAppStore, useAppStore } from '../../../src/store/useAppStore.js';
import { useLangStore } from '../../../src/i18n/useLangStore.js';

const move = (x, y) => ({ type: 'mouse_move', delay: 0, x, y });
const STEPS = [
  { type: 'key_down', delay: 10, vk: 65 },
  move(1, 1), move(2, 2), move(3, 3), move(4, 4),
  { type: 'wait', delay: 100 },
];
const MACRO = { id: 'm-1', name: 'Login', description: 'morning', events: STEPS };
const LONG = { id: 'm-long', name: 'Long', events: Array.from({ length: 3000 }, (_, i) => ({ type: 'wait', delay: i })) };
let fake;

beforeEach(async () => {
  window.localStorage.clear();
  fake = createFakeNative({ seed: structuredClone({ macros: [MACRO, { id: 'm-2', name: 'Empty', events: [] }, LONG] }) });
  fake.install(window, 'main');
  resetAppStore();
  useLangStore.setState({ lang: 'en' });
  render(<MainPanel />);
  await act(() => useAppStore.getState().selectMacro('m-1'));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));
const rows = () => screen.queryAllByTestId('step-row').map((row) => Number(row.dataset.index));
const row = (index) => screen.getAllByTestId('step-row').find((element) => Number(element.dataset.index) === index);
const group = () => screen.getByTestId('step-group');
const stepsNow = () => useAppStore.getState().selectedMacro.events;

describe('macro view: rows and groups', () => {
  it('folds the run of four moves and unfolds it; the switch is stored', () => {
    expect(rows()).toEqual([0, 5]);
    expect(group()).toHaveTextContent('2…');
    expect(group()).toHaveTextContent('Mouse Move ×4 (1,1) → (4,4)');
    expect(screen.getAllByTestId('insert-zone')).toHaveLength(4);
    fireEvent.click(within(group()).getByTitle('Expand Steps'));
    expect(rows()).toEqual([0, 1, 2, 3, 4, 5]);
    fireEvent.click(screen.getByRole('button', { name: /Ungroup Moves/ }));
    expect(window.localStorage.getItem('dovrenik_group_mouse_moves')).toBe('false');
    expect(screen.queryByTestId('step-group')).toBeNull();
    expect(screen.getAllByTestId('insert-zone')).toHaveLength(7);
  });

  it('the group buttons move the neighbours across it and delete the run after asking', async () => {
    fireEvent.click(within(group()).getByTitle('Move Up'));
    await settle();
    expect(fake.callsOf('move_macro_event').map((call) => call.args)).toEqual([{ id: 'm-1', from: 0, to: 4 }]);
    expect(stepsNow()[4]).toEqual(STEPS[0]);
    fireEvent.click(within(group()).getByTitle('Move Down'));
    await settle();
    expect(fake.callsOf('move_macro_event').at(-1).args).toEqual({ id: 'm-1', from: 4, to: 0 });
    // The group now starts at 0 and the first step follows it.
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    fireEvent.click(within(group()).getByTitle('Delete'));
    expect(fake.callsOf('delete_macro_events_range')).toHaveLength(0);
    fireEvent.click(within(group()).getByTitle('Delete'));
    await settle();
    expect(confirm).toHaveBeenCalledTimes(2);
    expect(fake.callsOf('delete_macro_events_range').map((call) => call.args)).toEqual([{ id: 'm-1', start: 1, count: 4 }]);
  });

  it('marks the played step, or the group that holds it', () => {
    act(() => useAppStore.setState({ playbackProgress: { step_index: 5, total: 6 } }));
    expect(row(5).dataset.active).toBe('true');
    act(() => useAppStore.setState({ playbackProgress: { step_index: 2, total: 6 } }));
    expect(row(5).dataset.active).toBeUndefined();
    expect(group().dataset.active).toBe('true');
  });
});

describe('macro view: long macros', () => {
  // Without layout the scroller has no height: one screenful from the top counts as shown,
  // whether the view is already there (warm) or comes up with the macro (cold). The rows
  // follow in the frame after the header and the laid-out list; a change of the same macro
  // draws them at once.
  it('draws one screenful of rows from the top after the first frame, opened warm or cold', async () => {
    const screenful = Math.ceil((window.innerHeight + 2 * 120) / 40);
    const expectScreenful = () => {
      const drawn = rows();
      expect(drawn.length).toBeGreaterThan(5);
      expect(drawn.length).toBeLessThanOrEqual(screenful);
      expect(drawn).toEqual(drawn.map((_, i) => i));
    };
    await act(() => useAppStore.getState().selectMacro('m-long'));
    expect(screen.getByTestId('step-count')).toHaveTextContent('3000');
    expect(rows()).toEqual([]);
    expect(screen.getByTestId('step-list').style.height).toBe(`${3000 * 40 + 12}px`);
    await waitFor(expectScreenful);
    await act(() => useAppStore.getState().deleteMacroEvent('m-long', 0));
    expect(screen.getByTestId('step-count')).toHaveTextContent('2999');
    expectScreenful();
    cleanup();
    render(<MainPanel />);
    expect(rows()).toEqual([]);
    await waitFor(expectScreenful);
  });
});

describe('macro view: editing steps', () => {
  it('the edit form sends the whole step and closes when the steps change under it', async () => {
    fireEvent.click(within(row(0)).getByTitle('Edit'));
    const vk = screen.getByRole('spinbutton', { name: 'VK Code' });
    fireEvent.change(vk, { target: { value: '300' } });
    expect(screen.getByTestId('vk-label')).toHaveTextContent('(VK:0x12C)');
    fireEvent.change(screen.getByRole('spinbutton', { name: 'Delay (ms)' }), { target: { value: '25' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await settle();
    expect(fake.callsOf('update_macro_event').map((call) => call.args)).toEqual([
      { id: 'm-1', index: 0, event: { type: 'key_down', delay: 25, vk: 300 } },
    ]);

    fireEvent.click(within(row(5)).getByTitle('Edit'));
    expect(screen.getByTestId('step-edit')).toBeInTheDocument();
    fireEvent.click(within(row(0)).getByTitle('Delete'));
    await settle();
    expect(screen.queryByTestId('step-edit')).toBeNull();
  });

  it('inserts at an insertion point; an unknown key is marked and sends nothing', async () => {
    fireEvent.click(screen.getAllByTestId('insert-zone').at(-1));
    const form = screen.getByTestId('add-step-form');
    fireEvent.change(within(form).getByRole('combobox', { name: 'kind' }), { target: { value: 'key_down' } });
    const key = within(form).getByRole('textbox', { name: 'Key' });
    fireEvent.change(key, { target: { value: 'numlock' } });
    fireEvent.click(within(form).getByRole('button', { name: 'Add' }));
    expect(within(form).getByText('Unknown key')).toBeInTheDocument();
    expect(fake.callsOf('insert_macro_event')).toHaveLength(0);
    fireEvent.change(key, { target: { value: 'f5' } });
    expect(key).toHaveValue('F5');
    expect(within(form).queryByText('Unknown key')).toBeNull();
    fireEvent.click(within(form).getByRole('button', { name: 'Add' }));
    await settle();
    expect(fake.callsOf('insert_macro_event').map((call) => call.args)).toEqual([
      { id: 'm-1', index: 6, event: { type: 'key_down', delay: 0, vk: 116 } },
    ]);
    expect(stepsNow()).toHaveLength(7);
    expect(screen.queryByTestId('add-step-form')).toBeNull();
  });

  it.each([
    ['-5', 'Delay (ms): enter 0 or more'],
    ['1.5', 'Delay (ms): enter a whole number'],
  ])('the edit form keeps a delay of %s with its reason and sends nothing', async (typed, reason) => {
    fireEvent.click(within(row(5)).getByTitle('Edit'));
    fireEvent.change(screen.getByRole('spinbutton', { name: 'Delay (ms)' }), { target: { value: typed } });
    expect(screen.getByRole('alert')).toHaveTextContent(reason);
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await settle();
    expect(fake.callsOf('update_macro_event')).toHaveLength(0);
    expect(screen.getByRole('spinbutton', { name: 'Delay (ms)' })).toHaveValue(Number(typed));
    fireEvent.change(screen.getByRole('spinbutton', { name: 'Delay (ms)' }), { target: { value: '7' } });
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('the add-step form keeps a refused delay or position with its reason, in the page language', async () => {
    act(() => useLangStore.setState({ lang: 'ja' }));
    fireEvent.click(screen.getAllByTestId('insert-zone').at(-1));
    const form = screen.getByTestId('add-step-form');
    fireEvent.change(within(form).getByRole('spinbutton', { name: '遅延' }), { target: { value: '-5' } });
    fireEvent.click(within(form).getByRole('button', { name: '追加' }));
    expect(within(form).getByRole('alert')).toHaveTextContent('遅延: 0 以上を入力してください');
    fireEvent.change(within(form).getByRole('spinbutton', { name: '遅延' }), { target: { value: '5' } });
    fireEvent.change(within(form).getByRole('combobox', { name: 'kind' }), { target: { value: 'mouse_move' } });
    fireEvent.change(within(form).getByRole('spinbutton', { name: 'X' }), { target: { value: '1.5' } });
    fireEvent.click(within(form).getByRole('button', { name: '追加' }));
    expect(within(form).getByRole('alert')).toHaveTextContent('X: 整数を入力してください');
    await settle();
    expect(fake.callsOf('insert_macro_event')).toHaveLength(0);
    expect(screen.getByTestId('add-step-form')).toBeInTheDocument();
  });

  it('picks the pointer position after the countdown', async () => {
    fake.override('get_cursor_pos', () => ({ x: 640, y: 480 }));
    fireEvent.click(screen.getAllByTestId('insert-zone')[0]);
    fireEvent.change(screen.getByRole('combobox', { name: 'kind' }), { target: { value: 'mouse_move' } });
    vi.useFakeTimers();
    fireEvent.click(screen.getByRole('button', { name: /Pick Coord/ }));
    expect(screen.getByTestId('pick-badge')).toHaveTextContent('Getting in 3s');
    for (const shown of ['2', '1', '0']) {
      act(() => vi.advanceTimersByTime(1000));
      expect(screen.getByTestId('pick-badge')).toHaveTextContent(`Getting in ${shown}s`);
    }
    await act(() => vi.advanceTimersByTimeAsync(50));
    vi.useRealTimers();
    expect(screen.queryByTestId('pick-badge')).toBeNull();
    expect(screen.getByRole('spinbutton', { name: 'X' })).toHaveValue(640);
    expect(screen.getByRole('spinbutton', { name: 'Y' })).toHaveValue(480);
  });
});

describe('macro view: header and conversion', () => {
  it('converts into "<name>_SCR" and opens the script', async () => {
    fireEvent.click(screen.getByRole('button', { name: '→ Convert to SCR' }));
    await settle();
    await settle();
    expect(fake.callsOf('save_script').map((call) => call.args)).toEqual([
      { name: 'Login_SCR', content: '# Login から変換\n' },
    ]);
    expect(useAppStore.getState().selectionType).toBe('script');
    expect(useAppStore.getState().selectedScript.name).toBe('Login_SCR');
  });

  it('an empty macro offers the add button and cannot be converted', async () => {
    await act(() => useAppStore.getState().selectMacro('m-2'));
    expect(screen.getByText('No events')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '→ Convert to SCR' })).toBeDisabled();
    fireEvent.click(screen.getByRole('button', { name: '＋ Add Step' }));
    fireEvent.click(screen.getByRole('button', { name: 'Add' }));
    await settle();
    expect(fake.callsOf('insert_macro_event').at(-1).args).toEqual({ id: 'm-2', index: 0, event: { type: 'wait', delay: 0 } });
  });

  it('renames with the trimmed name; an emptied description is saved as empty, an unchanged one not at all', async () => {
    const name = screen.getByRole('textbox', { name: 'name' });
    fireEvent.change(name, { target: { value: '  Logout ' } });
    fireEvent.blur(name);
    await settle();
    expect(fake.callsOf('rename_macro').map((call) => call.args)).toEqual([{ id: 'm-1', name: 'Logout' }]);
    const description = screen.getByRole('textbox', { name: 'description' });
    fireEvent.blur(description);
    expect(fake.callsOf('set_macro_description')).toHaveLength(0);
    fireEvent.change(description, { target: { value: '' } });
    fireEvent.blur(description);
    expect(fake.callsOf('set_macro_description').map((call) => call.args)).toEqual([{ id: 'm-1', description: '' }]);
  });
});

describe('macro view: scroll place', () => {
  it('another macro opens at its top; a change of the same macro keeps the place', async () => {
    const scroller = () => screen.getByTestId('macro-steps-scroll');
    scroller().scrollTop = 400;
    await act(() => useAppStore.getState().deleteMacroEvent('m-1', 5));
    expect(scroller().scrollTop).toBe(400);
    await act(() => useAppStore.getState().selectMacro('m-2'));
    expect(scroller().scrollTop).toBe(0);
  });
});
