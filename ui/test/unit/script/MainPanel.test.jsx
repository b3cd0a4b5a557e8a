import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { useAppStore } from '../../../src/store/useAppStore.js';
import MainPanel from '../../../src/components/script/MainPanel.jsx';
import {
  drainDeferred,
  fakeParse,
  pressModS,
  renderPanel,
  selectMacro,
  selectScript,
  settle,
  startPage,
  typeText,
} from './mainPanelHarness.js';

let fake;
beforeEach(() => {
  fake = startPage();
});
afterEach(async () => {
  vi.useRealTimers();
  await drainDeferred();
  cleanup();
});

const errorLines = () => screen.queryAllByRole('listitem').map((item) => item.textContent);
const dirty = () => useAppStore.getState().scriptContentDirty;

describe('main panel: validation as you type', () => {
  it('sends one validation per edit with the whole text and lists the errors by line', async () => {
    const panel = renderPanel();
    await selectScript('s-1');
    expect(fake.callsOf('validate_script')).toHaveLength(0);
    typeText(panel.view(), '\nBAD');
    typeText(panel.view(), 'X');
    await waitFor(() =>
      expect(fake.callsOf('validate_script').map((call) => call.args)).toEqual([
        { content: 'WAIT 100\nKEY ENTER\nBAD' },
        { content: 'WAIT 100\nKEY ENTER\nBADX' },
      ]),
    );
    await waitFor(() => expect(errorLines()).toEqual(['Line 3: 不正: BADX']));
  });

  it('applies only the answer for the latest text, whatever order the answers come in', async () => {
    const panel = renderPanel();
    await selectScript('s-1');
    fake.hold('validate_script', 2);
    typeText(panel.view(), '\nBAD one');
    typeText(panel.view(), '\nBAD two');
    await fake.waitForHeld(2);
    act(() => fake.releaseHeld([1, 0]));
    await settle();
    expect(errorLines()).toEqual(['Line 3: 不正: BAD one', 'Line 4: 不正: BAD two']);
  });

  it('empties the list when the latest validation fails, but not for an older failure', async () => {
    const panel = renderPanel();
    await selectScript('s-1');
    fake.override('validate_script', (args) => {
      if (args.content.endsWith('FAIL')) throw 'unreachable';
      return fakeParse(args);
    });
    typeText(panel.view(), '\nBAD');
    await waitFor(() => expect(errorLines()).toEqual(['Line 3: 不正: BAD']));
    fake.hold('validate_script', 2);
    typeText(panel.view(), ' FAIL');
    typeText(panel.view(), ' then BAD');
    await fake.waitForHeld(2);
    act(() => fake.releaseHeld([1, 0]));
    await settle();
    expect(errorLines()).toEqual(['Line 3: 不正: BAD FAIL then BAD']);
    typeText(panel.view(), ' FAIL');
    await waitFor(() => expect(errorLines()).toEqual([]));
  });

  it('takes a selected script without validating, and a new selection clears errors and marks', async () => {
    const panel = renderPanel();
    await selectScript('s-1');
    expect(panel.view().state.doc.toString()).toBe('WAIT 100\nKEY ENTER');
    typeText(panel.view(), '\nBAD');
    await waitFor(() => expect(errorLines()).toHaveLength(1));
    expect(dirty()).toBe(true);
    await selectScript('s-2');
    expect(panel.view().state.doc.toString()).toBe('PRINT hello');
    expect(errorLines()).toEqual([]);
    expect(dirty()).toBe(false);
    expect(screen.queryByRole('button', { name: 'Save' })).toBeNull();
  });
});

