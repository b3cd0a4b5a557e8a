import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createFakeNative } from '../../../src/testing/fakeNative.js';
import { DEFAULT_SETTINGS, resetAppStore, useAppStore } from '../../../src/store/useAppStore.js';

const M1 = '00000000-0000-4000-8000-0000000000a1';
const M2 = '00000000-0000-4000-8000-0000000000a2';
const S1 = '00000000-0000-4000-8000-0000000000b1';
const seed = {
  macros: [
    { id: M1, name: 'first', events: [{ type: 'wait', delay: 1 }, { type: 'wait', delay: 2 }] },
    { id: M2, name: 'second', events: [] },
  ],
  scripts: [{ id: S1, name: 'script one', content: 'WAIT 1' }],
};

let fake;
const store = () => useAppStore.getState();
beforeEach(() => {
  resetAppStore();
  fake = createFakeNative({ seed });
  fake.install(window);
});

describe('initial state', () => {
  it('holds the 20 fields with their initial values and the native default settings', () => {
    const fields = Object.entries(store()).filter(([, value]) => typeof value !== 'function');
    expect(fields).toHaveLength(20);
    expect(store().settings).toEqual(DEFAULT_SETTINGS);
    expect(store().settings).toEqual(fake.model.bodies.get_settings());
  });
});

describe('selection', () => {
  it('selecting a script clears the macro selection; a failed load keeps the previous one', async () => {
    await store().selectMacro(M1);
    await store().selectScript(S1);
    expect(store()).toMatchObject({ selectedId: null, selectedMacro: null, selectedScriptId: S1, selectionType: 'script' });
    fake.failNext('load_script', 'スクリプトファイルの読み込みに失敗: x');
    await expect(store().selectScript('x')).rejects.toBe('スクリプトファイルの読み込みに失敗: x');
    expect(store().selectedScriptId).toBe(S1);
    expect(store().selectedScript.name).toBe('script one');
  });

  it('deleting an unselected macro keeps the selection and lists again; the selected one clears it', async () => {
    await store().selectMacro(M1);
    await store().deleteMacro(M2);
    expect(store().selectedId).toBe(M1);
    expect(store().macros.map((m) => m.id)).toEqual([M1]);
    await store().deleteMacro(M1);
    expect(store()).toMatchObject({ selectedId: null, selectedMacro: null, selectionType: null, macros: [] });
  });

  it('renaming the selected macro lists and loads it again', async () => {
    await store().selectMacro(M1);
    await store().renameMacro(M1, 'renamed');
    expect(store().selectedMacro.name).toBe('renamed');
    expect(store().macros[0]).toMatchObject({ id: M1, name: 'renamed' });
    expect(fake.calls.map((c) => c.name)).toEqual(['load_macro', 'rename_macro', 'list_macros', 'load_macro']);
  });
});

describe('overlapping actions', () => {
  it('of two quick selections the one answered last stays selected', async () => {
    fake.hold('load_macro', 2);
    const first = store().selectMacro(M1);
    const second = store().selectMacro(M2);
    await fake.waitForHeld(2);
    fake.releaseHeld([1, 0]);
    await Promise.all([first, second]);
    expect(store().selectedId).toBe(M1);
    expect(store().selectedMacro.name).toBe('first');
  });
});

describe('step edits', () => {
  it('an insertion keeps the listed count until the next listing; a deletion lists again', async () => {
    await store().loadList();
    await store().selectMacro(M1);
    await store().insertMacroEvent(M1, 2, { type: 'wait', delay: 3 });
    expect(store().selectedMacro.events).toHaveLength(3);
    expect(store().macros.find((m) => m.id === M1).event_count).toBe(2);
    await store().deleteMacroEvent(M1, 0);
    expect(store().macros.find((m) => m.id === M1).event_count).toBe(2);
    expect(store().selectedMacro.events.map((e) => e.delay)).toEqual([2, 3]);
  });

  it('rejects with the native text and leaves the macro as it was', async () => {
    await store().selectMacro(M1);
    const before = store().selectedMacro;
    await expect(store().deleteMacroEvent(M1, 9)).rejects.toBe('インデックスが範囲外: 9 (件数 2)');
    expect(store().selectedMacro).toBe(before);
  });
});

describe('recording', () => {
  it('start keeps the selected id but drops the macro; stop with a name lists and selects the new macro', async () => {
    await store().selectMacro(M1);
    await store().startRecording();
    expect(store()).toMatchObject({ isRecording: true, selectedId: M1, selectedMacro: null, selectionType: 'macro' });
    await store().stopRecording('taken');
    expect(store().isRecording).toBe(false);
    expect(store().selectedMacro.name).toBe('taken');
    expect(store().selectedId).toBe(store().selectedMacro.id);
    expect(store().macros[0].name).toBe('taken');
    expect(store().selectionType).toBe('macro');
  });

  it('a failed listing after the stop leaves the recording flag cleared', async () => {
    await store().startRecording();
    fake.failNext('list_macros', 'インデックスファイルの解析に失敗しました');
    await expect(store().stopRecording('x')).rejects.toBe('インデックスファイルの解析に失敗しました');
    expect(store().isRecording).toBe(false);
    expect(store().selectedMacro).toBeNull();
  });
});

