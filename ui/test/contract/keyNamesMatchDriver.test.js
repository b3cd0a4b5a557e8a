// The page's key names against the real driver: a name typed into the add-step form gives
// the code whose conversion to a script writes that same name back, a code without a name
// converts to its code form, which the language refuses at that line, and every name the script reference lists
// or a hot-key capture stores is one the script language accepts.
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { KEY_TABLE } from '../../src/components/macro/keyTable.js';
import { REFERENCE_KEY_NAMES } from '../../src/components/script/referenceEntries.js';
import keyNames from '../../../contract/key_names.json' with { type: 'json' };
import { freePort, startDriver } from './driverSession.js';

const driverPath = resolve(process.env.DOVRENIK_DRIVER ?? '../build/dovrenik-driver');

// "A–Z", "0–9" and "F1–F12" stand for every name between their ends.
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
    // Left Alt as older recordings stored it, Num Lock, the keypad's 1 and the ; key.
    const unnamed = [[164, 'VK_0xA4'], [144, 'VK_0x90'], [97, 'VK_0x61'], [186, 'VK_0xBA']];
    const steps = [...names.map((name) => KEY_TABLE.get(name)), ...unnamed.map(([code]) => code)];
    for (const [index, vk] of steps.entries()) {
      const step = { type: 'key_down', delay: 0, vk };
      const inserted = await driver.call('insert_macro_event', { id: saved.value.id, index, event: step });
      expect(inserted.ok, String(vk)).toBe(true);
    }
    const script = await driver.call('macro_to_script', { id: saved.value.id });
    expect(script.ok).toBe(true);
    const written = script.value.split('\n').slice(2);
    expect(written).toEqual([...names, ...unnamed.map(([, name]) => name)].map((name) => `KEY_DOWN ${name}`));
    const refused = unnamed.map(([, name], at) => ({
      line: 2 + names.length + at + 1,
      message: `不明なキー: '${name}' (例: A, ENTER, CTRL, SHIFT, F1…F12)`,
    }));
    expect((await driver.call('validate_script', { content: script.value })).value).toEqual(refused);
  });

  it('every key name of the script reference and of the hot-key capture is one the script language knows', async () => {
    const names = [...REFERENCE_KEY_NAMES.flatMap(expandRange), ...keyNames.hotkeyCapture.map(({ name }) => name)];
    expect(names).toEqual(expect.arrayContaining(['Q', '7', 'F11', 'PAGEDOWN', 'PRINTSCREEN']));
    const content = names.map((name) => `KEY ${name}`).join('\n');
    expect((await driver.call('validate_script', { content })).value).toEqual([]);
  });
});
