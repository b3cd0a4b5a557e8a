import { useAppStore } from '../../store/useAppStore.js';
import { defaultScriptName } from './defaultNames.js';
import { decidePromptName } from './naming.js';
import { useNamePrompt } from './useNamePrompt.js';

// The new-script prompt: an empty script under the typed or the default name.
export function useScriptCreation(lang) {
  const [prompt, promptApi, claim] = useNamePrompt();

  const create = () =>
    claim(async () => {
      const state = useAppStore.getState();
      const { name, taken } = decidePromptName(prompt.text, defaultScriptName(lang), state.scripts);
      if (taken) {
        promptApi.setError('common.name_taken');
        return;
      }
      promptApi.setError(null);
      try {
        await state.saveScript(name, '');
        promptApi.hide();
      } catch (error) {
        console.error(error);
      }
    });

  return { prompt, open: promptApi.show, cancel: promptApi.hide, setText: promptApi.setText, create };
}
