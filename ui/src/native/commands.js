// The command client: one function per native command, in the order of the command
// interface. Each builds the argument object (leaving out what is undefined), calls the
// bridge and hands back its promise unchanged: no state, no retries, no error translation.
// The command functions, with their types, are generated from contract/commands.json
// into generated/commands.js; what is written here are the framework's own operations.
import { call } from './commandCall.js';
import { listen, label } from './transport.js';

export * from './generated/commands.js';

// The framework's updater and process operations. `onEvent` receives the progress
// messages of the download in order ({ event: 'Started' | 'Progress' | 'Finished', data }).
export const checkForUpdate = () => call('plugin:updater|check');
export const downloadAndInstallUpdate = (id, onEvent) =>
  call('plugin:updater|download_and_install', { id, onEvent });
export const restartApp = () => call('plugin:process|restart');

/**
 * Registers `handler` for one native event sent to any window; the handler gets one record
 * per event, { event, payload }, the payload already decoded. Resolves, once the
 * registration is confirmed, with the function that removes it.
 * @template {keyof import('./generated/types.js').EventPayloads} Name
 * @param {Name} name
 * @param {(record: import('./frameworkTypes.js').EventRecord<import('./generated/types.js').EventPayloads[Name]>) => void} handler
 * @returns {Promise<() => void>}
 */
export function listenEvent(name, handler) {
  return listen(name, handler);
}

// The label of the window this copy of the page runs in ("main" or "mini_player").
export function currentWindowLabel() {
  return label();
}
