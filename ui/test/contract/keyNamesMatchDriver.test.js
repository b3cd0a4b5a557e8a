// The page's key names against the real driver: a name typed into the add-step form gives
// the code whose conversion to a script writes that same name back, and every name the
// script reference lists is one the script language accepts.
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { KEY_TABLE } from '../../src/components/macro/keyTable.js';
import { REFERENCE_KEY_NAMES } from '../../src/components/script/referenceEntries.js';
import { freePort, startDriver } from './driverSession.js';

const driverPath = resolve(process.env.DOVRENIK_DRIVER ?? '../build/dovrenik-driver');

// "A–Z", "F1–F12" and "NUMPAD0–NUMPAD9" stand for every name between their ends.
function expandRange(item) {
  const range = /^(.*?)(\d+|[A-Z])–\1(\d+|[A-Z])$/.exec(item);
  if (!range) return [item];
  const [, prefix, first, last] = range;
  const numbers = /\d/.test(first);
  const from = numbers ? Number(first) : first.charCodeAt(0);
  const to = numbers ? Number(last) : last.charCodeAt(0);
  const names = [];
  for (let at = from; at <= to; at += 1) names.push(prefix + (numbers ? at : String.fromCharCode(at)));
  return names;
}

it('finds the driver, which make build puts in the build folder', () => {
  expect(existsSync(driverPath), driverPath).toBe(true);
});
describe.runIf(existsSync(driverPath))('key names against the real driver', () => {
  let driver;
  beforeAll(async () => {
    driver = startDriver(driverPath, { mcp_port: await freePort() });
  });
  afterAll(() => driver.stop());

  it('the add-step form names each code as its conversion to a script does', async () => {
    await driver.call('start_recording');
    const saved = await driver.call('stop_recording', { name: 'keys' });
    expect(saved.ok).toBe(true);
    const names = [...KEY_TABLE.keys()];
    for (const [index, name] of names.entries()) {
      const step = { type: 'key_down', delay: 0, vk: KEY_TABLE.get(name) };
      const inserted = await driver.call('insert_macro_event', { id: saved.value.id, index, event: step });
      expect(inserted.ok, name).toBe(true);
    }
    const script = await driver.call('macro_to_script', { id: saved.value.id });
    expect(script.ok).toBe(true);
    const written = script.value.split('\n').slice(2);
    expect(written).toEqual(names.map((name) => `KEY_DOWN ${name}`));
    expect((await driver.call('validate_script', { content: script.value })).value).toEqual([]);
  });

  it('every key name of the script reference is one the script language knows', async () => {
    const names = REFERENCE_KEY_NAMES.flatMap(expandRange);
    expect(names).toEqual(expect.arrayContaining(['Q', '7', 'F11', 'NUMPAD5']));
    const content = names.map((name) => `KEY ${name}`).join('\n');
    expect((await driver.call('validate_script', { content })).value).toEqual([]);
  });
});
