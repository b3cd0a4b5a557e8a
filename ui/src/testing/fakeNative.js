// The fake native side at the level of `window.__dovrenik`: the in-memory model of the
// commands (fakeModel.js) behind a transport that records every call and registration in
// order, can fail, hold back (delay) or release answers in any order, and sends any event
// to every window that listens. Unit, component and browser tests share it.
//
//   const fake = createFakeNative({ seed: { macros: [...] } });
//   fake.install(window, 'main');          // window.__dovrenik for this copy of the page
//   fake.calls / fake.callsOf('list_macros') / fake.registrations
//   fake.failNext('start_playback', 'text') / fake.fail('list_macros', 'text')
//   const held = fake.hold('start_playback'); ...; held.release()   // or fake.releaseAll()
//   fake.emit('playback_progress', { step_index: 0, total: 3 })
//   fake.finishRun('macro')                // the running playback ends: run_ended, playback_stopped
//   fake.finishRun('script', 'error')      // ... ended by a failing statement
//   fake.pressHotkey('F9')                 // what the native listener makes of a real press
//   fake.override('plugin:updater|download_and_install', (args, send, state, channels) => {
//     channels.onEvent({ event: 'Started', data: { contentLength: 3000 } }); ... })
//
//   fake.sendOnChannel('plugin:updater|download_and_install', 'onEvent', message)
//
// "plugin:" names answer as the native side does: the framework operations the page uses
// are modelled (app identity, event registration, window drag, opening an address, the
// restart, and the updater over the model's feed); the event sending is allowed but not
// supported until overridden; any other "plugin:" name is refused as the permission table
// refuses it. A function among a call's top-level arguments is a channel: the body gets it
// in `channels` under its key, and the call is recorded with {"__dovrenikChannel": n} in
// its place.
//
// What the model answers and the events it sends are held to the contract description
// (contract/records.json): an answer of another shape rejects the call with a text that
// says so, an event of another shape is thrown where it is sent. What a test overrides or
// emits itself is passed on as it is.
import app from '../../../config/app.json' with { type: 'json' };
import { argumentError } from './fakeArguments.js';
import { createFakeModel } from './fakeModel.js';
import { REPLAYED_EVENTS } from '../native/generated/events.js';
import { answerFault, isDescribedCommand, payloadFault } from './shapes.js';

const OPENABLE = /^((mailto:\w+)|(tel:\w+)|(https?:\/\/\w+)).+/;
const NOT_SUPPORTED = ['plugin:event|emit', 'plugin:event|emit_to'];

function pluginBodies(nextId) {
  return {
    'plugin:app|name': () => app.productName,
    'plugin:app|version': () => app.version,
    'plugin:app|identifier': () => app.identifier,
    'plugin:event|listen': () => nextId(),
    'plugin:event|unlisten': () => null,
    'plugin:window|start_dragging': () => null,
    'plugin:process|restart': (_, __, state) => {
      state.restarts = (state.restarts ?? 0) + 1;
      return null;
    },
    'plugin:shell|open': (args) => {
      if (typeof args.path !== 'string' || args.path === '') {
        throw 'invalid args `path` for command `plugin:shell|open`: a non-empty text is required';
      }
      if (!OPENABLE.test(args.path)) throw `このアドレスは開けません: ${args.path}`;
      return null;
    },
  };
}

// The arguments as recorded and sent on (functions replaced by channel marks) and the
// functions by key.
function splitChannels(args, nextChannel) {
  const channels = {};
  if (args === undefined) return { sent: {}, channels };
  if (args === null || typeof args !== 'object' || Array.isArray(args)) {
    return { sent: JSON.parse(JSON.stringify(args)), channels };
  }
  const sent = {};
  for (const [key, value] of Object.entries(args)) {
    if (typeof value === 'function') {
      channels[key] = (message) => value(structuredClone(message));
      sent[key] = { __dovrenikChannel: nextChannel() };
    } else {
      sent[key] = value;
    }
  }
  return { sent: JSON.parse(JSON.stringify(sent)), channels };
}

