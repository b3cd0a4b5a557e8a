import { create } from 'zustand';
import { useAppStore } from './useAppStore.js';

// Unsaved script texts, one per script id, for the life of the page: the main panel goes
// away while the execution history is shown, and a named recording selects its macro
// without asking, yet neither may lose what the user typed.
export const useScriptDraftStore = create((set) => ({
  drafts: {},
  keepDraft: (id, text, unsaved) =>
    set((state) => ({ drafts: { ...state.drafts, [id]: { text, unsaved } } })),
  dropDraft: (id) =>
    set((state) => {
      if (!(id in state.drafts)) return state;
      const { [id]: _dropped, ...rest } = state.drafts;
      return { drafts: rest };
    }),
}));

// The sidebar only lets the selection leave a script with unsaved edits after the user
// agreed to discard them; the one change that leaves without asking follows a recording
// (its macro is selected once it is named). So a draft is dropped when its script stops
// being the selection, unless a recording ran since the last change of selection.
export function watchSelectionForDrafts(appStore = useAppStore, draftStore = useScriptDraftStore) {
  let recordingSinceLastChange = false;
  return appStore.subscribe((state, previous) => {
    if (state.isRecording && !previous.isRecording) recordingSinceLastChange = true;
    if (state.selectedScriptId === previous.selectedScriptId) return;
    if (previous.selectedScriptId != null && !recordingSinceLastChange) {
      draftStore.getState().dropDraft(previous.selectedScriptId);
    }
    recordingSinceLastChange = false;
  });
}

watchSelectionForDrafts();
