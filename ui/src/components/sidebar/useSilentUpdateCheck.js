import { useEffect, useRef } from 'react';
import { checkForUpdate } from '../../native/commands.js';

export const UPDATE_CHECK_DELAY_MS = 5000;

// Asks the updater once, a while after start, and opens the update dialog only when an
// update exists. A failing check (no updater, no network) is not the user's concern.
export function useSilentUpdateCheck(onUpdateAvailable) {
  const latest = useRef(onUpdateAvailable);
  latest.current = onUpdateAvailable;
  useEffect(() => {
    let mounted = true;
    const timer = setTimeout(() => {
      Promise.resolve()
        .then(checkForUpdate)
        .then((update) => {
          if (mounted && update) latest.current();
        })
        .catch(() => {});
    }, UPDATE_CHECK_DELAY_MS);
    return () => {
      mounted = false;
      clearTimeout(timer);
    };
  }, []);
}
