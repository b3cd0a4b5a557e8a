import { describe, expect, it } from 'vitest';
import * as client from '../../../src/native/commands.js';

// A transport that records what reaches `window.__dovrenik` and answers from a table.
function recordingBridge(answers = {}) {
  const calls = [];
  window.__dovrenik = {
    label: 'main',
    invoke(name, args) {
      calls.push([name, args]);
      return name in answers ? answers[name] : Promise.resolve(null);
    },
    listen: () => Promise.resolve(() => {}),
  };
  return calls;
}

const EVENT = { type: 'wait', delay: 5 };
const INPUT = { name: 'n', target_type: 'macro', target_id: 'm', trigger_type: 'interval',
  interval_secs: 60, speed: 1, loop_count: 1 };

// function, arguments passed, command name, argument object sent
const TABLE = [
  ['listMacros', [], 'list_macros', {}],
  ['loadMacro', ['m1'], 'load_macro', { id: 'm1' }],
  ['startRecording', [], 'start_recording', {}],
  ['stopRecordingPending', [], 'stop_recording_pending', {}],
  ['stopRecording', ['n'], 'stop_recording', { name: 'n' }],
  ['cancelRecording', [], 'cancel_recording', {}],
  ['startPlayback', ['m1'], 'start_playback', { id: 'm1', speed: 1, loopCount: 1 }],
  ['startPlayback', ['m1', 2.5, 0], 'start_playback', { id: 'm1', speed: 2.5, loopCount: 0 }],
  ['stopPlayback', [], 'stop_playback', {}],
  ['pausePlayback', [], 'pause_playback', {}],
  ['resumePlayback', [], 'resume_playback', {}],
  ['deleteMacro', ['m1'], 'delete_macro', { id: 'm1' }],
  ['macroToScript', ['m1'], 'macro_to_script', { id: 'm1' }],
  ['updateMacroEvent', ['m1', 2, EVENT], 'update_macro_event', { id: 'm1', index: 2, event: EVENT }],
  ['insertMacroEvent', ['m1', 0, EVENT], 'insert_macro_event', { id: 'm1', index: 0, event: EVENT }],
  ['deleteMacroEvent', ['m1', 3], 'delete_macro_event', { id: 'm1', index: 3 }],
  ['deleteMacroEventsRange', ['m1', 1, 4], 'delete_macro_events_range', { id: 'm1', start: 1, count: 4 }],
  ['moveMacroEvent', ['m1', 4, 1], 'move_macro_event', { id: 'm1', from: 4, to: 1 }],
  ['renameMacro', ['m1', 'new'], 'rename_macro', { id: 'm1', name: 'new' }],
  ['setMacroDescription', ['m1', 'd'], 'set_macro_description', { id: 'm1', description: 'd' }],
  ['isRecording', [], 'is_recording', {}],
  ['isPlaying', [], 'is_playing', {}],
  ['pauseRecording', [], 'pause_recording', {}],
  ['resumeRecording', [], 'resume_recording', {}],
  ['listScripts', [], 'list_scripts', {}],
  ['loadScript', ['s1'], 'load_script', { id: 's1' }],
  ['saveScript', ['n', 'WAIT 1'], 'save_script', { name: 'n', content: 'WAIT 1' }],
  ['updateScript', ['s1', 'n'], 'update_script', { id: 's1', name: 'n' }],
  ['updateScript', ['s1', undefined, undefined, 'c'], 'update_script', { id: 's1', content: 'c' }],
  ['updateScript', ['s1', 'n', 'd', 'c'], 'update_script', { id: 's1', name: 'n', description: 'd', content: 'c' }],
  ['deleteScript', ['s1'], 'delete_script', { id: 's1' }],
  ['validateScript', ['X'], 'validate_script', { content: 'X' }],
  ['runScript', ['s1'], 'run_script', { id: 's1', speed: 1, loopCount: 1 }],
  ['runScript', ['s1', 0.5, 3], 'run_script', { id: 's1', speed: 0.5, loopCount: 3 }],
  ['stopScript', [], 'stop_script', {}],
  ['pauseScript', [], 'pause_script', {}],
  ['resumeScript', [], 'resume_script', {}],
  ['isScriptRunning', [], 'is_script_running', {}],
  ['getSettings', [], 'get_settings', {}],
  ['setRecordHotkey', ['F8'], 'set_record_hotkey', { key: 'F8' }],
  ['setPlayHotkey', ['F7'], 'set_play_hotkey', { key: 'F7' }],
  ['setPauseHotkey', ['F4'], 'set_pause_hotkey', { key: 'F4' }],
  ['getCursorPos', [], 'get_cursor_pos', {}],
  ['checkPlatformSetup', [], 'check_platform_setup', {}],
  ['openAccessibilitySettings', [], 'open_accessibility_settings', {}],
  ['addLogEntry', ['n', 'macro', 'ok'], 'add_log_entry', { name: 'n', targetType: 'macro', status: 'ok' }],
  ['listLogEntries', [], 'list_log_entries', { limit: 100 }],
  ['listLogEntries', [5], 'list_log_entries', { limit: 5 }],
  ['clearLogEntries', [], 'clear_log_entries', {}],
  ['exportData', [], 'export_data', {}],
  ['exportData', ['Export backup', 'dovrenik backup'], 'export_data', { title: 'Export backup', filterLabel: 'dovrenik backup' }],
  ['importData', ['merge'], 'import_data', { mode: 'merge' }],
  ['importData', ['replace', 'Import backup', 'dovrenik backup'], 'import_data', { mode: 'replace', title: 'Import backup', filterLabel: 'dovrenik backup' }],
  ['listSchedules', [], 'list_schedules', {}],
  ['createSchedule', [INPUT], 'create_schedule', { input: INPUT }],
  ['setScheduleEnabled', ['x', false], 'set_schedule_enabled', { id: 'x', enabled: false }],
  ['deleteSchedule', ['x'], 'delete_schedule', { id: 'x' }],
  ['listImages', [], 'list_images', {}],
  ['deleteImage', ['ok'], 'delete_image', { name: 'ok' }],
  ['captureScreenBase64', [], 'capture_screen_base64', {}],
  ['saveImageRegion', ['QUJD', 1, 2, 3, 4, 'ok'], 'save_image_region',
    { pngBase64: 'QUJD', cropX: 1, cropY: 2, cropW: 3, cropH: 4, name: 'ok' }],
  ['getImageBase64', ['ok'], 'get_image_base64', { name: 'ok' }],
  ['setFindImageThreshold', [0.9], 'set_find_image_threshold', { threshold: 0.9 }],
  ['setMouseMoveInterval', [16], 'set_mouse_move_interval', { ms: 16 }],
  ['openMiniPlayer', [], 'open_mini_player', {}],
  ['closeMiniPlayer', [], 'close_mini_player', {}],
  ['startMiniPlayerDrag', [], 'start_mini_player_drag', {}],
  ['duplicateMacro', ['m1', 'en'], 'duplicate_macro', { id: 'm1', lang: 'en' }],
  ['duplicateScript', ['s1', 'ja'], 'duplicate_script', { id: 's1', lang: 'ja' }],
  ['setMacroFolder', ['m1', null], 'set_macro_folder', { id: 'm1', folder: null }],
  ['setMacroFolder', ['m1', 'Work'], 'set_macro_folder', { id: 'm1', folder: 'Work' }],
  ['setScriptFolder', ['s1', null], 'set_script_folder', { id: 's1', folder: null }],
  ['setRelativeCoordsMode', [true], 'set_relative_coords_mode', { enabled: true }],
  ['getMcpToken', [], 'get_mcp_token', {}],
  ['setMcpPort', [40000], 'set_mcp_port', { port: 40000 }],
  ['suspendHotkeys', [true], 'suspend_hotkeys', { suspended: true, endingKey: null }],
  ['suspendHotkeys', [false, 'F9'], 'suspend_hotkeys', { suspended: false, endingKey: 'F9' }],
];

