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
  const updateScript = useAppStore((state) => state.updateScript);
  const setScriptContentDirty = useAppStore((state) => state.setScriptContentDirty);

  const [text, setText] = useState('');
  const [errors, setErrors] = useState(/** @type {import('../../native/generated/types.js').ParseError[]} */ ([]));
  const [unsaved, setUnsaved] = useState(false);
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState(/** @type {string | null} */ (null));

  const textRef = useRef(text);
  const scriptRef = useRef(selectedScript);
  scriptRef.current = selectedScript;
  const validations = useRef(createLatestOnly()).current;

  const markUnsaved = useCallback(
    (flag) => {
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
  // Only a change of identity takes the text (or the script's kept draft): the store hands
  // back a new object with the same id after every save, rename or description change.
  useEffect(() => {
    const draft = scriptId === null ? undefined : useScriptDraftStore.getState().drafts[scriptId];
    showText(draft ? draft.text : (scriptRef.current?.content ?? ''));
    markUnsaved(draft ? draft.unsaved : false);
  }, [scriptId, markUnsaved, showText]);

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
      await updateScript(script.id, undefined, undefined, savedText);
      const drafts = useScriptDraftStore.getState();
      if (drafts.drafts[script.id]?.text === savedText) drafts.dropDraft(script.id);
      // An edit typed while the save was under way keeps its mark.
      if (scriptRef.current?.id === script.id && textRef.current === savedText) {
        markUnsaved(false);
      }
    } catch (error) {
      setSaveError(errorText(error));
    } finally {
      setSaving(false);
    }
  }, [updateScript, markUnsaved]);

  return { text, errors, unsaved, saving, saveError, edit, save };
}
