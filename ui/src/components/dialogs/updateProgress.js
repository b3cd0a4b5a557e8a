// The states of the update dialog and how the download's messages move them.

export const checking = () => ({ kind: 'checking' });
export const idle = () => ({ kind: 'idle' });
export const available = (update) => ({ kind: 'available', version: update.version, body: update.body ?? '' });
export const downloading = (progress) => ({ kind: 'downloading', progress });
export const ready = () => ({ kind: 'ready' });
export const failed = (message) => ({ kind: 'error', message });
export const unconfigured = () => ({ kind: 'unconfigured' });

// The updater's answer when the build carries no update key: nothing the user can retry.
export const UNCONFIGURED_MESSAGE =
  'Updates are not configured for this build: it was built without an update signing key.';

export const failedWith = (message) => (message === UNCONFIGURED_MESSAGE ? unconfigured() : failed(message));

// A whole percentage of what has arrived; 0 while the size is unknown.
export function progressPercent(received, total) {
  return total > 0 ? Math.round((received / total) * 100) : 0;
}

// Follows one download: each message gives the state to show, or null for a message it
// does not know.
export function createDownloadTracker() {
  let received = 0;
  let total = 0;
  return (message) => {
    switch (message?.event) {
      case 'Started':
        total = message.data?.contentLength ?? 0;
        return downloading(0);
      case 'Progress':
        received += message.data?.chunkLength ?? 0;
        return downloading(progressPercent(received, total));
      case 'Finished':
        return ready();
      default:
        return null;
    }
  };
}