describe('runs', () => {
  it('start without a selection does nothing; with one it sends the selection and sets the flag', async () => {
    await store().startPlayback(2, 3);
    await store().runScript();
    expect(fake.calls).toEqual([]);
    await store().selectMacro(M1);
    await store().startPlayback(2, 3);
    expect(fake.callsOf('start_playback')[0].args).toEqual({ id: M1, speed: 2, loopCount: 3 });
    expect(store()).toMatchObject({ isPlaying: true, playbackProgress: null });
  });

  it.each([
    ['stopPlayback', 'stop_playback', { isPlaying: true, isPaused: true, playbackProgress: { step_index: 1, total: 2 } },
      { isPlaying: false, isPaused: false, playbackProgress: null }, 'stopPlayback error:'],
    ['stopScript', 'stop_script', { isScriptRunning: true, isScriptPaused: true, scriptProgress: { step: 1, total: 2 } },
      { isScriptRunning: false, isScriptPaused: false, scriptProgress: { step: 1, total: 2 } }, 'stopScript error:'],
  ])('%s never fails: a refused stop is logged and the flags clear', async (action, command, before, after, prefix) => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    useAppStore.setState(before);
    fake.failNext(command, '停止できません');
    await expect(store()[action]()).resolves.toBeUndefined();
    expect(store()).toMatchObject(after);
    expect(errors).toHaveBeenCalledWith(prefix, '停止できません');
  });

  it('a stop event that arrives before the start answer leaves the run stopped', async () => {
    await store().selectMacro(M1);
    fake.hold('start_playback');
    const starting = store().startPlayback();
    await fake.waitForHeld();
    store().noteRunStopped('macro');
    fake.releaseAll();
    await starting;
    expect(store().isPlaying).toBe(false);
    // A stop of the other kind does not count against it.
    fake.hold('start_playback');
    const again = store().startPlayback();
    await fake.waitForHeld();
    store().noteRunStopped('script');
    fake.releaseAll();
    await again;
    expect(store().isPlaying).toBe(true);
  });
});

describe('language and settings', () => {
  it.each([[null, 'ja'], ['', 'ja'], ['en', 'en']])('duplicates send lang for dovrenik_lang %j', async (stored, lang) => {
    if (stored !== null) window.localStorage.setItem('dovrenik_lang', stored);
    await store().duplicateScript(S1);
    await store().duplicateMacro(M1);
    expect(fake.callsOf('duplicate_script')[0].args).toEqual({ id: S1, lang });
    expect(fake.callsOf('duplicate_macro')[0].args).toEqual({ id: M1, lang });
    expect(store().scripts.map((s) => s.name)).toContain(lang === 'ja' ? 'script one (コピー)' : 'script one (Copy)');
  });

  it('a hot-key change reads the settings again; a refused one rejects with the native text', async () => {
    await store().setRecordHotkey('F8');
    expect(store().settings.record_hotkey).toBe('F8');
    await expect(store().setPlayHotkey('NOPE')).rejects.toBe('不明なキー: NOPE');
    expect(store().settings.play_hotkey).toBe('F5');
  });

  it('schedule actions list the schedules again', async () => {
    await store().createSchedule({ name: 'every minute', target_type: 'macro', target_id: M1,
      trigger_type: 'interval', interval_secs: 60, speed: 1, loop_count: 1 });
    const [created] = store().schedules;
    await store().setScheduleEnabled(created.id, false);
    expect(store().schedules[0].enabled).toBe(false);
    await store().deleteSchedule(created.id);
    expect(store().schedules).toEqual([]);
  });
});

describe('lists changed by another writer', () => {
  // Another writer (an agent, another process) stores a record anew.
  const touchElsewhere = (map, id, fields) => Object.assign(map.get(id), { ...fields, updated_at: '2099-01-01T00:00:00Z' });

  it("show with the page's own next listing; the open item stays as it was loaded", async () => {
    await store().loadList();
    await store().loadScriptList();
    await store().selectMacro(M1);
    const before = fake.calls.length;
    await fake.model.bodies.save_script({ name: 'from the agent', content: 'WAIT 1' });
    touchElsewhere(fake.state.macros, M1, { events: [{ type: 'wait', delay: 9 }] });
    fake.state.macros.delete(M2);
    expect(store().scripts.map((entry) => entry.name)).toEqual(['script one']);
    expect(store().macros.map((entry) => entry.name)).toEqual(['second', 'first']);
    // The page's own change of a list lists it again; the open macro is what was loaded.
    await store().setScriptFolder(S1, 'Tools');
    await store().setMacroFolder(M1, 'Work');
    expect(store().scripts.map((entry) => entry.name).sort()).toEqual(['from the agent', 'script one']);
    expect(store().macros.map((entry) => entry.name)).toEqual(['first']);
    expect(store().selectedMacro.events).toHaveLength(2);
    expect(fake.calls.slice(before).map((call) => call.name)).toEqual(['set_script_folder', 'list_scripts', 'set_macro_folder', 'list_macros']);
  });
});
