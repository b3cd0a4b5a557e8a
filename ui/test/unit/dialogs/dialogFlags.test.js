import { describe, expect, it } from 'vitest';
import { DIALOG_ORDER, dialogLayer, initialDialogFlags } from '../../../src/components/dialogs/dialogFlags.js';

const storageOf = (entries) => ({ getItem: (key) => (key in entries ? entries[key] : null) });

describe('first-run flags', () => {
  it.each([
    ['a first start', {}, { help: true, onboarding: true, platformSetup: false }],
    [
      'onboarding done, platform not checked',
      { dovrenik_onboarding_v1: '1' },
      { help: true, onboarding: false, platformSetup: true },
    ],
    [
      'everything seen',
      { dovrenik_onboarding_v1: '1', dovrenik_platform_setup_v1: '1', dovrenik_help_seen: '1' },
      { help: false, onboarding: false, platformSetup: false },
    ],
    [
      'empty values count as unset',
      { dovrenik_onboarding_v1: '', dovrenik_platform_setup_v1: '', dovrenik_help_seen: '' },
      { help: true, onboarding: true, platformSetup: false },
    ],
  ])('%s', (_, entries, expected) => {
    const flags = initialDialogFlags(storageOf(entries));
    expect({ help: flags.help, onboarding: flags.onboarding, platformSetup: flags.platformSetup }).toEqual(expected);
    expect(flags.settings || flags.update || flags.scheduler || flags.images).toBe(false);
  });
});

describe('dialog layers', () => {
  it('stacks later dialogs above earlier ones and the update dialog above all', () => {
    const ordinary = DIALOG_ORDER.filter((name) => name !== 'update').map(dialogLayer);
    expect([...ordinary].sort((a, b) => a - b)).toEqual(ordinary);
    expect(new Set(ordinary).size).toBe(ordinary.length);
    expect(dialogLayer('update')).toBeGreaterThan(Math.max(...ordinary));
  });
});
