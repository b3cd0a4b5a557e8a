import { useCallback, useMemo, useRef, useState } from 'react';

/**
 * @typedef {{ shown: boolean, text: string, error: string | null }} NamePromptState
 * @typedef {{ show: () => void, hide: () => void, setText: (text: string) => void,
 *   setError: (error: string | null) => void }} NamePromptApi
 */

/** @type {NamePromptState} */
const HIDDEN = { shown: false, text: '', error: null };

// A name prompt's state: shown or not, the typed text, and the key of its error text
// (kept as a key so a language switch shows the error in the new language). `claim`
// lets one confirmation through at a time, so a quick second Enter saves nothing twice.
/** @returns {[NamePromptState, NamePromptApi, (work: () => Promise<void>) => Promise<void>]} */
export function useNamePrompt() {
  const [prompt, setPrompt] = useState(HIDDEN);
  const busy = useRef(false);
  const api = useMemo(
    () => ({
      show: () => setPrompt((current) => ({ ...current, shown: true })),
      hide: () => setPrompt(HIDDEN),
      setText: (text) => setPrompt((current) => ({ ...current, text, error: null })),
      setError: (error) => setPrompt((current) => ({ ...current, error })),
    }),
    [],
  );
  const claim = useCallback(async (work) => {
    if (busy.current) return;
    busy.current = true;
    try {
      await work();
    } finally {
      busy.current = false;
    }
  }, []);
  return [prompt, api, claim];
}
