// The command client: one function per native command, in the order of the command
// interface. Each builds the argument object (leaving out what is undefined), calls the
// bridge and hands back its promise unchanged: no state, no retries, no error translation.
import { invoke, listen, label } from './transport.js';

function call(name, args = {}) {
  const present = {};
  for (const [key, value] of Object.entries(args)) {
    if (value !== undefined) present[key] = value;
  }
  return invoke(name, present);
}

export const listMacros = () => call('list_macros');
export const loadMacro = (id) => call('load_macro', { id });
export const startRecording = () => call('start_recording');
export const stopRecordingPending = () => call('stop_recording_pending');
export const stopRecording = (name) => call('stop_recording', { name });
export const cancelRecording = () => call('cancel_recording');
export const startPlayback = (id, speed = 1, loopCount = 1) =>
  call('start_playback', { id, speed, loopCount });
export const stopPlayback = () => call('stop_playback');
export const pausePlayback = () => call('pause_playback');
export const resumePlayback = () => call('resume_playback');
export const deleteMacro = (id) => call('delete_macro', { id });
export const macroToScript = (id) => call('macro_to_script', { id });
export const updateMacroEvent = (id, index, event) =>
  call('update_macro_event', { id, index, event });
export const insertMacroEvent = (id, index, event) =>
  call('insert_macro_event', { id, index, event });
export const deleteMacroEvent = (id, index) => call('delete_macro_event', { id, index });
export const deleteMacroEventsRange = (id, start, count) =>
  call('delete_macro_events_range', { id, start, count });
export const moveMacroEvent = (id, from, to) => call('move_macro_event', { id, from, to });
export const renameMacro = (id, name) => call('rename_macro', { id, name });
export const setMacroDescription = (id, description) =>
  call('set_macro_description', { id, description });
export const isRecording = () => call('is_recording');
export const isPlaying = () => call('is_playing');
export const pauseRecording = () => call('pause_recording');
export const resumeRecording = () => call('resume_recording');
export const listScripts = () => call('list_scripts');
export const loadScript = (id) => call('load_script', { id });
export const saveScript = (name, content) => call('save_script', { name, content });
export const updateScript = (id, name, description, content) =>
  call('update_script', { id, name, description, content });
export const deleteScript = (id) => call('delete_script', { id });
export const validateScript = (content) => call('validate_script', { content });
export const runScript = (id, speed = 1, loopCount = 1) =>
  call('run_script', { id, speed, loopCount });
export const stopScript = () => call('stop_script');
export const pauseScript = () => call('pause_script');
export const resumeScript = () => call('resume_script');
export const isScriptRunning = () => call('is_script_running');
export const getSettings = () => call('get_settings');
export const setRecordHotkey = (key) => call('set_record_hotkey', { key });
export const setPlayHotkey = (key) => call('set_play_hotkey', { key });
export const setPauseHotkey = (key) => call('set_pause_hotkey', { key });
export const getCursorPos = () => call('get_cursor_pos');
export const checkPlatformSetup = () => call('check_platform_setup');
export const openAccessibilitySettings = () => call('open_accessibility_settings');
export const addLogEntry = (name, targetType, status) =>
  call('add_log_entry', { name, targetType, status });
export const listLogEntries = (limit = 100) => call('list_log_entries', { limit });
export const clearLogEntries = () => call('clear_log_entries');
// The dialog's title and filter name come in the page's language; without them the native
// side uses its Japanese ones.
export const exportData = (title, filterLabel) => call('export_data', { title, filterLabel });
export const importData = (mode, title, filterLabel) => call('import_data', { mode, title, filterLabel });
export const listSchedules = () => call('list_schedules');
export const createSchedule = (input) => call('create_schedule', { input });
export const setScheduleEnabled = (id, enabled) => call('set_schedule_enabled', { id, enabled });
export const deleteSchedule = (id) => call('delete_schedule', { id });
export const listImages = () => call('list_images');
export const deleteImage = (name) => call('delete_image', { name });
export const captureScreenBase64 = () => call('capture_screen_base64');
export const saveImageRegion = (pngBase64, cropX, cropY, cropW, cropH, name) =>
  call('save_image_region', { pngBase64, cropX, cropY, cropW, cropH, name });
export const getImageBase64 = (name) => call('get_image_base64', { name });
export const setFindImageThreshold = (threshold) =>
  call('set_find_image_threshold', { threshold });
export const setMouseMoveInterval = (ms) => call('set_mouse_move_interval', { ms });
export const openMiniPlayer = () => call('open_mini_player');
export const closeMiniPlayer = () => call('close_mini_player');
export const startMiniPlayerDrag = () => call('start_mini_player_drag');
export const duplicateMacro = (id, lang) => call('duplicate_macro', { id, lang });
export const duplicateScript = (id, lang) => call('duplicate_script', { id, lang });
export const setMacroFolder = (id, folder) => call('set_macro_folder', { id, folder });
export const setScriptFolder = (id, folder) => call('set_script_folder', { id, folder });
export const setRelativeCoordsMode = (enabled) => call('set_relative_coords_mode', { enabled });
export const getMcpToken = () => call('get_mcp_token');
export const setMcpPort = (port) => call('set_mcp_port', { port });

// The framework's updater and process operations. `onEvent` receives the progress
// messages of the download in order ({ event: 'Started' | 'Progress' | 'Finished', data }).
export const checkForUpdate = () => call('plugin:updater|check');
export const downloadAndInstallUpdate = (id, onEvent) =>
  call('plugin:updater|download_and_install', { id, onEvent });
export const restartApp = () => call('plugin:process|restart');

// Registers `handler` for one native event sent to any window; the handler gets one record
// per event, { event, payload }, the payload already decoded. Resolves, once the
// registration is confirmed, with the function that removes it.
export function listenEvent(name, handler) {
  return listen(name, handler);
}

// The label of the window this copy of the page runs in ("main" or "mini_player").
export function currentWindowLabel() {
  return label();
}
