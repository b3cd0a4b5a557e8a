import * as commands from '../../native/commands.js';
import { MACOS_STEPS } from './platformSetup.js';

// Where input capture needs an accessibility permission: how to grant it.
export default function MacAccessibilitySection({ t }) {
  const openSettings = () => {
    commands.openAccessibilitySettings().catch((error) => console.error(error));
  };
  return (
    <div className="flex flex-col gap-2">
      <h3 className="text-[13px] font-semibold">{t('setup.macos_accessibility_title')}</h3>
      <p className="text-[12px] text-slate-400">{t('setup.macos_accessibility_body')}</p>
      <ol className="list-decimal pl-5 text-[12px] text-slate-300">
        {MACOS_STEPS.map((step) => (
          <li key={step}>{step}</li>
        ))}
      </ol>
      <button
        type="button"
        onClick={openSettings}
        className="w-full rounded-lg bg-blue-600 py-2 text-[13px] text-white hover:bg-blue-500"
      >
        {t('setup.macos_open_settings')}
      </button>
    </div>
  );
}
