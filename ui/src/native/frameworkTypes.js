// What the framework's own operations answer (the updater and the event listening) and
// the shape of the bridge the native layer injects. These are the framework's, not the
// commands': the records of the commands and events are in generated/types.js. Types
// only: nothing here runs.

/**
 * A newer release offered by `plugin:updater|check` (null when there is none).
 * @typedef {object} UpdateRelease
 * @property {string} id
 * @property {string} version
 * @property {string} currentVersion
 * @property {string} [body]
 * @property {string | null} [date]
 */

/**
 * A message of the download's channel.
 * @typedef {{ event: 'Started', data: { contentLength?: number } }
 *   | { event: 'Progress', data: { chunkLength: number } }
 *   | { event: 'Finished', data: {} }} UpdateDownloadEvent
 */

/**
 * One event as a listener receives it.
 * @template T
 * @typedef {{ event: string, payload: T }} EventRecord
 */

/**
 * What the native layer puts on `window.__dovrenik` before the page's scripts run.
 * @typedef {object} NativeBridge
 * @property {(name: string, args?: object) => Promise<any>} invoke
 * @property {(name: string, handler: (record: EventRecord<any>) => void) => Promise<() => void>} listen
 * @property {string} label
 */

export {};
