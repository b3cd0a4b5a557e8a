import { useEffect, useState } from 'react';
import { getRunState, listenEvent } from '../../native/commands.js';
import { INITIAL_MINI_STATE, applyRunState } from './miniState.js';

// What records, plays and runs, as the native side reports it: every change of the run
// flags comes as `run_state_changed`, and one `get_run_state`, asked once the listener is
// in place, covers what was going before. Nothing is asked again while nothing changes.
export function useRunState() {
  const [state, setState] = useState(INITIAL_MINI_STATE);
  useEffect(() => {
    let alive = true;
    let remove = null;
    const take = (reading) => {
      if (alive) setState((current) => applyRunState(current, reading));
    };
    (async () => {
      try {
        const stop = await listenEvent('run_state_changed', (record) => take(record?.payload));
        if (!alive) {
          stop();
          return;
        }
        remove = stop;
        take(await getRunState());
      } catch (error) {
        console.error('mini player run state:', error);
      }
    })();
    return () => {
      alive = false;
      remove?.();
    };
  }, []);
  return state;
}
