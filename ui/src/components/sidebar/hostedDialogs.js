import ImageLibraryDialog from '../dialogs/ImageLibraryDialog.jsx';
import SchedulerDialog from '../dialogs/SchedulerDialog.jsx';
import SettingsDialog from '../dialogs/SettingsDialog.jsx';

// The dialog components the sidebar hosts, by the flag that shows them. A slot that is
// still null renders nothing while its flag is set; its dialog plugs in here.
export const hostedDialogs = {
  settings: SettingsDialog,
  update: null,
  scheduler: SchedulerDialog,
  images: ImageLibraryDialog,
  help: null,
  onboarding: null,
  platformSetup: null,
};
