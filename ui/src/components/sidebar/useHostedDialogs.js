import { useCallback, useState } from 'react';
import { HELP_SEEN_KEY, initialDialogFlags, platformSetupDue } from '../dialogs/dialogFlags.js';

// The open flags of the hosted dialogs. Closing help remembers that it was seen;
// closing onboarding applies the first-run rule again.
export function useHostedDialogs() {
  const [flags, setFlags] = useState(() => initialDialogFlags(window.localStorage));
  const open = useCallback((name) => setFlags((current) => ({ ...current, [name]: true })), []);
  const close = useCallback((name) => {
    if (name === 'help') window.localStorage.setItem(HELP_SEEN_KEY, '1');
    const platformSetupNext = name === 'onboarding' && platformSetupDue(false, window.localStorage);
    setFlags((current) => ({
      ...current,
      [name]: false,
      ...(platformSetupNext ? { platformSetup: true } : {}),
    }));
  }, []);
  return { flags, open, close };
}
