import { act, fireEvent, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { PRINT_LOG_LIMIT } from '../../../src/components/shell/printLog.js';
import { flush, MACRO, renderShell, SCRIPT, slotProps } from './shellHarness.jsx';

const emit = async (fake, name, payload) => {
  await act(async () => fake.emit(name, payload));
  await flush();
};
const logged = (fake) => fake.callsOf('add_log_entry').map((c) => c.args);

let hasFocus;
beforeEach(() => {
  hasFocus = vi.spyOn(document, 'hasFocus').mockReturnValue(false);
});

describe('progress, pause and cancel events', () => {
  it('follow the payloads into the store', async () => {
    const { fake, store } = await renderShell();
    await emit(fake, 'playback_progress', { step_index: 2, total: 5 });
    await emit(fake, 'script_progress', { step: 1, total: 3 });
    await emit(fake, 'recording_paused_changed', true);
    // Progress is drawn at the next animation frame, which may come after the flush.
    await vi.waitFor(() => expect(store.getState()).toMatchObject({
      playbackProgress: { step_index: 2, total: 5 }, scriptProgress: { step: 1, total: 3 }, isRecordingPaused: true,
    }));
    store.setState({ isRecording: true });
    await emit(fake, 'recording_cancelled', null);
    expect(store.getState()).toMatchObject({ isRecording: false, isRecordingPaused: false });
  });
});

describe('stop events write one log entry each and clear the run', () => {
  it.each([
    ['payload name', 'playback_stopped', 'from native', {}, 'from native', 'macro'],
    ['selected macro', 'playback_stopped', '', { selectedId: MACRO, selectedMacro: { id: MACRO, name: 'loaded' } }, 'loaded', 'macro'],
    ['listed macro', 'playback_stopped', '', { selectedId: MACRO }, 'listed macro', 'macro'],
    ['nothing', 'playback_stopped', '', {}, '?', 'macro'],
    ['non-text payload', 'playback_stopped', 42, {}, '?', 'macro'],
    ['payload name', 'script_stopped', 'script from native', {}, 'script from native', 'script'],
    ['selected script', 'script_stopped', '', { selectedScriptId: SCRIPT, selectedScript: { id: SCRIPT, name: 'opened' } }, 'opened', 'script'],
    ['listed script', 'script_stopped', '', { selectedScriptId: SCRIPT }, 'listed script', 'script'],
    ['nothing', 'script_stopped', null, {}, '?', 'script'],
  ])('%s: %s', async (_, event, payload, selection, name, targetType) => {
    const { fake, store } = await renderShell();
    store.setState({
      ...selection, isPlaying: true, isPaused: true, playbackProgress: { step_index: 0, total: 1 },
      isScriptRunning: true, isScriptPaused: true, scriptProgress: { step: 0, total: 1 },
    });
    await emit(fake, event, payload);
    expect(logged(fake)).toEqual([{ name, targetType, status: 'ok' }]);
    const cleared = targetType === 'macro'
      ? { isPlaying: false, isPaused: false, playbackProgress: null, isScriptRunning: true }
      : { isScriptRunning: false, isScriptPaused: false, scriptProgress: null, isPlaying: true };
    expect(store.getState()).toMatchObject(cleared);
  });

  it('a failed log write changes nothing else', async () => {
    const { fake, store } = await renderShell();
    fake.fail('add_log_entry', 'ログ一時ファイル書き込み失敗');
    store.setState({ isPlaying: true });
    await emit(fake, 'playback_stopped', 'm');
    expect(store.getState().isPlaying).toBe(false);
  });

  it('a short run whose stop arrives before the start answer is not left running', async () => {
    const { fake, store } = await renderShell();
    await act(() => store.getState().selectMacro(MACRO));
    fake.hold('start_playback');
    let starting;
    act(() => { starting = store.getState().startPlayback(); });
    await fake.waitForHeld();
    await emit(fake, 'playback_stopped', 'listed macro');
    await act(async () => { fake.releaseAll(); await starting; });
    expect(store.getState().isPlaying).toBe(false);
    expect(logged(fake)).toHaveLength(1);
  });
});

describe('how a run ended: the log entry\'s status and the header\'s done mark', () => {
  const doneMark = () => screen.queryByText(/✓/);
  // Each run is started by the page and ended as the native side ends it.
  const ends = {
    finished: (fake, kind) => act(async () => fake.finishRun(kind)),
    failed: (fake, kind) => act(async () => fake.finishRun(kind, 'error')),
    'stopped with Stop': () => fireEvent.click(screen.getByRole('button', { name: /⏹/ })),
    'stopped by the hot key': (fake) => act(async () => fake.pressHotkey('F5')),
  };
  it.each([
    ['script', 'finished', 'ok', true],
    ['script', 'failed', 'error', false],
    ['script', 'stopped with Stop', 'stopped', true],
    ['script', 'stopped by the hot key', 'stopped', true],
    ['macro', 'finished', 'ok', false],
    ['macro', 'failed', 'error', false],
    ['macro', 'stopped with Stop', 'stopped', false],
  ])('a %s run %s is logged "%s"; done mark: %s', async (kind, how, status, marked) => {
    const { fake, store } = await renderShell();
    if (kind === 'script') {
      await act(() => store.getState().selectScript(SCRIPT));
      await act(() => store.getState().runScript());
    } else {
      await act(() => store.getState().selectMacro(MACRO));
      await act(() => store.getState().startPlayback());
    }
    await ends[how](fake, kind);
    await flush();
    expect(logged(fake)).toEqual([{ name: `listed ${kind}`, targetType: kind, status }]);
    expect(store.getState()[kind === 'script' ? 'isScriptRunning' : 'isPlaying']).toBe(false);
    expect(doneMark() !== null).toBe(marked);
  });

  it('a Stop that came as the run failed shows the mark only until the failure is told', async () => {
    const { fake, store } = await renderShell();
    await act(() => store.getState().selectScript(SCRIPT));
    await act(() => store.getState().runScript());
    // The stop reaches a run that is already failing: the run ends by its error.
    fake.override('stop_script', () => null);
    fireEvent.click(screen.getByRole('button', { name: /⏹/ }));
    await flush();
    expect(doneMark()).not.toBeNull();
    await act(async () => fake.finishRun('script', 'error'));
    await flush();
    expect(doneMark()).toBeNull();
    expect(logged(fake)).toEqual([{ name: 'listed script', targetType: 'script', status: 'error' }]);
  });

  it('each told end goes with the next stop event of its kind, once', async () => {
    const { fake } = await renderShell();
    await emit(fake, 'run_ended', { target_type: 'macro', status: 'stopped' });
    await emit(fake, 'run_ended', { target_type: 'script', status: 'error' });
    await emit(fake, 'script_stopped', 's1');
    await emit(fake, 'playback_stopped', 'm1');
    // Nothing told for these two: the end of a run the page cannot say more of.
    await emit(fake, 'script_stopped', 's2');
    await emit(fake, 'playback_stopped', 'm2');
    expect(logged(fake).map(({ name, status }) => [name, status])).toEqual([
      ['s1', 'error'], ['m1', 'stopped'], ['s2', 'ok'], ['m2', 'ok'],
    ]);
  });
});

describe('hot-key toggle events', () => {
  it('act while the page has the focus too: the native listener reports real presses only', async () => {
    const { fake, store } = await renderShell();
    hasFocus.mockReturnValue(true);
    await act(() => store.getState().selectMacro(MACRO));
    const before = fake.calls.length;
    await emit(fake, 'playback_toggle_requested', null);
    expect(store.getState().isPlaying).toBe(true);
    await emit(fake, 'pause_toggle_requested', null);
    await emit(fake, 'playback_toggle_requested', null);
    expect(fake.calls.slice(before).map((c) => c.name)).toEqual(['start_playback', 'pause_playback', 'stop_playback', 'add_log_entry']);
  });

  it('the record toggle inside the page starts, then stops and asks the sidebar for a name', async () => {
    const { fake, store } = await renderShell();
    hasFocus.mockReturnValue(true);
    await emit(fake, 'recording_toggle_requested', null);
    expect(store.getState().isRecording).toBe(true);
    await emit(fake, 'recording_toggle_requested', null);
    expect(fake.calls.slice(4).map((c) => c.name)).toEqual(['start_recording', 'stop_recording_pending']);
    expect(store.getState().isRecording).toBe(false);
    // The sidebar took the request: its name prompt is open and the flag reset.
    expect(document.querySelector('[data-testid="macro-name-prompt"]')).not.toBeNull();
    expect(store.getState().pendingRecordingSave).toBe(false);
  });

  it('record toggle from outside starts, then stops and saves under an automatic name', async () => {
    const { fake, store } = await renderShell();
    window.localStorage.setItem('dovrenik_lang', 'en');
    await emit(fake, 'recording_toggle_requested', null);
    expect(store.getState().isRecording).toBe(true);
    await emit(fake, 'recording_toggle_requested', null);
    await flush();
    const names = fake.calls.slice(4).map((c) => c.name);
    expect(names).toEqual(['start_recording', 'stop_recording_pending', 'stop_recording', 'list_macros', 'load_macro']);
    expect(fake.callsOf('stop_recording')[0].args.name).toMatch(/^Macro_\d{8},\d{5,6}[AP]M$/);
    expect(store.getState()).toMatchObject({ isRecording: false, selectionType: 'macro' });
  });

  it.each([
    ['playing, running', { isPlaying: true }, 'pause_playback', { isPaused: true }],
    ['playing, paused', { isPlaying: true, isPaused: true }, 'resume_playback', { isPaused: false }],
    ['script running', { isScriptRunning: true }, 'pause_script', { isScriptPaused: true }],
    ['script paused', { isScriptRunning: true, isScriptPaused: true }, 'resume_script', { isScriptPaused: false }],
  ])('pause toggle while %s', async (_, state, command, after) => {
    const { fake, store } = await renderShell();
    store.setState(state);
    await emit(fake, 'pause_toggle_requested', null);
    expect(fake.calls.slice(4).map((c) => c.name)).toEqual([command]);
    expect(store.getState()).toMatchObject(after);
  });

  it('play toggle stops a playback, else runs the selected script at speed 1 once', async () => {
    const { fake, store } = await renderShell();
    store.setState({ isPlaying: true });
    await emit(fake, 'playback_toggle_requested', null);
    await act(() => store.getState().selectScript(SCRIPT));
    await emit(fake, 'playback_toggle_requested', null);
    expect(fake.calls.slice(4).map((c) => [c.name, c.args])).toEqual([
      ['stop_playback', {}], ['load_script', { id: SCRIPT }], ['run_script', { id: SCRIPT, speed: 1, loopCount: 1 }],
    ]);
    expect(store.getState().isScriptRunning).toBe(true);
  });
});

describe('schedule triggers', () => {
  const trigger = (target_type, target_id) => ({ schedule_id: 'sch', target_type, target_id, speed: 2, loop_count: 3 });

  it.each([
    ['a recording', { isRecording: true }],
    ['a playback', { isPlaying: true }],
    ['a script run', { isScriptRunning: true }],
  ])('are dropped during %s, without reloading the schedules', async (_, busy) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { fake, store } = await renderShell();
    store.setState(busy);
    await emit(fake, 'schedule_triggered', trigger('macro', MACRO));
    expect(fake.calls.slice(4)).toEqual([]);
    expect(warn).toHaveBeenCalledWith('schedule_triggered: already running, skipping');
  });

  it.each([
    ['macro', MACRO, 'start_playback', { isPlaying: true, playbackProgress: null }],
    ['script', SCRIPT, 'run_script', { isScriptRunning: true }],
  ])('start a %s when idle, keep the selection and reload the schedules', async (type, id, command, flags) => {
    const { fake, store } = await renderShell();
    store.setState({ playbackProgress: { step_index: 1, total: 2 } });
    await emit(fake, 'schedule_triggered', trigger(type, id));
    expect(fake.calls.slice(4).map((c) => [c.name, c.args])).toEqual([
      [command, { id, speed: 2, loopCount: 3 }], ['list_schedules', {}],
    ]);
    expect(store.getState()).toMatchObject({ ...flags, selectedId: null, selectedScriptId: null });
  });

  it('a refused start is logged and changes nothing', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { fake, store } = await renderShell();
    await emit(fake, 'schedule_triggered', trigger('macro', 'gone'));
    expect(errors).toHaveBeenCalledWith('schedule_triggered 実行エラー:', 'マクロファイルの読み込みに失敗: gone');
    expect(fake.calls.slice(4).map((c) => c.name)).toEqual(['start_playback']);
    expect(store.getState().isPlaying).toBe(false);
  });

  it('a stop that arrives before the start answer leaves the scheduled run stopped', async () => {
    const { fake, store } = await renderShell();
    fake.hold('run_script');
    act(() => fake.emit('schedule_triggered', trigger('script', SCRIPT)));
    await fake.waitForHeld();
    await emit(fake, 'script_stopped', 'listed script');
    await act(async () => fake.releaseAll());
    await flush();
    expect(store.getState().isScriptRunning).toBe(false);
  });
});

