import { useSyncExternalStore } from 'react';
import { invoke } from './bridge.js';

// The main window's run state. Kept outside React so that event handlers read the
// values as they are when the event arrives, not as they were at the last render.
const initialState = {
  macros: [],
  macrosLoaded: false,
  selectedId: null,
  isRecording: false,
  isRecordingPaused: false,
  isPlaying: false,
  isPaused: false,
  playbackProgress: null,
  isScriptRunning: false,
  isScriptPaused: false,
  scriptProgress: null,
};

let state = initialState;
const subscribers = new Set();

export function getRunState() {
  return state;
}

export function setRunState(changes) {
  state = { ...state, ...changes };
  subscribers.forEach((notify) => notify());
}

function subscribe(notify) {
  subscribers.add(notify);
  return () => subscribers.delete(notify);
}

export function useRunState() {
  return useSyncExternalStore(subscribe, getRunState);
}

// Actions: each changes the state only after its command has answered.
export const runActions = {
  async loadList() {
    const macros = await invoke('list_macros');
    setRunState({ macros, macrosLoaded: true });
  },
  selectMacro(id) {
    setRunState({ selectedId: id });
  },
  async startRecording() {
    await invoke('start_recording');
    setRunState({ isRecording: true, isRecordingPaused: false });
  },
  async stopRecordingPending() {
    await invoke('stop_recording_pending');
    setRunState({ isRecording: false, isRecordingPaused: false });
  },
  async stopRecording(name) {
    const macro = await invoke('stop_recording', { name });
    setRunState({ isRecording: false });
    await runActions.loadList();
    if (macro && macro.id) setRunState({ selectedId: macro.id });
  },
  async startPlayback(speed = 1, loopCount = 1) {
    const id = state.selectedId;
    if (id === null) return;
    await invoke('start_playback', { id, speed, loopCount });
    setRunState({ isPlaying: true, playbackProgress: null });
  },
  // The stops always clear their flags so that the controls return to idle.
  async stopPlayback() {
    try {
      await invoke('stop_playback');
    } catch (error) {
      console.error('stopPlayback error:', error);
    }
    setRunState({ isPlaying: false, isPaused: false, playbackProgress: null });
  },
  async pausePlayback() {
    await invoke('pause_playback');
    setRunState({ isPaused: true });
  },
  async resumePlayback() {
    await invoke('resume_playback');
    setRunState({ isPaused: false });
  },
  async stopScript() {
    try {
      await invoke('stop_script');
    } catch (error) {
      console.error('stopScript error:', error);
    }
    setRunState({ isScriptRunning: false, isScriptPaused: false });
  },
  async pauseScript() {
    await invoke('pause_script');
    setRunState({ isScriptPaused: true });
  },
  async resumeScript() {
    await invoke('resume_script');
    setRunState({ isScriptPaused: false });
  },
};
