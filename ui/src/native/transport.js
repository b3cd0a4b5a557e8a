// The page's only access to the native side. The native layer injects `window.__dovrenik`
// ({ invoke, listen, label }) before any script of the page runs; tests install a fake of
// the same shape.

function bridge() {
  const native = window.__dovrenik;
  if (!native) throw 'native bridge unavailable';
  return native;
}

// Resolves with the command's decoded answer; rejects with the native error text.
export function invoke(name, args) {
  try {
    return bridge().invoke(name, args);
  } catch (error) {
    return Promise.reject(error);
  }
}

// Registers `handler` ({ event, payload }) for a native event; resolves, once the
// registration is confirmed, with the function that removes it.
export function listen(name, handler) {
  try {
    return Promise.resolve(bridge().listen(name, handler));
  } catch (error) {
    return Promise.reject(error);
  }
}

export function label() {
  return window.__dovrenik ? window.__dovrenik.label : 'main';
}