describe('main panel: saving', () => {
  it('saves with exactly id and content, and the button goes away', async () => {
    const panel = renderPanel();
    await selectScript('s-1');
    expect(screen.queryByRole('button', { name: 'Save' })).toBeNull();
    typeText(panel.view(), '\nWAIT 5');
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(screen.queryByRole('button', { name: /Sav/ })).toBeNull());
    expect(fake.callsOf('update_script').map((call) => call.args)).toEqual([
      { id: 's-1', content: 'WAIT 100\nKEY ENTER\nWAIT 5' },
    ]);
    expect(fake.state.scripts.get('s-1').content).toBe('WAIT 100\nKEY ENTER\nWAIT 5');
    expect(dirty()).toBe(false);
    expect(panel.view().state.doc.toString()).toBe('WAIT 100\nKEY ENTER\nWAIT 5');
  });

  it('saves with Mod-s inside the editor even with no edit, and never from outside', async () => {
    const panel = renderPanel();
    await selectScript('s-1');
    pressModS(document.body);
    await settle();
    expect(fake.callsOf('update_script')).toHaveLength(0);
    const event = pressModS(panel.view().contentDOM);
    expect(event.defaultPrevented).toBe(true);
    await waitFor(() => expect(fake.callsOf('update_script')).toHaveLength(1));
  });

  it('keeps the unsaved mark of an edit typed while the save was under way', async () => {
    const panel = renderPanel();
    await selectScript('s-1');
    typeText(panel.view(), '\nA');
    const held = fake.hold('update_script');
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(screen.getByRole('button', { name: 'Saving…' }).disabled).toBe(true);
    await fake.waitForHeld(1);
    typeText(panel.view(), 'B');
    act(() => {
      held.release();
    });
    await waitFor(() => expect(screen.getByRole('button', { name: 'Save' })).toBeTruthy());
    expect(dirty()).toBe(true);
    expect(panel.view().state.doc.toString()).toBe('WAIT 100\nKEY ENTER\nAB');
  });

  it('shows a refused save in the toolbar and keeps the text marked unsaved', async () => {
    const panel = renderPanel();
    await selectScript('s-1');
    typeText(panel.view(), '\nWAIT 1');
    fake.failNext('update_script', 'スクリプトのサイズが上限（512KB）を超えています');
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    const error = await screen.findByTestId('save-error');
    expect(error.textContent).toBe('スクリプトのサイズが上限（512KB）を超えています');
    expect(error.title).toBe(error.textContent);
    expect(dirty()).toBe(true);
    expect(screen.getByRole('button', { name: 'Save' })).toBeTruthy();
  });

  it('does not replace the text being edited when the store reloads the same script', async () => {
    const panel = renderPanel();
    await selectScript('s-1');
    typeText(panel.view(), '\nWAIT 9');
    const name = screen.getByLabelText('name');
    fireEvent.change(name, { target: { value: '  Login 2 ' } });
    fireEvent.blur(name);
    await waitFor(() => expect(useAppStore.getState().selectedScript.name).toBe('Login 2'));
    expect(fake.callsOf('update_script').map((call) => call.args)).toEqual([{ id: 's-1', name: 'Login 2' }]);
    expect(panel.view().state.doc.toString()).toBe('WAIT 100\nKEY ENTER\nWAIT 9');
    expect(dirty()).toBe(true);
  });
});

describe('main panel: drafts of unsaved text', () => {
  it('keeps unsaved text when the panel goes away for the history and comes back', async () => {
    let panel = renderPanel();
    await selectScript('s-1');
    typeText(panel.view(), '\nKEEP');
    panel.unmount();
    panel = renderPanel();
    expect(panel.view().state.doc.toString()).toBe('WAIT 100\nKEY ENTER\nKEEP');
    expect(dirty()).toBe(true);
    expect(screen.getByRole('button', { name: 'Save' })).toBeTruthy();
  });

  it('keeps it across a named recording selecting its macro, and drops it after a confirmed switch', async () => {
    const panel = renderPanel();
    await selectScript('s-1');
    typeText(panel.view(), '\nKEEP');
    await act(() => useAppStore.getState().startRecording());
    expect(screen.getByTestId('recording-placeholder')).toBeTruthy();
    await act(() => useAppStore.getState().stopRecording('rec'));
    expect(useAppStore.getState().selectionType).toBe('macro');
    expect(dirty()).toBe(false);
    await selectScript('s-1');
    expect(panel.view().state.doc.toString()).toBe('WAIT 100\nKEY ENTER\nKEEP');
    expect(dirty()).toBe(true);
    // The sidebar asked and the user agreed: leaving now discards the edits.
    await selectMacro('m-1');
    await selectScript('s-1');
    expect(panel.view().state.doc.toString()).toBe('WAIT 100\nKEY ENTER');
    expect(dirty()).toBe(false);
  });

  it('keeps edits through a recording placeholder, still marked unsaved', async () => {
    const panel = renderPanel();
    await selectScript('s-1');
    typeText(panel.view(), '\nKEEP');
    await act(() => useAppStore.getState().startRecording());
    expect(panel.view()).toBeNull();
    await act(() => useAppStore.getState().cancelRecording());
    expect(panel.view().state.doc.toString()).toBe('WAIT 100\nKEY ENTER\nKEEP');
    expect(screen.getByRole('button', { name: 'Save' })).toBeTruthy();
  });

  it('drops the draft on a confirmed switch made after a cancelled recording and further edits', async () => {
    const panel = renderPanel();
    await selectScript('s-1');
    typeText(panel.view(), '\nONE');
    await act(() => useAppStore.getState().startRecording());
    await act(() => useAppStore.getState().cancelRecording());
    typeText(panel.view(), ' TWO');
    await selectScript('s-2');
    await selectScript('s-1');
    expect(panel.view().state.doc.toString()).toBe('WAIT 100\nKEY ENTER');
  });

  it('starts a fresh undo history for each script shown', async () => {
    const panel = renderPanel();
    await selectScript('s-1');
    typeText(panel.view(), '\nX');
    await selectScript('s-2');
    const { undo } = await import('@codemirror/commands');
    act(() => {
      undo(panel.view());
    });
    expect(panel.view().state.doc.toString()).toBe('PRINT hello');
  });
});

