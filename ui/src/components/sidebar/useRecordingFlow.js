import { useEffect } from 'react';
import { useAppStore } from '../../store/useAppStore.js';
import { defaultMacroName } from './defaultNames.js';
import { decidePromptName } from './naming.js';
import { useNamePrompt } from './useNamePrompt.js';
import { logFailure } from '../shared/failures.js';

const store = () => useAppStore.getState();
const logRefusal = logFailure('recording');

// Start and stop of a recording from the sidebar, and the prompt that names it. A
// recording stopped by the in-page hot key arrives as `pendingRecordingSave`.
export function useRecordingFlow(lang) {
  const [prompt, promptApi, claim] = useNamePrompt();
  const pendingRecordingSave = useAppStore((state) => state.pendingRecordingSave);

  useEffect(() => {
    if (!pendingRecordingSave) return;
    promptApi.show();
    store().setPendingRecordingSave(false);
  }, [pendingRecordingSave, promptApi]);

  const toggleRecording = async () => {
    try {
      if (store().isRecording) {
        await store().stopRecordingPending();
        promptApi.show();
      } else {
        await store().startRecording();
      }
    } catch (error) {
      logRefusal(error);
    }
  };

  const save = () =>
    claim(async () => {
      const { name, taken } = decidePromptName(prompt.text, defaultMacroName(lang), store().macros);
      if (taken) {
        promptApi.setError('common.name_taken');
        return;
      }
      promptApi.setError(null);
      try {
        await store().stopRecording(name);
        promptApi.hide();
      } catch (error) {
        logRefusal(error);
      }
    });

  // Discarding throws the recording away; it does not merely close the prompt.
  const discard = () =>
    claim(async () => {
      try {
        await store().cancelRecording();
        promptApi.hide();
      } catch (error) {
        logRefusal(error);
      }
    });

  return { prompt, setText: promptApi.setText, toggleRecording, save, discard };
}
