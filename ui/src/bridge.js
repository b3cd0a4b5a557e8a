// The page's only road to the native side. The native shell injects `window.__dovrenik`
// into the application's own page before any of the page's scripts run.

function native() {
  const bridge = window.__dovrenik;
  if (!bridge) throw new Error('native bridge unavailable');
  return bridge;
}

// Calls a command; resolves with its decoded JSON answer, rejects with its error text.
export function invoke(name, args = {}) {
  try {
    return native().invoke(name, args);
  } catch (error) {
    return Promise.reject(String(error));
  }
}

// Registers `handler` for a native event; resolves with a function that removes it.
// The handler receives `{ event, payload }`.
export function listen(name, handler) {
  try {
    return Promise.resolve(native().listen(name, handler));
  } catch (error) {
    return Promise.reject(String(error));
  }
}

// The label of the window this copy of the page runs in ("main", "mini_player").
export function currentWindowLabel() {
  return window.__dovrenik ? window.__dovrenik.label : 'main';
}
