import HelpDialog from '../dialogs/HelpDialog.jsx';
import ImageLibraryDialog from '../dialogs/ImageLibraryDialog.jsx';
import OnboardingDialog from '../dialogs/OnboardingDialog.jsx';
import PlatformSetupDialog from '../dialogs/PlatformSetupDialog.jsx';
import SchedulerDialog from '../dialogs/SchedulerDialog.jsx';
import SettingsDialog from '../dialogs/SettingsDialog.jsx';
import UpdateDialog from '../dialogs/UpdateDialog.jsx';

// The dialog components the sidebar hosts, by the flag that shows them.
export const hostedDialogs = {
  settings: SettingsDialog,
  update: UpdateDialog,
  scheduler: SchedulerDialog,
  images: ImageLibraryDialog,
  help: HelpDialog,
  onboarding: OnboardingDialog,
  platformSetup: PlatformSetupDialog,
};
