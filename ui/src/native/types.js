// The records the native side answers with and the payloads of its events, as the page
// reads them. Types only: nothing here runs.

/**
 * One recorded input step. `delay` is the wait in milliseconds before it.
 * @typedef {{ type: 'key_down' | 'key_up', delay: number, vk: number }} KeyEvent
 * @typedef {{ type: 'mouse_move', delay: number, x: number, y: number }} MouseMoveEvent
 * @typedef {{ type: 'mouse_down' | 'mouse_up', delay: number, button: string, x?: number, y?: number }} MouseButtonEvent
 * @typedef {{ type: 'scroll', delay: number, x: number, y: number, delta_x: number, delta_y: number }} ScrollEvent
 * @typedef {{ type: 'wait', delay: number }} WaitEvent
 * @typedef {KeyEvent | MouseMoveEvent | MouseButtonEvent | ScrollEvent | WaitEvent} MacroEvent
 */

/**
 * A macro as `list_macros` lists it.
 * @typedef {object} MacroMeta
 * @property {string} id
 * @property {string} name
 * @property {number} event_count
 * @property {string} updated_at
 * @property {string | null} folder
 */

/**
 * A whole macro (`load_macro`, and the answer of every step edit).
 * @typedef {object} Macro
 * @property {number} version
 * @property {string} id
 * @property {string} name
 * @property {string} description
 * @property {MacroEvent[]} events
 * @property {string | null} folder
 * @property {{ x: number, y: number } | null} coord_origin
 * @property {string} created_at
 * @property {string} updated_at
 */

/**
 * A script as `list_scripts` lists it.
 * @typedef {object} ScriptMeta
 * @property {string} id
 * @property {string} name
 * @property {string} updated_at
 * @property {string | null} folder
 */

/**
 * A whole script (`load_script`, `save_script`, `update_script`).
 * @typedef {object} Script
 * @property {string} id
 * @property {string} name
 * @property {string} description
 * @property {string} content
 * @property {string | null} folder
 * @property {string} created_at
 * @property {string} updated_at
 */

/**
 * One finding of `validate_script`, its line counted from 1.
 * @typedef {{ line: number, message: string }} ScriptError
 */

/**
 * @typedef {{ type: 'once', run_at: string }
 *   | { type: 'interval', interval_secs: number }
 *   | { type: 'window_focus', title: string }} ScheduleTrigger
 */

/**
 * @typedef {object} Schedule
 * @property {string} id
 * @property {string} name
 * @property {'macro' | 'script'} target_type
 * @property {string} target_id
 * @property {ScheduleTrigger} trigger
 * @property {number} speed
 * @property {number} loop_count
 * @property {boolean} enabled
 * @property {string} created_at
 * @property {string | null} last_run_at
 * @property {string | null} next_run_at
 */

/**
 * What `create_schedule` takes as its `input`.
 * @typedef {object} ScheduleInput
 * @property {string} name
 * @property {'macro' | 'script'} target_type
 * @property {string} target_id
 * @property {'once' | 'interval' | 'window_focus'} trigger_type
 * @property {string} [run_at]
 * @property {number} [interval_secs]
 * @property {string} [window_title]
 * @property {number} speed
 * @property {number} loop_count
 */

/**
 * @typedef {object} Settings
 * @property {string} record_hotkey
 * @property {string} play_hotkey
 * @property {string} pause_hotkey
 * @property {number} find_image_threshold
 * @property {number} mouse_move_interval_ms
 * @property {boolean} use_relative_coords
 * @property {number} mcp_port
 */

/**
 * One line of the execution history.
 * @typedef {object} LogEntry
 * @property {string} id
 * @property {string} name
 * @property {'macro' | 'script'} target_type
 * @property {string} started_at
 * @property {string} status
 */

/**
 * A template image as `list_images` lists it.
 * @typedef {{ name: string, filename: string }} ImageMeta
 */

/**
 * What `check_platform_setup` finds.
 * @typedef {object} PlatformSetup
 * @property {string} os
 * @property {boolean} xdotool
 * @property {boolean} wmctrl
 * @property {boolean} notify_send
 * @property {boolean} zenity_or_kdialog
 * @property {boolean} accessibility_granted
 * @property {boolean} needs_setup
 */

/** @typedef {{ x: number, y: number }} CursorPosition */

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
 * Payloads of the native events.
 * @typedef {{ step_index: number, total: number }} PlaybackProgress  playback_progress
 * @typedef {{ step: number, total: number }} ScriptProgress  script_progress
 * @typedef {{ kind: 'macro' | 'script', paused: boolean }} RunPaused  run_paused_changed
 * @typedef {{ serial: number, recording: boolean, recording_paused: boolean, playing: boolean, playback_paused: boolean, script_running: boolean, script_paused: boolean }} RunState  run_state_changed and get_run_state
 * @typedef {{ target_type: 'macro' | 'script', target_id: string, speed: number, loop_count: number }} ScheduleTriggered  schedule_triggered
 * @typedef {string | null} RunStopped  playback_stopped and script_stopped: the item's name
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
