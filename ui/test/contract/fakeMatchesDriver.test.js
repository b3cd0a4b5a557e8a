// The fake native side stays honest: the same calls, successes and common refusals, sent
// to the fake and to the real driver give the same answers and the same events, once
// the identifiers and times each side made up are replaced by their order of appearance.
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import { createFakeNative } from '../../src/testing/fakeNative.js';
import { answerFault, isDescribedCommand, payloadFault } from '../../src/testing/shapes.js';
import { freePort, startDriver } from './driverSession.js';

const driverPath = resolve(process.env.DOVRENIK_DRIVER ?? '../build/dovrenik-driver');
const UNKNOWN = 'aaaaaaaa-0000-4000-8000-00000000dead';
const wait5 = { type: 'wait', delay: 5 };
const schedule = (fields) => ({
  input: { name: 'daily', target_type: 'macro', target_id: 'x', trigger_type: 'interval',
    interval_secs: 60, speed: 1, loop_count: 1, ...fields },
});

// [name, args or (saved) => args, key to save the answer's id under]
const CALLS = [
  ['list_macros', {}],
  ['list_scripts', {}],
  ['get_settings', {}],
  ['load_macro', { id: UNKNOWN }],
  ['is_recording_paused', {}],
  ['start_recording', {}],
  ['is_recording', {}],
  ['pause_recording', {}],
  ['is_recording_paused', {}],
  ['stop_recording', { name: 'first' }, 'macro'],
  ['is_recording', {}],
  ['list_macros', {}],
  ['rename_macro', (v) => ({ id: v.macro, name: '' })],
  ['rename_macro', (v) => ({ id: v.macro, name: 'x'.repeat(201) })],
  ['rename_macro', (v) => ({ id: v.macro, name: 'renamed' })],
  ['insert_macro_event', (v) => ({ id: v.macro, index: 0, event: wait5 })],
  ['insert_macro_event', (v) => ({ id: v.macro, index: 5, event: wait5 })],
  ['update_macro_event', (v) => ({ id: v.macro, index: 1, event: wait5 })],
  ['update_macro_event', (v) => ({ id: v.macro, index: 0, event: { type: 'mouse_move', delay: 1, x: -3, y: 4 } })],
  ['move_macro_event', (v) => ({ id: v.macro, from: 0, to: 3 })],
  ['move_macro_event', (v) => ({ id: v.macro, from: 0, to: 0 })],
  ['delete_macro_events_range', (v) => ({ id: v.macro, start: 0, count: 2 })],
  ['delete_macro_event', (v) => ({ id: v.macro, index: 1 })],
  ['set_macro_description', (v) => ({ id: v.macro, description: 'd'.repeat(1001) })],
  ['set_macro_description', (v) => ({ id: v.macro, description: 'about it' })],
  ['set_macro_folder', (v) => ({ id: v.macro, folder: 'Work' })],
  ['duplicate_macro', (v) => ({ id: v.macro, lang: 'en' }), 'copy'],
  ['duplicate_macro', (v) => ({ id: v.macro, lang: 'ja' })],
  ['load_macro', (v) => ({ id: v.copy })],
  ['set_macro_folder', (v) => ({ id: v.macro, folder: null })],
  ['start_playback', { id: UNKNOWN, speed: 1, loopCount: 1 }],
  ['is_playing', {}],
  ['stop_playback', {}],
  ['pause_playback', {}],
  ['is_playing', {}],
  ['cancel_recording', {}],
  ['save_script', { name: 'greeting', content: 'WAIT 10' }, 'script'],
  ['update_script', (v) => ({ id: v.script, name: '' })],
  ['update_script', (v) => ({ id: v.script, description: 'd'.repeat(1001) })],
  ['update_script', (v) => ({ id: v.script, content: 'WAIT 20' })],
  ['update_script', (v) => ({ id: v.script, name: 'renamed script' })],
  ['validate_script', { content: 'WAIT 10' }],
  ['duplicate_script', (v) => ({ id: v.script, lang: 'ja' })],
  ['set_script_folder', (v) => ({ id: v.script, folder: 'Tools' })],
  ['load_script', { id: UNKNOWN }],
  ['load_script', (v) => ({ id: v.script })],
  ['list_scripts', {}],
  ['run_script', { id: UNKNOWN, speed: 1, loopCount: 1 }],
  ['is_script_running', {}],
  ['stop_script', {}],
  ['set_record_hotkey', { key: 'NOPE' }],
  ['set_play_hotkey', { key: 'f7' }],
  ['set_pause_hotkey', { key: 'Ctrl+F6' }],
  ['suspend_hotkeys', { suspended: true, endingKey: null }],
  ['suspend_hotkeys', { suspended: false, endingKey: 'F9' }],
  ['set_mcp_port', { port: 80 }],
  ['set_mcp_port', { port: 40000 }],
  ['set_find_image_threshold', { threshold: 1.5 }],
  ['set_find_image_threshold', { threshold: 0.5 }],
  ['set_mouse_move_interval', { ms: 16 }],
  ['set_relative_coords_mode', { enabled: true }],
  ['get_settings', {}],
  ['create_schedule', schedule({ name: '  ' })],
  ['create_schedule', schedule({ name: 'n'.repeat(201) })],
  ['create_schedule', schedule({ target_id: '' })],
  ['create_schedule', schedule({ speed: 20 })],
  ['create_schedule', schedule({ speed: 0.05 })],
  ['create_schedule', schedule({ interval_secs: 0 })],
  ['create_schedule', schedule({ interval_secs: undefined })],
  ['create_schedule', schedule({ trigger_type: 'once' })],
  ['create_schedule', schedule({ trigger_type: 'once', run_at: 'tomorrow' })],
  ['create_schedule', schedule({ trigger_type: 'window_focus', window_title: ' ' })],
  ['create_schedule', schedule({ trigger_type: 'weekly' })],
  ['create_schedule', schedule({ trigger_type: 'window_focus', window_title: 'Editor', target_type: 'script' }), 'schedule'],
  ['set_schedule_enabled', (v) => ({ id: v.schedule, enabled: false })],
  ['set_schedule_enabled', { id: UNKNOWN, enabled: true }],
  ['list_schedules', {}],
  ['delete_schedule', (v) => ({ id: v.schedule })],
  ['list_schedules', {}],
  ['list_images', {}],
  ['delete_image', { name: '../escape' }],
  ['delete_image', { name: 'absent' }],
  ['get_image_base64', { name: 'absent' }],
  ['save_image_region', { pngBase64: 'AAAA', cropX: 0, cropY: 0, cropW: 1, cropH: 1, name: '' }],
  ['save_image_region', { pngBase64: 'AAAA', cropX: 0, cropY: 0, cropW: 0, cropH: 1, name: 'x' }],
  ['add_log_entry', { name: 'first', targetType: 'macro', status: 'ok' }],
  ['add_log_entry', { name: 'greeting', targetType: 'script', status: 'ok' }],
  ['list_log_entries', { limit: 100 }],
  ['list_log_entries', { limit: 1 }],
  ['clear_log_entries', {}],
  ['list_log_entries', { limit: 100 }],
  ['open_accessibility_settings', {}],
  // The framework operations: identity, the permission table's refusals, the allowed
  // operations that nothing supports yet, and what opening an address refuses.
  ['plugin:app|name', {}],
  ['plugin:app|version', {}],
  ['plugin:app|identifier', {}],
  ['plugin:window|set_size', { width: 10, height: 10 }],
  ['plugin:updater|download', {}],
  ['plugin:updater|install', {}],
  ['plugin:process|exit', { code: 0 }],
  ['plugin:shell|execute', { program: 'sh' }],
  ['plugin:updater|check', {}],
  ['plugin:updater|download_and_install', {}],
  ['plugin:event|emit', { event: 'playback_stopped', payload: 'forged' }],
  ['plugin:event|emit_to', { target: 'main', event: 'playback_stopped', payload: 'forged' }],
  ['plugin:shell|open', { path: '/etc/passwd' }],
  ['plugin:shell|open', { path: 'file:///etc/passwd' }],
  ['plugin:shell|open', {}],
  ['no_such_command', {}],
  ['load_macro', {}],
  ['rename_macro', (v) => ({ id: v.macro })],
  ['delete_macro', (v) => ({ id: v.macro })],
  ['delete_macro', { id: UNKNOWN }],
  ['delete_script', (v) => ({ id: v.script })],
  ['list_macros', {}],
  ['list_scripts', {}],
  // A run that a stop ends: how it ended comes before its stop event.
  ['save_script', { name: 'long wait', content: 'WAIT 3600000' }, 'waiting'],
  ['run_script', (v) => ({ id: v.waiting, speed: 1, loopCount: 1 })],
  ['stop_script', {}],
];

