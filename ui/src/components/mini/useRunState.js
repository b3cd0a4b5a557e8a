import { useState } from 'react';
import { getRunState } from '../../native/commands.js';
import { MINI_PLAYER_EVENTS } from '../../native/generated/events.js';
import { useEventWiring } from '../shared/useEventWiring.js';
import { INITIAL_MINI_STATE, applyRunState } from './miniState.js';

// What records, plays and runs, as the native side reports it: every change of the run
// flags comes as `run_state_changed`, and one `get_run_state`, asked once the listener is
// in place, covers what was going before. Nothing is asked again while nothing changes.
export function useRunState() {
  const [state, setState] = useState(INITIAL_MINI_STATE);
  const take = (reading) => setState((current) => applyRunState(current, reading));
  useEventWiring(
    MINI_PLAYER_EVENTS,
    () => ({ run_state_changed: take }),
    () =>
      getRunState().then(take, (error) => {
        console.error('mini player run state:', error);
      }),
  );
  return state;
}
