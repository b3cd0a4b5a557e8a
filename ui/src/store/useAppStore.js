// The page's one shared store: libraries, selection, run flags and progress, settings,
// schedules and the two hand-over flags. Every action changes the native side first and
// the store only after the command has answered.
import { create } from 'zustand';
import * as commands from '../native/commands.js';
import { storedLanguage } from './pageLanguage.js';
import { latestPerFrame } from './latestPerFrame.js';
import { afterNextPaint } from './afterNextPaint.js';

// Some 100 KB of answer: a macro this long, or a script this long, takes a few
// milliseconds to decode. What such an answer brings is drawn after the next frame, so
// that no frame waits for both.
export const LONG_MACRO_STEPS = 2000;
const LONG_SCRIPT_CHARS = 65536;
const nextFrameDrawn = () => new Promise((resolve) => afterNextPaint(resolve));

/**
 * @typedef {import('../native/generated/types.js').AppSettings} Settings
 * @typedef {import('../native/generated/types.js').MacroData} Macro
 * @typedef {import('../native/generated/types.js').MacroMeta} MacroMeta
 * @typedef {import('../native/generated/types.js').ScriptData} Script
 * @typedef {import('../native/generated/types.js').ScriptMeta} ScriptMeta
 * @typedef {import('../native/generated/types.js').Schedule} Schedule
 * @typedef {import('../native/generated/types.js').PlaybackProgress} PlaybackProgress
 * @typedef {import('../native/generated/types.js').ScriptProgress} ScriptProgress
 * @typedef {import('../native/generated/types.js').RunOutcome} RunOutcome
 */

/** @type {Readonly<Settings>} */
export const DEFAULT_SETTINGS = Object.freeze({
  record_hotkey: 'F9',
  play_hotkey: 'F5',
  pause_hotkey: 'F6',
  find_image_threshold: 0.85,
  mouse_move_interval_ms: 0,
  use_relative_coords: false,
  mcp_port: 39000,
});

/**
 * The store's values; the actions come beside them.
 * @typedef {object} AppData
 * @property {MacroMeta[]} macros
 * @property {string | null} selectedId
 * @property {Macro | null} selectedMacro
 * @property {boolean} isRecording
 * @property {boolean} isRecordingPaused
 * @property {boolean} isPlaying
 * @property {boolean} isPaused
 * @property {PlaybackProgress | null} playbackProgress
 * @property {boolean} pendingRecordingSave
 * @property {Settings} settings
 * @property {ScriptMeta[]} scripts
 * @property {string | null} selectedScriptId
 * @property {Script | null} selectedScript
 * @property {boolean} isScriptRunning
 * @property {boolean} isScriptPaused
 * @property {ScriptProgress | null} scriptProgress
 * @property {{ status: RunOutcome } | null} scriptEnd
 * @property {'macro' | 'script' | null} selectionType
 * @property {boolean} scriptContentDirty
 * @property {Schedule[]} schedules
 */

/** @type {Readonly<AppData>} */
export const INITIAL_STATE = Object.freeze({
  macros: [],
  selectedId: null,
  selectedMacro: null,
  isRecording: false,
  isRecordingPaused: false,
  isPlaying: false,
  isPaused: false,
  playbackProgress: null,
  pendingRecordingSave: false,
  settings: DEFAULT_SETTINGS,
  scripts: [],
  selectedScriptId: null,
  selectedScript: null,
  isScriptRunning: false,
  isScriptPaused: false,
  scriptProgress: null,
  // How the last script run that this page saw end ended: a new object at each end.
  scriptEnd: null,
  selectionType: null,
  scriptContentDirty: false,
  schedules: [],
});

