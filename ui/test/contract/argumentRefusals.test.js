// Every command's argument refusals, made from contract/commands.json: for each argument,
// in the command's order, the call that leaves it out and calls that give it a value of
// the wrong kind (the arguments before it valid, those after it absent), plus a payload
// that is not an object. Each call is sent to the real driver and to the fake native
// side, straight and, where the page's function can make that call, through the page's
// command client; every route must answer alike. No call here reaches a command's body,
// except those of the command that reads no arguments.
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import contract from '../../../contract/commands.json' with { type: 'json' };
import * as client from '../../src/native/commands.js';
import { createFakeNative } from '../../src/testing/fakeNative.js';
import { freePort, startDriver } from './driverSession.js';

const driverPath = resolve(process.env.DOVRENIK_DRIVER ?? '../build/dovrenik-driver');
const haveDriver = existsSync(driverPath);
it('finds the driver, which make build puts in the build folder', () => {
  expect(haveDriver, driverPath).toBe(true);
});

const SCHEDULE_INPUT = { name: 'daily', target_type: 'macro', target_id: 'x', trigger_type: 'interval',
  interval_secs: 60, speed: 1, loop_count: 1 };
const nested = (depth) => (depth === 0 ? 'x' : [nested(depth - 1)]);

// A value each kind reads, and values it refuses.
const VALID = { String: 'x', OptionalString: 'x', Boolean: true, Float: 1, U16: 1, U32: 1, U64: 1, Index: 0,
  Event: { type: 'wait', delay: 5 }, Record: SCHEDULE_INPUT };
const WRONG = {
  String: [5, null, ['x'], nested(129)],
  OptionalString: [5, { text: 'x' }],
  Boolean: ['true', 1, null],
  Float: ['fast', true, null],
  U16: [65536, -1, 1.5, '1'],
  U32: [4294967296, -1, 2.5, null],
  U64: [-1, 0.5, 'x'],
  Index: [-1, 1.5, '0', false],
  Event: ['wait', [], {}, { type: 'jump', delay: 1 }, { type: 5, delay: 1 }, { type: 'wait' },
    { type: 'mouse_move', delay: 1, x: 1 }, { type: 'scroll', delay: 1, x: 0, y: 0, delta_x: 0 },
    { type: 'wait', delay: nested(130) }],
  Record: [5, 'daily', [], [1, 2], { name: 'n' }, { ...SCHEDULE_INPUT, speed: 'fast' },
    { ...SCHEDULE_INPUT, loop_count: -1 }, { ...SCHEDULE_INPUT, run_at: 7 }, { ...SCHEDULE_INPUT, interval_secs: 1.5 },
    { ...SCHEDULE_INPUT, speed: 'fast', loop_count: -1 }],
};

const camelCase = (name) => name.replace(/_([a-z0-9])/g, (_, letter) => letter.toUpperCase());
const pageCommands = new Set(contract.page);

// [command, payload, positional parameters of the page's function or null]
function casesOf(command) {
  const declared = command.arguments;
  if (declared === 'ignored') return [[command.name, { id: 5, extra: [] }, null], [command.name, [], null]];
  const cases = [];
  const throughPage = (payload, missingDefault) =>
    (pageCommands.has(command.name) && !missingDefault ? declared.map(({ key }) => payload[key]) : null);
  declared.forEach((argument, index) => {
    const before = Object.fromEntries(declared.slice(0, index).map(({ key, kind }) => [key, VALID[kind]]));
    if (argument.kind !== 'OptionalString') {
      cases.push([command.name, before, throughPage(before, 'pageDefault' in argument)]);
    }
    for (const wrong of WRONG[argument.kind]) {
      const payload = { ...before, [argument.key]: wrong };
      cases.push([command.name, payload, throughPage(payload, false)]);
    }
  });
  if (declared.length && declared[0].kind !== 'OptionalString') cases.push([command.name, ['x'], null]);
  return cases;
}

const CASES = contract.commands.flatMap(casesOf);

const settle = (promise) => promise.then((value) => ({ ok: true, value }), (value) => ({ ok: false, value }));

// The page's client over a given bridge: the transport reads window.__dovrenik per call.
function throughClient(invoke, name, parameters) {
  globalThis.window = { __dovrenik: { label: 'main', invoke, listen: () => Promise.resolve(() => {}) } };
  return settle(client[camelCase(name)](...parameters));
}

describe.runIf(haveDriver)('argument refusals of every command', () => {
  let driver;
  let fake;
  beforeAll(async () => {
    const settings = { mcp_port: await freePort() };
    driver = startDriver(driverPath, settings);
    fake = createFakeNative({ seed: { settings } }).bridgeFor('main');
  });
  afterAll(async () => {
    delete globalThis.window;
    await driver?.stop();
  });

  it('answers each refusal alike on the driver, the fake and through the page client', async () => {
    for (const [name, payload, parameters] of CASES) {
      const sent = JSON.parse(JSON.stringify(payload));
      const label = `${name} ${JSON.stringify(sent).slice(0, 120)}`;
      const real = await driver.call(name, sent);
      if (Array.isArray(command(name).arguments)) {
        expect(real.ok, label).toBe(false);
        expect(real.value, label).toMatch(/^invalid args `/);
      }
      expect(await settle(fake.invoke(name, structuredClone(sent))), label).toEqual(real);
      if (parameters) {
        const pageToDriver = await throughClient((n, args) => driver.call(n, args).then(
          (answer) => (answer.ok ? answer.value : Promise.reject(answer.value))), name, parameters);
        expect(pageToDriver, `${label} through the page client to the driver`).toEqual(real);
        const pageToFake = await throughClient((n, args) => fake.invoke(n, args), name, parameters);
        expect(pageToFake, `${label} through the page client to the fake`).toEqual(real);
      }
    }
  });
});

function command(name) {
  return contract.commands.find((entry) => entry.name === name);
}
