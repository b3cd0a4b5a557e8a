import HelpDialog from '../dialogs/HelpDialog.jsx';
import ImageLibraryDialog from '../dialogs/ImageLibraryDialog.jsx';
import OnboardingDialog from '../dialogs/OnboardingDialog.jsx';
import PlatformSetupDialog from '../dialogs/PlatformSetupDialog.jsx';
import SchedulerDialog from '../dialogs/SchedulerDialog.jsx';
import SettingsDialog from '../dialogs/SettingsDialog.jsx';

// The dialog components the sidebar hosts, by the flag that shows them. A slot that is
// still null renders nothing while its flag is set; its dialog plugs in here.
export const hostedDialogs = {
  settings: SettingsDialog,
  update: null,
  scheduler: SchedulerDialog,
  images: ImageLibraryDialog,
  help: HelpDialog,
  onboarding: OnboardingDialog,
  platformSetup: PlatformSetupDialog,
};