function createAppStore(set, get) {
  // A short run's stop event can arrive before its start command has answered. Counting
  // the stop events per kind of run lets a start set its running flag only when no stop
  // of that kind came in meanwhile; otherwise the flag would stay set for ever.
  const stopEvents = { macro: 0, script: 0 };
  // How the run of each kind whose stop event comes next ended, as the native side told
  // it just before that event; null until it has.
  const toldEnds = { macro: null, script: null };

  const setter = (field) => (value) => set({ [field]: value });

  // A fast run reports far more steps than frames: the progress is drawn once a frame, and
  // a progress set directly (null at a start or an end) drops one still waiting.
  const progressFrames = {
    playbackProgress: latestPerFrame((value) => set({ playbackProgress: value })),
    scriptProgress: latestPerFrame((value) => set({ scriptProgress: value })),
  };
  const setRunFields = (fields) => {
    for (const [field, frames] of Object.entries(progressFrames)) if (field in fields) frames.cancel();
    set(fields);
  };

  const reloadSettings = async () => set({ settings: await commands.getSettings() });
  const reloadSchedules = async () => set({ schedules: await commands.listSchedules() });

  return {
    ...INITIAL_STATE,

    // Macro library and selection
    loadList: async () => set({ macros: await commands.listMacros() }),
    selectMacro: async (id) => {
      const macro = await commands.loadMacro(id);
      if ((macro.events?.length ?? 0) >= LONG_MACRO_STEPS) await nextFrameDrawn();
      set({
        selectedId: id,
        selectedMacro: macro,
        selectionType: 'macro',
        selectedScriptId: null,
        selectedScript: null,
      });
    },
    deleteMacro: async (id) => {
      await commands.deleteMacro(id);
      if (get().selectedId === id) set({ selectedId: null, selectedMacro: null, selectionType: null });
      await get().loadList();
    },
    renameMacro: async (id, name) => {
      await commands.renameMacro(id, name);
      await get().loadList();
      if (get().selectedId === id) await get().selectMacro(id);
    },
    duplicateMacro: async (id) => {
      await commands.duplicateMacro(id, storedLanguage());
      await get().loadList();
    },
    setMacroFolder: async (id, folder) => {
      await commands.setMacroFolder(id, folder);
      await get().loadList();
    },

    // Step edits of the selected macro
    updateMacroEvent: async (id, index, event) =>
      set({ selectedMacro: await commands.updateMacroEvent(id, index, event) }),
    insertMacroEvent: async (id, index, event) =>
      set({ selectedMacro: await commands.insertMacroEvent(id, index, event) }),
    moveMacroEvent: async (id, from, to) =>
      set({ selectedMacro: await commands.moveMacroEvent(id, from, to) }),
    deleteMacroEvent: async (id, index) => {
      set({ selectedMacro: await commands.deleteMacroEvent(id, index) });
      await get().loadList();
    },
    deleteMacroEventRange: async (id, start, count) => {
      set({ selectedMacro: await commands.deleteMacroEventsRange(id, start, count) });
      await get().loadList();
    },

    // Recording
    startRecording: async () => {
      await commands.startRecording();
      set({ isRecording: true, isRecordingPaused: false, selectedMacro: null });
    },
    stopRecordingPending: async () => {
      await commands.stopRecordingPending();
      set({ isRecording: false, isRecordingPaused: false });
    },
    stopRecording: async (name) => {
      const macro = await commands.stopRecording(name);
      set({ isRecording: false });
      await get().loadList();
      await get().selectMacro(macro.id);
    },
    cancelRecording: async () => {
      await commands.cancelRecording();
      set({ isRecording: false, isRecordingPaused: false });
    },
    pauseRecording: async () => {
      await commands.pauseRecording();
      set({ isRecordingPaused: true });
    },
    resumeRecording: async () => {
      await commands.resumeRecording();
      set({ isRecordingPaused: false });
    },

    // Playback of the selected macro
    startPlayback: async (speed = 1, loopCount = 1) => {
      const id = get().selectedId;
      if (id === null) return;
      await get().startRun('macro', () => commands.startPlayback(id, speed, loopCount), {
        isPlaying: true,
        playbackProgress: null,
      });
    },
    stopPlayback: async () => {
      try {
        await commands.stopPlayback();
      } catch (error) {
        console.error('stopPlayback error:', error);
      }
      setRunFields({ isPlaying: false, isPaused: false, playbackProgress: null });
    },
    pausePlayback: async () => {
      await commands.pausePlayback();
      set({ isPaused: true });
    },
    resumePlayback: async () => {
      await commands.resumePlayback();
      set({ isPaused: false });
    },

    // Scripts
    loadScriptList: async () => set({ scripts: await commands.listScripts() }),
    selectScript: async (id) => {
      const script = await commands.loadScript(id);
      if ((script.content?.length ?? 0) >= LONG_SCRIPT_CHARS) await nextFrameDrawn();
      set({
        selectedScriptId: id,
        selectedScript: script,
        selectionType: 'script',
        selectedId: null,
        selectedMacro: null,
      });
    },
    saveScript: async (name, content) => {
      const script = await commands.saveScript(name, content);
      await get().loadScriptList();
      await get().selectScript(script.id);
    },
    updateScript: async (id, name, description, content) => {
      await commands.updateScript(id, name, description, content);
      await get().loadScriptList();
      if (get().selectedScriptId === id) await get().selectScript(id);
    },
    duplicateScript: async (id) => {
      await commands.duplicateScript(id, storedLanguage());
      await get().loadScriptList();
    },
    setScriptFolder: async (id, folder) => {
      await commands.setScriptFolder(id, folder);
      await get().loadScriptList();
    },
    deleteScript: async (id) => {
      await commands.deleteScript(id);
      if (get().selectedScriptId === id) set({ selectedScriptId: null, selectedScript: null, selectionType: null });
      await get().loadScriptList();
    },
    // The stored script runs: text that the editor holds unsaved is neither saved nor run.
    runScript: async (speed = 1, loopCount = 1) => {
      const id = get().selectedScriptId;
      if (id === null) return;
      await get().startRun('script', () => commands.runScript(id, speed, loopCount), {
        isScriptRunning: true,
      });
    },
    stopScript: async () => {
      try {
        await commands.stopScript();
      } catch (error) {
        console.error('stopScript error:', error);
      }
      set({ isScriptPaused: false, isScriptRunning: false });
    },
    pauseScript: async () => {
      await commands.pauseScript();
      set({ isScriptPaused: true });
    },
    resumeScript: async () => {
      await commands.resumeScript();
      set({ isScriptPaused: false });
    },

    // Settings
    loadSettings: reloadSettings,
    setRecordHotkey: async (key) => {
      await commands.setRecordHotkey(key);
      await reloadSettings();
    },
    setPlayHotkey: async (key) => {
      await commands.setPlayHotkey(key);
      await reloadSettings();
    },
    setPauseHotkey: async (key) => {
      await commands.setPauseHotkey(key);
      await reloadSettings();
    },
    setRelativeCoordsMode: async (enabled) => {
      await commands.setRelativeCoordsMode(enabled);
      await reloadSettings();
    },

    // Schedules
    loadSchedules: reloadSchedules,
    createSchedule: async (input) => {
      await commands.createSchedule(input);
      await reloadSchedules();
    },
    setScheduleEnabled: async (id, enabled) => {
      await commands.setScheduleEnabled(id, enabled);
      await reloadSchedules();
    },
    deleteSchedule: async (id) => {
      await commands.deleteSchedule(id);
      await reloadSchedules();
    },

    // Plain setters
    setPendingRecordingSave: setter('pendingRecordingSave'),
    setRecording: setter('isRecording'),
    setRecordingPaused: setter('isRecordingPaused'),
    setPlaying: setter('isPlaying'),
    setProgress: (value) => setRunFields({ playbackProgress: value }),
    showProgress: (value) => progressFrames.playbackProgress.push(value),
    setScriptRunning: setter('isScriptRunning'),
    setScriptProgress: (value) => setRunFields({ scriptProgress: value }),
    showScriptProgress: (value) => progressFrames.scriptProgress.push(value),
    setScriptContentDirty: setter('scriptContentDirty'),

    // Run bookkeeping shared with the page shell's stop events and schedule triggers.
    // `kind` is "macro" or "script".
    noteRunEnd: (kind, status) => {
      toldEnds[kind] = status;
    },
    // Answers how the stopped run ended: what was told for it, else "ok".
    noteRunStopped: (kind) => {
      stopEvents[kind] += 1;
      const status = toldEnds[kind] ?? 'ok';
      toldEnds[kind] = null;
      return status;
    },
    startRun: async (kind, start, runningFields) => {
      const stopsBefore = stopEvents[kind];
      await start();
      if (stopEvents[kind] === stopsBefore) setRunFields(runningFields);
    },
  };
}

export const useAppStore = create(createAppStore);

// For tests: back to the initial values, keeping the actions.
export function resetAppStore() {
  useAppStore.getState().setProgress(null);
  useAppStore.getState().setScriptProgress(null);
  useAppStore.setState({ ...INITIAL_STATE });
}
