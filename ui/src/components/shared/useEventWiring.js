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
 * event's payload.
 * @template {keyof import('../../native/generated/types.js').EventPayloads} Name
 * @param {readonly Name[]} names
 * @param {() => { [K in Name]: (payload: import('../../native/generated/types.js').EventPayloads[K]) => void }} buildHandlers
 */
export function useEventWiring(names, buildHandlers) {
  const wiring = useRef({ names, buildHandlers });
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
    })();
    return () => {
      alive = false;
      removers.splice(0).forEach((remove) => remove());
      showListenerCount(0);
    };
  }, []);
}