describe('main panel: coordinate pick', () => {
  it('counts 3, 2, 1, 0 a second apart and inserts the pointer position on its own line', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: false, toFake: ['setTimeout', 'clearTimeout'] });
    fake.override('get_cursor_pos', () => ({ x: 640, y: 400 }));
    const pointer = fake.hold('get_cursor_pos');
    const panel = renderPanel();
    await selectScript('s-1');
    act(() => panel.view().dispatch({ selection: { anchor: 9 } }));
    fireEvent.click(screen.getByRole('button', { name: '📍 Pick Coord' }));
    const badge = () => screen.queryByTestId('pick-countdown')?.textContent;
    const seen = [badge()];
    for (let second = 0; second < 3; second += 1) {
      await act(async () => {
        vi.advanceTimersByTime(999);
      });
      expect(badge()).toBe(seen[seen.length - 1]);
      await act(async () => {
        vi.advanceTimersByTime(1);
      });
      seen.push(badge());
    }
    expect(seen).toEqual(['📍 Getting in 3s…', '📍 Getting in 2s…', '📍 Getting in 1s…', '📍 Getting in 0s…']);
    await act(async () => {
      vi.advanceTimersByTime(5000);
    });
    expect(badge()).toBe('📍 Getting in 0s…');
    await act(async () => {
      pointer.release();
    });
    expect(badge()).toBeUndefined();
    expect(panel.view().state.doc.toString()).toBe('WAIT 100\nMOUSE_MOVE 640 400\nKEY ENTER');
    vi.useRealTimers();
    await waitFor(() =>
      expect(fake.callsOf('validate_script').at(-1)?.args.content).toBe('WAIT 100\nMOUSE_MOVE 640 400\nKEY ENTER'),
    );
    expect(dirty()).toBe(true);
  });

  it('inserts nothing when the pointer cannot be read, and is disabled while a script runs', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    fake.fail('get_cursor_pos', 'no pointer');
    const panel = renderPanel();
    await selectScript('s-1');
    fireEvent.click(screen.getByRole('button', { name: '📍 Pick Coord' }));
    for (let second = 0; second < 4; second += 1) {
      await act(async () => {
        vi.advanceTimersByTime(1000);
      });
    }
    expect(screen.queryByTestId('pick-countdown')).toBeNull();
    expect(panel.view().state.doc.toString()).toBe('WAIT 100\nKEY ENTER');
    expect(logged).toHaveBeenCalled();
    act(() => useAppStore.setState({ isScriptRunning: true }));
    expect(screen.getByRole('button', { name: '📍 Pick Coord' }).disabled).toBe(true);
  });
});

describe('main panel: run view and console', () => {
  it('replaces the editor by the run view while a run reports progress', async () => {
    const panel = renderPanel();
    await selectScript('s-1');
    typeText(panel.view(), '\nBAD');
    await waitFor(() => expect(errorLines()).toHaveLength(1));
    act(() => useAppStore.setState({ isScriptRunning: true }));
    expect(panel.view()).not.toBeNull();
    act(() => useAppStore.setState({ scriptProgress: { step: 1, total: 3 } }));
    expect(panel.view()).toBeNull();
    const marked = screen.getByTestId('script-run-view').querySelector('[data-marked]');
    expect(marked.textContent).toBe('KEY ENTER');
    expect(errorLines()).toEqual(['Line 3: 不正: BAD']);
    act(() => useAppStore.setState({ isScriptRunning: false, scriptProgress: null }));
    expect(panel.view().state.doc.toString()).toBe('WAIT 100\nKEY ENTER\nBAD');
  });

  it('shows printed lines, stays hidden without any, and asks the shell to clear', async () => {
    const onClear = vi.fn();
    const panel = renderPanel({ scriptPrintLog: [], onClearPrintLog: onClear });
    await selectScript('s-1');
    expect(screen.queryByTestId('print-console')).toBeNull();
    panel.rerender(
      <MainPanelWith lines={['hello', '[ERROR] 画像が見つかりません']} onClear={onClear} />,
    );
    const console = screen.getByTestId('print-console');
    expect(console.textContent).toContain('hello');
    expect(console.textContent).toContain('[ERROR] 画像が見つかりません');
    fireEvent.click(screen.getByRole('button', { name: 'Clear' }));
    expect(onClear).toHaveBeenCalledTimes(1);
  });
});

