import { useEffect, useRef } from 'react';
import { listenEvent } from '../../native/commands.js';

// How many listeners are registered now, on the document element, so that tests driving
// the real application can tell when the page hears the native side.
function showListenerCount(count) {
  document.documentElement.dataset.listeners = String(count);
}

// Registers the listeners one after another, each registration awaited before the next,
// for as long as the component is mounted; a registration that completes after the
// teardown is removed at once, so no handler outlives the layout.
export function useEventWiring(buildTable) {
  const build = useRef(buildTable);
  useEffect(() => {
    let alive = true;
    const removers = [];
    (async () => {
      for (const [name, handler] of build.current()) {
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
