import { create } from 'zustand';
import { useAppStore } from './useAppStore.js';

// Unsaved script texts, one per script id, for the life of the page: the main panel goes
// away while the execution history is shown, and a named recording selects its macro
// without asking, yet neither may lose what the user typed.
export const useScriptDraftStore = create((set) => ({
  drafts: {},
  // A recording ran since the selection last changed and no edit came after it.
  recordingSinceLastChange: false,
  keepDraft: (id, text, unsaved) =>
    set((state) => ({
      drafts: { ...state.drafts, [id]: { text, unsaved } },
      recordingSinceLastChange: false,
    })),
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
// being the selection, unless a recording ran since the last change of selection and no
// edit came after it (an edit means the recording was cancelled and the user went on).
export function watchSelectionForDrafts(appStore = useAppStore, draftStore = useScriptDraftStore) {
  return appStore.subscribe((state, previous) => {
    if (state.isRecording && !previous.isRecording) {
      draftStore.setState({ recordingSinceLastChange: true });
    }
    if (state.selectedScriptId === previous.selectedScriptId) return;
    const drafts = draftStore.getState();
    if (previous.selectedScriptId != null && !drafts.recordingSinceLastChange) {
      drafts.dropDraft(previous.selectedScriptId);
    }
    draftStore.setState({ recordingSinceLastChange: false });
  });
}

watchSelectionForDrafts();
