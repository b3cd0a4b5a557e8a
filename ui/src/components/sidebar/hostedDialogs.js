// The dialog components the sidebar hosts, by the flag that shows them. A slot that is
// still null renders nothing while its flag is set; its dialog plugs in here.
export const hostedDialogs = {
  settings: null,
  update: null,
  scheduler: null,
  images: null,
  help: null,
  onboarding: null,
  platformSetup: null,
};
