import { logFailure } from '../shared/failures.js';

// What the main window loads when it starts: both lists, the settings and the schedules,
// a failure of one logged and the rest going on. Resolves once both lists are in the
// store; the frame after is marked "library shown" for the benchmark of the start.
export function loadMainWindow(state) {
  const lists = Promise.all([
    state.loadList().catch(logFailure('loadList')),
    state.loadScriptList().catch(logFailure('loadScriptList')),
  ]);
  state.loadSettings().catch(logFailure('loadSettings'));
  state.loadSchedules().catch(logFailure('loadSchedules'));
  return lists.then(() => {
    requestAnimationFrame(() => performance.mark('library shown'));
  });
}
