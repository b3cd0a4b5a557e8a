import { useCallback, useEffect, useRef, useState } from 'react';
import { useAppStore } from '../../store/useAppStore.js';
import { useScriptDraftStore } from '../../store/useScriptDraftStore.js';
import { validateScript } from '../../native/commands.js';
import { createLatestOnly } from './latestOnly.js';
import { afterNextPaint } from '../../store/afterNextPaint.js';
import { errorText } from '../shared/failures.js';

// The text being edited for the selected script: taking a script, validating each edit,
// saving, and the unsaved mark mirrored into the store for the sidebar.
export function useScriptEditing() {
  const selectedScript = useAppStore((state) => state.selectedScript);
  const deletedElsewhere = useAppStore((state) => state.selectedScriptDeleted);
  const updateScript = useAppStore((state) => state.updateScript);
  const saveScript = useAppStore((state) => state.saveScript);
  const setScriptContentDirty = useAppStore((state) => state.setScriptContentDirty);

  const [text, setText] = useState('');
  const [errors, setErrors] = useState(/** @type {import('../../native/generated/types.js').ParseError[]} */ ([]));
  const [unsaved, setUnsaved] = useState(false);
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState(/** @type {string | null} */ (null));
  // The stored text changed elsewhere while this one was unsaved; saving replaces it.
  const [changedElsewhere, setChangedElsewhere] = useState(false);

  const textRef = useRef(text);
  const unsavedRef = useRef(unsaved);
  const scriptRef = useRef(selectedScript);
  scriptRef.current = selectedScript;
  const validations = useRef(createLatestOnly()).current;

  const markUnsaved = useCallback(
    (flag) => {
      unsavedRef.current = flag;
      setUnsaved(flag);
      setScriptContentDirty(flag);
    },
    [setScriptContentDirty],
  );
  const showText = useCallback(
    (taken) => {
      validations.begin();
      textRef.current = taken;
      setText(taken);
      setErrors([]);
    },
    [validations],
  );

  const scriptId = selectedScript?.id ?? null;
  const storedContent = selectedScript?.content;
  const lastStored = useRef({ id: scriptId, content: storedContent });
  // A change of identity takes the text (or the script's kept draft).
  useEffect(() => {
    const draft = scriptId === null ? undefined : useScriptDraftStore.getState().drafts[scriptId];
    lastStored.current = { id: scriptId, content: scriptRef.current?.content };
    showText(draft ? draft.text : (scriptRef.current?.content ?? ''));
    markUnsaved(draft ? draft.unsaved : false);
    setChangedElsewhere(false);
  }, [scriptId, markUnsaved, showText]);

  // The same script stored anew: after a save, rename or description change here, or a
  // change by another writer (an agent over MCP, another process).
  // Stored as the editor shows it, nothing is unsaved any more; another text replaces the
  // editor's only when the editor holds nothing unsaved, else the unsaved text and its
  // mark stay.
  useEffect(() => {
    const previous = lastStored.current;
    lastStored.current = { id: scriptId, content: storedContent };
    if (scriptId === null || previous.id !== scriptId || previous.content === storedContent) return;
    if (textRef.current === storedContent) {
      markUnsaved(false);
      setChangedElsewhere(false);
      const drafts = useScriptDraftStore.getState();
      if (drafts.drafts[scriptId]?.text === storedContent) drafts.dropDraft(scriptId);
    } else if (unsavedRef.current) {
      setChangedElsewhere(true);
    } else {
      showText(storedContent ?? '');
    }
  }, [scriptId, storedContent, markUnsaved, showText]);

  const edit = useCallback(
    (newText) => {
      textRef.current = newText;
      setText(newText);
      markUnsaved(true);
      const id = scriptRef.current?.id;
      if (id != null) useScriptDraftStore.getState().keepDraft(id, newText, true);
      // Numbered now, sent once the keystroke is painted: handing a text of up to 512 KiB
      // to the native side must not delay the frame that shows the typed letter.
      const onlyIfLatest = validations.begin();
      afterNextPaint(() =>
        validateScript(newText).then(
          onlyIfLatest((answer) => setErrors(Array.isArray(answer) ? answer : [])),
          onlyIfLatest(() => setErrors([])),
        ),
      );
    },
    [markUnsaved, validations],
  );

  const save = useCallback(async () => {
    const script = scriptRef.current;
    if (!script) return;
    const savedText = textRef.current;
    setSaving(true);
    setSaveError(null);
    try {
      // A script deleted elsewhere comes back as a new one holding the text.
      if (useAppStore.getState().selectedScriptDeleted) {
        await saveScript(script.name, savedText);
        useScriptDraftStore.getState().dropDraft(script.id);
        return;
      }
      await updateScript(script.id, undefined, undefined, savedText);
      const drafts = useScriptDraftStore.getState();
      if (drafts.drafts[script.id]?.text === savedText) drafts.dropDraft(script.id);
      // An edit typed while the save was under way keeps its mark.
      if (scriptRef.current?.id === script.id && textRef.current === savedText) {
        markUnsaved(false);
        setChangedElsewhere(false);
      }
    } catch (error) {
      setSaveError(errorText(error));
    } finally {
      setSaving(false);
    }
  }, [updateScript, saveScript, markUnsaved]);

  const notice = deletedElsewhere ? 'deleted' : changedElsewhere ? 'changed' : null;
  return { text, errors, unsaved, saving, saveError, notice, edit, save };
}
