// The samples that the script reference and the help dialog offer to copy, against the real
// parser: each one is a script the language takes as it stands.
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { helpScrCatalogue } from '../../src/components/dialogs/helpScrCatalogue.js';
import { ENGLISH_REFERENCE, JAPANESE_REFERENCE } from '../../src/components/script/referenceEntries.js';
import { freePort, startDriver } from './driverSession.js';

const driverPath = resolve(process.env.DOVRENIK_DRIVER ?? '../build/dovrenik-driver');

const SAMPLES = [
  ...ENGLISH_REFERENCE.map((entry) => [`reference (English) ${entry.cmd}`, entry.example]),
  ...JAPANESE_REFERENCE.map((entry) => [`reference (Japanese) ${entry.cmd}`, entry.example]),
  ...helpScrCatalogue.flatMap((category) => category.entries.map((entry) => [`help ${entry.descKey}`, entry.sample])),
];

describe.runIf(existsSync(driverPath))('statement samples against the real driver', () => {
  let driver;
  beforeAll(async () => {
    driver = startDriver(driverPath, { mcp_port: await freePort() });
  });
  afterAll(() => driver.stop());

  it('every sample parses without an error', async () => {
    expect(SAMPLES).toHaveLength(40 + 40 + 55);
    const refused = [];
    for (const [label, sample] of SAMPLES) {
      const answer = await driver.call('validate_script', { content: sample });
      expect(answer.ok, label).toBe(true);
      if (answer.value.length > 0) refused.push([label, sample, answer.value]);
    }
    expect(refused).toEqual([]);
  });
});
