import { useEffect, useRef } from 'react';
import { listenEvent } from '../../native/commands.js';

// How many listeners are registered now, on the document element, so that tests driving
// the real application can tell when the page hears the native side.
function showListenerCount(count) {
  document.documentElement.dataset.listeners = String(count);
}

/**
 * Registers a listener for each of `names`, in that order, one after another, each
 * registration awaited before the next, for as long as the component is mounted; a
 * registration that completes after the teardown is removed at once, so no handler
 * outlives the layout. `buildHandlers` gives the handler of each name, called with the
 * event's payload. `whenWired`, if given, is called once every listener is in place: what
 * it asks then cannot miss a change, since the change's event would be heard.
 * @template {keyof import('../../native/generated/types.js').EventPayloads} Name
 * @param {readonly Name[]} names
 * @param {() => { [K in Name]: (payload: import('../../native/generated/types.js').EventPayloads[K]) => void }} buildHandlers
 * @param {() => void} [whenWired]
 */
export function useEventWiring(names, buildHandlers, whenWired) {
  const wiring = useRef({ names, buildHandlers, whenWired });
  useEffect(() => {
    let alive = true;
    const removers = [];
    (async () => {
      const handlers = wiring.current.buildHandlers();
      for (const name of wiring.current.names) {
        const handler = handlers[name];
        if (!alive) return;
        try {
          const remove = await listenEvent(name, (record) => handler(record?.payload));
          if (alive) {
            removers.push(remove);
            showListenerCount(removers.length);
          } else {
            remove();
          }
        } catch (error) {
          console.error(`listen ${name}:`, error);
        }
      }
      if (alive) wiring.current.whenWired?.();
    })();
    return () => {
      alive = false;
      removers.splice(0).forEach((remove) => remove());
      showListenerCount(0);
    };
  }, []);
}