function MainPanelWith({ lines, onClear }) {
  return <MainPanel scriptPrintLog={lines} onClearPrintLog={onClear} />;
}

describe('main panel: choice of view', () => {
  it.each([
    ['en', 'F9', 'F9 → Recording... → F9 → Save', 'Play (F5)'],
    ['en', 'F10', 'F10 → Recording... → F10 → Save', 'Play (F5)'],
    ['ja', 'F9', 'F9 → 記録中... → F9 → 保存', '再生 (F5)'],
  ])('welcome card in %s with record key %s', async (lang, key, line, playTitle) => {
    startPage({ lang });
    act(() => useAppStore.setState({ settings: { ...useAppStore.getState().settings, record_hotkey: key } }));
    renderPanel();
    const card = screen.getByTestId('welcome-card');
    expect(card.textContent).toContain(line);
    expect(card.textContent).toContain(playTitle);
  });

  it('shows Loading… for a script selection not yet loaded, and the placeholder over any selection', async () => {
    renderPanel();
    act(() => useAppStore.setState({ selectionType: 'script', selectedScript: null }));
    expect(screen.getByText('Loading…')).toBeTruthy();
    act(() => useAppStore.setState({ isRecording: true }));
    expect(screen.getByTestId('recording-placeholder').textContent).toContain('Press F9 to stop');
  });
});

describe('main panel: Run runs the stored script', () => {
  it.each([
    ['unsaved text', '\nWAIT 5', 'WAIT 100\nKEY ENTER\nWAIT 5', []],
    ['unsaved text the parser refuses', '\nBAD', 'WAIT 100\nKEY ENTER\nBAD', ['Line 3: 不正: BAD']],
  ])('with %s: nothing is saved, the stored text runs and the editor keeps its text and mark', async (_, typed, shown, errors) => {
    const panel = renderPanel();
    await selectScript('s-1');
    typeText(panel.view(), typed);
    // The typed text has been checked (its errors shown, or none), so no check comes later.
    await waitFor(() => expect(fake.callsOf('validate_script').at(-1)?.args.content).toBe(shown));
    await waitFor(() => expect(errorLines()).toEqual(errors));
    const before = fake.calls.length;
    await act(() => useAppStore.getState().runScript());
    expect(fake.calls.slice(before).map((call) => [call.name, call.args])).toEqual([
      ['run_script', { id: 's-1', speed: 1, loopCount: 1 }],
    ]);
    expect(fake.state.scripts.get('s-1').content).toBe('WAIT 100\nKEY ENTER');
    expect(useAppStore.getState().isScriptRunning).toBe(true);
    expect(dirty()).toBe(true);
    expect(panel.view().state.doc.toString()).toBe(shown);
    expect(screen.getByRole('button', { name: 'Save' })).toBeTruthy();
    expect(errorLines()).toEqual(errors);
  });

  it('runs a script without unsaved text as it is stored, saving nothing', async () => {
    renderPanel();
    await selectScript('s-1');
    await act(() => useAppStore.getState().runScript());
    expect(fake.callsOf('update_script')).toHaveLength(0);
    expect(fake.callsOf('validate_script')).toHaveLength(0);
    expect(fake.callsOf('run_script')).toHaveLength(1);
  });
});

describe('main panel: the open script changed by another writer', () => {
  // Another writer (an agent, another process) stores the script anew.
  const storeElsewhere = (id, content) =>
    Object.assign(fake.state.scripts.get(id), { content, updated_at: '2099-01-01T00:00:00Z' });

  it.each([
    ['nothing unsaved', '', 'WAIT 100\nKEY ENTER', false],
    ['unsaved text', '\nWAIT 5', 'WAIT 100\nKEY ENTER\nWAIT 5', true],
  ])('with %s the editor keeps the text it took, also when the page loads the script again', async (_, typed, shown, unsaved) => {
    const panel = renderPanel();
    await selectScript('s-1');
    if (typed) typeText(panel.view(), typed);
    storeElsewhere('s-1', 'PRINT agent');
    // A rename here lists and loads the script again: the same script, so its text stays.
    await act(() => useAppStore.getState().updateScript('s-1', 'Login renamed'));
    expect(useAppStore.getState().selectedScript.content).toBe('PRINT agent');
    expect(panel.view().state.doc.toString()).toBe(shown);
    expect(dirty()).toBe(unsaved);
    // Mod-s writes the editor's text over the other writer's.
    act(() => {
      pressModS(panel.view().contentDOM);
    });
    await waitFor(() => expect(fake.state.scripts.get('s-1').content).toBe(shown));
    expect(dirty()).toBe(false);
  });
});
