import { useCallback, useEffect, useRef, useState } from 'react';
import * as commands from '../../native/commands.js';
import { errorText, logFailure } from '../shared/failures.js';
import { available, checking, createDownloadTracker, failedWith, idle } from './updateProgress.js';

// The update dialog's state: a check as soon as it opens, the download and install with
// its progress, and the restart. Once the dialog is gone nothing more is shown, though a
// download already started runs on.
export function useUpdateFlow() {
  const [state, setState] = useState(checking);
  const alive = useRef(true);
  const downloadPending = useRef(false);
  const show = useCallback((next) => {
    if (alive.current) setState(next);
  }, []);

  const check = useCallback(() => {
    show(checking());
    commands.checkForUpdate().then(
      (update) => show(update ? available(update) : idle()),
      (error) => show(failedWith(errorText(error))),
    );
  }, [show]);

  useEffect(() => {
    alive.current = true;
    check();
    return () => {
      alive.current = false;
    };
  }, [check]);

  // A second press while the first one's check or download is under way does nothing.
  const downloadAndInstall = useCallback(async () => {
    if (downloadPending.current) return;
    downloadPending.current = true;
    try {
      const update = await commands.checkForUpdate();
      // Closed before the download began: nothing is started behind the user's back.
      if (!update || !alive.current) return;
      const track = createDownloadTracker();
      await commands.downloadAndInstallUpdate(update.id, (message) => {
        const next = track(message);
        if (next) show(next);
      });
    } catch (error) {
      show(failedWith(errorText(error)));
    } finally {
      downloadPending.current = false;
    }
  }, [show]);

  const restart = useCallback(() => {
    commands.restartApp().catch(logFailure('restart'));
  }, []);

  return { state, check, downloadAndInstall, restart };
}
