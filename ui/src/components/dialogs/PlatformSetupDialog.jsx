import { useEffect, useState } from 'react';
import { useTexts } from '../../i18n/useTexts.js';
import * as commands from '../../native/commands.js';
import { PLATFORM_SETUP_KEY } from './dialogFlags.js';
import FirstRunCard from './FirstRunCard.jsx';
import LinuxSetupSection from './LinuxSetupSection.jsx';
import MacAccessibilitySection from './MacAccessibilitySection.jsx';
import { setupCardNeeded } from './platformSetup.js';

// Asks which outside programs are present. Nothing is drawn until the answer; when
// nothing is needed (or the check fails) it closes by itself. Either way of closing
// remembers that it was seen.
export default function PlatformSetupDialog({ onClose }) {
  const { t } = useTexts();
  const [status, setStatus] = useState(/** @type {import('../../native/generated/types.js').PlatformSetupStatus | null} */ (null));

  const close = () => {
    window.localStorage.setItem(PLATFORM_SETUP_KEY, '1');
    onClose();
  };

  useEffect(() => {
    let live = true;
    commands.checkPlatformSetup().then(
      (answer) => {
        if (!live) return;
        if (setupCardNeeded(answer)) setStatus(answer);
        else close();
      },
      (error) => {
        console.error('platform check failed:', error);
        if (live) close();
      },
    );
    return () => {
      live = false;
    };
    // The check runs once per opening, whatever the host's callback is meanwhile.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- see above
  }, []);

  if (status === null) return null;

  return (
    <FirstRunCard testId="platform-setup-dialog" label={t('setup.title')} widthClass="max-w-md">
      <h2 className="text-base font-semibold">{t('setup.title')}</h2>
      <p className="mb-4 text-[12px] text-slate-400">{t('setup.subtitle')}</p>
      {status.os === 'linux' && <LinuxSetupSection t={t} status={status} />}
      {status.os === 'macos' && status.accessibility_granted === false && <MacAccessibilitySection t={t} />}
      <button
        type="button"
        onClick={close}
        className="mt-4 w-full rounded-lg bg-slate-700 py-2 text-[13px] text-slate-100 hover:bg-slate-600"
      >
        {t('setup.close')}
      </button>
    </FirstRunCard>
  );
}
