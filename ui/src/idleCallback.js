// WebKitGTK has no requestIdleCallback. Without one the script editor's parser of a long
// text works in slices of up to 100 ms, each a frame the page does not draw and a click it
// does not answer; with this one it works in the shortest slices it allows. Evaluated
// before every other module of the page, as the editor looks for it when it is loaded.
if (typeof window.requestIdleCallback !== 'function') {
  const FRAME_MS = 16;
  window.requestIdleCallback = (callback) =>
    window.setTimeout(() => {
      const end = performance.now() + FRAME_MS;
      callback({ didTimeout: false, timeRemaining: () => Math.max(0, end - performance.now()) });
    }, 0);
  window.cancelIdleCallback = (handle) => window.clearTimeout(handle);
}
