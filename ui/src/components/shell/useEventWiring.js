import { useEffect, useRef } from 'react';
import { listenEvent } from '../../native/commands.js';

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
          if (alive) removers.push(remove);
          else remove();
        } catch (error) {
          console.error(`listen ${name}:`, error);
        }
      }
    })();
    return () => {
      alive = false;
      removers.splice(0).forEach((remove) => remove());
    };
  }, []);
}
