import { useEffect, useRef, useState } from 'react';
import { getCursorPos } from '../../native/commands.js';
import { logFailure } from './failures.js';

const START = 3;
const TICK_MS = 1000;

// A 3-2-1 countdown, then the pointer position handed to `onPosition`. A failed query is
// only logged. `count` is null while no countdown runs.
export function usePickCountdown(onPosition) {
  const [count, setCount] = useState(null);
  const latest = useRef(onPosition);
  latest.current = onPosition;

  useEffect(() => {
    if (count === null) return undefined;
    if (count > 0) {
      const timer = setTimeout(() => setCount(count - 1), TICK_MS);
      return () => clearTimeout(timer);
    }
    let live = true;
    getCursorPos()
      .then((position) => {
        if (live) latest.current(position);
      })
      .catch(logFailure('get_cursor_pos'))
      .finally(() => {
        if (live) setCount(null);
      });
    return () => {
      live = false;
    };
  }, [count]);

  return { count, start: () => setCount(START) };
}