// The framework's own operations that the update dialog calls.
const onEvent = () => {};
const FRAMEWORK_TABLE = [
  ['checkForUpdate', [], 'plugin:updater|check', {}],
  ['downloadAndInstallUpdate', ['u1', onEvent], 'plugin:updater|download_and_install', { id: 'u1', onEvent }],
  ['restartApp', [], 'plugin:process|restart', {}],
];

describe('command client', () => {
  it('defines one function per command the page uses, is_recording_paused aside', () => {
    const framework = FRAMEWORK_TABLE.map(([fn]) => fn);
    const functions = Object.keys(client).filter(
      (name) => !['listenEvent', 'currentWindowLabel', ...framework].includes(name),
    );
    expect(functions).toHaveLength(68);
    expect(new Set(TABLE.map(([fn]) => fn))).toEqual(new Set(functions));
    expect(framework.every((fn) => typeof client[fn] === 'function')).toBe(true);
  });

  it.each([...TABLE, ...FRAMEWORK_TABLE])('%s(%j) sends %s with %j', async (fn, args, name, sent) => {
    const calls = recordingBridge();
    await client[fn](...args);
    expect(calls).toEqual([[name, sent]]);
    expect(Object.keys(calls[0][1])).toEqual(Object.keys(sent));
  });

  it('hands back the answer and the native error text unchanged', async () => {
    recordingBridge({
      get_settings: Promise.resolve({ record_hotkey: 'F9' }),
      set_record_hotkey: Promise.reject('不明なキー: NOPE'),
      stop_playback: Promise.resolve(null),
    });
    await expect(client.getSettings()).resolves.toEqual({ record_hotkey: 'F9' });
    await expect(client.stopPlayback()).resolves.toBeNull();
    await expect(client.setRecordHotkey('NOPE')).rejects.toBe('不明なキー: NOPE');
  });

  it('rejects rather than throws when the bridge is missing', async () => {
    await expect(client.listMacros()).rejects.toBe('native bridge unavailable');
  });

  it('listens through the bridge and reads the window label', async () => {
    const registered = [];
    const remove = () => {};
    window.__dovrenik = {
      label: 'mini_player',
      invoke: () => Promise.resolve(null),
      listen: (name, handler) => {
        registered.push(name);
        handler({ event: name, payload: 7 });
        return Promise.resolve(remove);
      },
    };
    const seen = [];
    await expect(client.listenEvent('playback_progress', (record) => seen.push(record))).resolves.toBe(remove);
    expect(registered).toEqual(['playback_progress']);
    expect(seen).toEqual([{ event: 'playback_progress', payload: 7 }]);
    expect(client.currentWindowLabel()).toBe('mini_player');
  });
});