// The events compared: the fake runs no statements, so it has no progress or print to send.
const COMPARED_EVENTS = ['x11_unavailable', 'recording_cancelled', 'run_ended', 'script_stopped'];

const UUID = /[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/gi;
const TIME = /\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})/g;

// Identifiers numbered by first appearance; times reduced to their form.
function normaliser() {
  const ids = new Map();
  const text = (value) =>
    value
      .replace(UUID, (id) => (id === UNKNOWN ? id : `<id ${ids.get(id) ?? ids.set(id, ids.size + 1).get(id)}>`))
      .replace(TIME, (_, fraction, zone) => `<time${zone === 'Z' ? 'Z' : zone}>`);
  const walk = (value) => {
    if (typeof value === 'string') return text(value);
    if (Array.isArray(value)) return value.map(walk);
    if (value && typeof value === 'object') {
      // A reading's serial counts every reading the side made, which differ in number.
      return Object.fromEntries(Object.entries(value).map(([key, inner]) => [key, key === 'serial' ? '<serial>' : walk(inner)]));
    }
    return value;
  };
  return walk;
}

async function runTable(call) {
  const saved = {};
  const answers = [];
  for (const [name, args, saveAs] of CALLS) {
    const built = typeof args === 'function' ? args(saved) : args;
    const answer = await call(name, JSON.parse(JSON.stringify(built)));
    if (saveAs && answer.ok) saved[saveAs] = answer.value.id;
    answers.push({ call: name, ...answer });
  }
  return answers;
}