/**
 * @param {{ seed?: object, clock?: () => Date, autoRelease?: boolean }} [options]
 */
export function createFakeNative({ seed, clock, autoRelease = true } = {}) {
  const model = createFakeModel(seed, clock);
  const calls = [];
  const registrations = [];
  const windows = new Map(); // label -> Map(eventName -> Map(id -> handler))
  const failures = new Map(); // name -> [{ error, once }]
  const holds = new Map(); // name -> count of calls to hold back
  const held = [];
  const overrides = new Map();
  let nextListenerId = 1;
  let nextChannelId = 1;
  const channelsOfCall = new WeakMap(); // call record -> its channels by argument key
  const plugins = pluginBodies(() => nextListenerId++);
  // As the native side does: the last payload of a replayed event is kept and handed once
  // to the first listener of that event that the main window registers after it was
  // sent.
  const replayedEvents = new Set(REPLAYED_EVENTS);
  const heldReplays = new Map(); // event -> { payload }
  // A session without an X display is told so at start, before the page listens.
  if (seed?.xDisplay === false) heldReplays.set('x11_unavailable', { payload: null });

  function emit(name, payload) {
    if (replayedEvents.has(name)) heldReplays.set(name, { payload });
    for (const [label, events] of windows) {
      const handlers = events.get(name);
      if (!handlers) continue;
      for (const handler of [...handlers.values()]) {
        try {
          handler({ event: name, payload: structuredClone(payload) });
        } catch (error) {
          console.error(`fake native: handler of ${name} in ${label} failed`, error);
        }
      }
    }
  }

  // The model's events, held to the description where they are sent.
  const checkedSend = (send) => (event, payload) => {
    const fault = payloadFault(event, payload);
    if (fault) throw new Error(`fake native side: ${fault}`);
    send(event, payload);
  };

  // Events that a command sends go out after its answer, as from a native worker.
  function answer(name, args, channels = {}) {
    const sent = [];
    const send = (event, payload) => sent.push([event, payload]);
    let outcome;
    const failure = failures.get(name)?.[0];
    const isPlugin = name.startsWith('plugin:');
    if (failure) {
      if (failure.once) failures.get(name).shift();
      outcome = { ok: false, value: failure.error };
    } else if (isPlugin && !overrides.has(name) && NOT_SUPPORTED.includes(name)) {
      outcome = { ok: false, value: `${name} is not supported` };
    } else if (isPlugin && !overrides.has(name) && !(name in plugins) && !(name in model.bodies)) {
      outcome = { ok: false, value: `Command ${name} not allowed by ACL` };
    } else if (!isPlugin && !overrides.has(name) && !(name in model.bodies)) {
      outcome = { ok: false, value: `Command ${name} not found` };
    } else {
      const refusal = argumentError(name, args);
      if (refusal) {
        outcome = { ok: false, value: refusal };
      } else {
        try {
          const body = overrides.get(name) ?? plugins[name] ?? model.bodies[name];
          const modelled = body === model.bodies[name];
          const sending = modelled ? checkedSend(send) : send;
          const value = body(args, sending, model.state, channels);
          const checked = modelled && isDescribedCommand(name);
          const fault = checked ? answerFault(name, value === undefined ? null : value) : null;
          outcome = fault ? { ok: false, value: `fake native side: ${fault}` } : { ok: true, value };
        } catch (error) {
          outcome = { ok: false, value: error };
        }
      }
    }
    return { outcome, sent };
  }

  function settle({ outcome, sent }, resolve, reject) {
    if (outcome.ok) resolve(outcome.value === undefined ? null : outcome.value);
    else reject(outcome.value);
    if (sent.length) setTimeout(() => sent.forEach(([event, payload]) => emit(event, payload)), 0);
  }

  function invoke(label, name, args) {
    let copy;
    let channels;
    try {
      ({ sent: copy, channels } = splitChannels(args, () => nextChannelId++));
    } catch (error) {
      return Promise.reject(String(error));
    }
    const call = { label, name, args: copy };
    calls.push(call);
    channelsOfCall.set(call, channels);
    return new Promise((resolve, reject) => {
      // The answer is computed when it is released, so a held call sees the state of then.
      const run = () => settle(answer(name, copy, channels), resolve, reject);
      const toHold = holds.get(name) ?? 0;
      if (toHold > 0) {
        holds.set(name, toHold - 1);
        held.push({ name, args: copy, run });
        heldChanged();
      } else if (autoRelease) {
        queueMicrotask(run);
      }
    });
  }

  let heldWaiters = [];
  function heldChanged() {
    const waiters = heldWaiters;
    heldWaiters = [];
    waiters.forEach((wake) => wake());
  }

  function listen(label, name, handler) {
    const id = nextListenerId++;
    if (!windows.has(label)) windows.set(label, new Map());
    const events = windows.get(label);
    if (!events.has(name)) events.set(name, new Map());
    events.get(name).set(id, handler);
    registrations.push({ label, name, callIndex: calls.length });
    const remove = () => events.get(name)?.delete(id);
    if (label === 'main' && heldReplays.has(name)) {
      const { payload } = heldReplays.get(name);
      heldReplays.delete(name);
      setTimeout(() => {
        if (events.get(name)?.has(id)) handler({ event: name, payload });
      }, 0);
    }
    return Promise.resolve(remove);
  }

  function bridgeFor(label) {
    return Object.freeze({
      label,
      invoke: (name, args) => invoke(label, name, args),
      listen: (name, handler) => listen(label, name, handler),
    });
  }

  return {
    model,
    state: model.state,
    calls,
    registrations,
    callsOf: (name) => calls.filter((entry) => entry.name === name),
    bridgeFor,
    install(target = window, label = 'main') {
      Object.defineProperty(target, '__dovrenik', {
        value: bridgeFor(label), configurable: true, writable: true,
      });
      return target.__dovrenik;
    },
    // Listeners registered now, per window label and event name.
    listenerCount(name, label) {
      let count = 0;
      for (const [windowLabel, events] of windows) {
        if (label === undefined || label === windowLabel) count += events.get(name)?.size ?? 0;
      }
      return count;
    },
    emit,
    fail(name, error) {
      failures.set(name, [{ error, once: false }]);
    },
    failNext(name, error) {
      if (!failures.has(name)) failures.set(name, []);
      failures.get(name).push({ error, once: true });
    },
    clearFailures() {
      failures.clear();
    },
    // Replaces one command's body: (args, send, state) => value, throwing the error text.
    override(name, body) {
      overrides.set(name, body);
    },
    // The next `count` calls of `name` wait until released; returns a handle on them.
    hold(name, count = 1) {
      holds.set(name, (holds.get(name) ?? 0) + count);
      return {
        release: () => {
          const index = held.findIndex((entry) => entry.name === name);
          if (index < 0) return false;
          held.splice(index, 1)[0].run();
          return true;
        },
      };
    },
    held,
    // Releases held answers in the given order of their indexes into `held` (default:
    // newest first, the reverse of the calls).
    releaseHeld(order) {
      const entries = [...held];
      held.length = 0;
      const sequence = order ? order.map((i) => entries[i]) : entries.reverse();
      sequence.forEach((entry) => entry.run());
    },
    releaseAll() {
      const entries = [...held];
      held.length = 0;
      entries.forEach((entry) => entry.run());
    },
    // Resolves once at least `count` calls are held.
    waitForHeld(count = 1) {
      return new Promise((resolve) => {
        const check = () => (held.length >= count ? resolve() : heldWaiters.push(check));
        check();
      });
    },
    // Sends `message` on the channel that the latest call of `name` passed as `key`.
    sendOnChannel(name, key, message) {
      const call = calls.filter((entry) => entry.name === name).at(-1);
      channelsOfCall.get(call)?.[key]?.(message);
    },
    finishRun(kind, status = 'ok') {
      return model.finishRun(kind, checkedSend(emit), status);
    },
    pressHotkey(key) {
      model.pressHotkey(key, checkedSend(emit));
    },
  };
}