describe('console lines and the MCP port banner', () => {
  it('collects printed lines in order, keeps the newest ones and clears on request', async () => {
    const { fake } = await renderShell();
    await emit(fake, 'script_print', 'first');
    await emit(fake, 'script_print', '');
    expect(slotProps.get('main-panel').scriptPrintLog).toEqual(['first', '']);
    await act(async () => {
      for (let i = 0; i < PRINT_LOG_LIMIT + 10; i += 1) fake.emit('script_print', `line ${i}`);
    });
    const lines = slotProps.get('main-panel').scriptPrintLog;
    expect(lines).toHaveLength(PRINT_LOG_LIMIT);
    expect(lines[0]).toBe('line 10');
    expect(lines.at(-1)).toBe(`line ${PRINT_LOG_LIMIT + 9}`);
    act(() => slotProps.get('main-panel').onClearPrintLog());
    expect(slotProps.get('main-panel').scriptPrintLog).toEqual([]);
  });

  it('shows the port error as it came; a later one replaces it; ✕ removes the row', async () => {
    const { fake } = await renderShell();
    expect(screen.queryByRole('alert')).toBeNull();
    await emit(fake, 'mcp_port_error', 'MCPサーバーのポート39000が使用中です。');
    expect(screen.getByRole('alert')).toHaveTextContent('⚠️ MCPサーバーのポート39000が使用中です。');
    await emit(fake, 'mcp_port_error', '<b>second</b>');
    expect(screen.getByRole('alert')).toHaveTextContent('⚠️ <b>second</b>');
    fireEvent.click(within(screen.getByRole('alert')).getByRole('button', { name: '✕' }));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('shows no port error sent before the page listened: it reached no listener', async () => {
    const { createFakeNative } = await import('../../../src/testing/fakeNative.js');
    const { SEED } = await import('./shellHarness.jsx');
    const fake = createFakeNative({ seed: SEED });
    fake.emit('mcp_port_error', 'early');
    await renderShell({ fake });
    await flush();
    // A later event is handled after anything the page was handed before it.
    await emit(fake, 'mcp_port_error', 'later');
    expect(screen.getAllByRole('alert').map((row) => row.textContent)).toEqual(['⚠️ later✕']);
  });
});

describe('the notice of a session without an X display', () => {
  it('says at start, in the page language, what needs an X display; ✕ removes it', async () => {
    const { useLangStore } = await import('../../../src/i18n/useLangStore.js');
    act(() => useLangStore.getState().setLang('ja'));
    const { SEED } = await import('./shellHarness.jsx');
    await renderShell({ seed: { ...SEED, xDisplay: false } });
    const notice = screen.getByRole('alert');
    expect(notice).toHaveTextContent(/^⚠️ 記録・再生・ホットキー・入力.*X ディスプレイ.*画面キャプチャは使えます。✕$/);
    act(() => useLangStore.getState().setLang('en'));
    expect(screen.getByRole('alert')).toHaveTextContent(
      /^⚠️ Recording, playback, hot keys and input .*need an X display.*Screen capture works\.✕$/);
    fireEvent.click(within(screen.getByRole('alert')).getByRole('button', { name: '✕' }));
    expect(screen.queryByRole('alert')).toBeNull();
    act(() => useLangStore.getState().setLang('ja'));
  });

  it('is not shown where there is an X display', async () => {
    await renderShell();
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
