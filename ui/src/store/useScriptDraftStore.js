import { create } from 'zustand';
import { validateScript } from '../native/commands.js';
import { useAppStore } from './useAppStore.js';
import { setScriptRunPreparation } from './scriptRunPreparation.js';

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

// The lines of a parse refusal as the native side writes them for a stored text.
const refusalText = (errors) => errors.map((error) => `行 ${error.line}: ${error.message}`).join('\n');

// A run of a script with unsaved text runs that text: it is saved first, as Ctrl+S does.
// A text the parser refuses is neither saved nor run; its errors stay under the editor.
export async function saveDraftBeforeRun(id, appStore = useAppStore, draftStore = useScriptDraftStore) {
  const draft = draftStore.getState().drafts[id];
  if (!draft?.unsaved) return;
  const errors = await validateScript(draft.text);
  if (Array.isArray(errors) && errors.length > 0) throw refusalText(errors);
  await appStore.getState().updateScript(id, undefined, undefined, draft.text);
  const drafts = draftStore.getState();
  if (drafts.drafts[id]?.text === draft.text) drafts.dropDraft(id);
}

setScriptRunPreparation((id) => saveDraftBeforeRun(id));
