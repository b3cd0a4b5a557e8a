// Which hosted dialog is open, how they stack, and the first-run rule.

export const HELP_SEEN_KEY = 'dovrenik_help_seen';
export const ONBOARDING_KEY = 'dovrenik_onboarding_v1';
export const PLATFORM_SETUP_KEY = 'dovrenik_platform_setup_v1';

// Ordinary dialogs share one layer; a later one in this list lies above an earlier one.
// The update dialog sits on a layer of its own above them all.
export const DIALOG_ORDER = [
  'settings',
  'update',
  'scheduler',
  'images',
  'help',
  'onboarding',
  'platformSetup',
];
const ORDINARY_LAYER = 50;
const UPDATE_LAYER = 200;

export function dialogLayer(name) {
  if (name === 'update') return UPDATE_LAYER;
  return ORDINARY_LAYER + DIALOG_ORDER.indexOf(name);
}

function isSet(storage, key) {
  const value = storage.getItem(key);
  return typeof value === 'string' && value !== '';
}

export function platformSetupDue(onboardingOpen, storage) {
  return !onboardingOpen && !isSet(storage, PLATFORM_SETUP_KEY);
}

// The flags when the sidebar mounts: help until it was closed once, onboarding until
// it was finished, and platform setup by the first-run rule.
export function initialDialogFlags(storage) {
  const onboarding = !isSet(storage, ONBOARDING_KEY);
  return {
    settings: false,
    update: false,
    scheduler: false,
    images: false,
    help: !isSet(storage, HELP_SEEN_KEY),
    onboarding,
    platformSetup: platformSetupDue(onboarding, storage),
  };
}