const haveDriver = existsSync(driverPath);

describe.runIf(haveDriver)('fake native side against the real driver', () => {
  let real;
  let fake;
  beforeAll(async () => {
    const settings = { mcp_port: await freePort() };
    const driver = startDriver(driverPath, settings);
    const realAnswers = await runTable((name, args) => driver.call(name, args));
    // Once the driver has ended and its output is read to the end, every event it sent is in.
    await driver.stop();
    real = { answers: realAnswers, events: driver.events.filter(([name]) => COMPARED_EVENTS.includes(name)), all: driver.events };

    // The driver runs without a display, as a session without X would.
    const native = createFakeNative({ seed: { settings, xDisplay: false } });
    const bridge = native.bridgeFor('main');
    const events = [];
    for (const name of COMPARED_EVENTS) {
      await bridge.listen(name, (record) => events.push([record.event, record.payload]));
    }
    const fakeAnswers = await runTable((name, args) =>
      bridge.invoke(name, args).then((value) => ({ ok: true, value }), (value) => ({ ok: false, value })));
    // The fake sends a call's events in a task of their own after its answer: once a task
    // queued after the last answer has run, so have they all.
    await new Promise((r) => setTimeout(r, 0));
    fake = { answers: fakeAnswers, events };
  });

  it('answers every call alike', () => {
    const normaliseReal = normaliser();
    const normaliseFake = normaliser();
    for (let index = 0; index < CALLS.length; index += 1) {
      const expected = normaliseReal(real.answers[index]);
      const actual = normaliseFake(fake.answers[index]);
      expect(actual, `call ${index}: ${CALLS[index][0]}`).toEqual(expected);
    }
  });

  // The fake checks its own answers and events against the description as it sends them.
  it('answers and sends the records the description declares', () => {
    for (const [index, answer] of real.answers.entries()) {
      const name = CALLS[index][0];
      if (answer.ok && isDescribedCommand(name)) expect(answerFault(name, answer.value), `call ${index}`).toBeNull();
    }
    for (const [name, payload] of real.all) expect(payloadFault(name, payload)).toBeNull();
  });

  it('sends the same events', () => {
    expect(fake.events).toEqual(real.events);
    expect([...new Set(real.events.map(([name]) => name))]).toEqual(['x11_unavailable', 'recording_cancelled', 'run_ended', 'script_stopped']);
    expect(real.events.filter(([name]) => name === 'run_ended')).toEqual([['run_ended', { target_type: 'script', status: 'stopped' }]]);
  });
});

it('finds the driver, which make build puts in the build folder', () => {
  expect(haveDriver, driverPath).toBe(true);
});
