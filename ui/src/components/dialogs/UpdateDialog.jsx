import { useTexts } from '../../i18n/useTexts.js';
import DialogFrame from './DialogFrame.jsx';
import { useUpdateFlow } from './useUpdateFlow.js';
import Button from '../shared/Button.jsx';

function Buttons({ children }) {
  return <div className="mt-4 flex justify-end gap-2">{children}</div>;
}

// Checks for a newer release, shows its notes, downloads and installs it with a progress
// bar and restarts into it. Lies above every other dialog; only ✕ and its buttons close it.
export default function UpdateDialog({ onClose }) {
  const { t } = useTexts();
  const { state, check, downloadAndInstall, restart } = useUpdateFlow();

  let content;
  switch (state.kind) {
    case 'checking':
      content = <p className="text-[13px] text-slate-300">{t('updater.checking')}</p>;
      break;
    case 'idle':
      content = (
        <>
          <p className="text-[13px] text-slate-200">{t('updater.up_to_date')}</p>
          <Buttons>
            <Button size="dialog" onClick={check}>{t('updater.recheck')}</Button>
            <Button size="dialog" onClick={onClose}>{t('common.close')}</Button>
          </Buttons>
        </>
      );
      break;
    case 'available':
      content = (
        <>
          <div className="rounded border border-blue-700 bg-blue-950/60 px-3 py-2 text-[13px] text-blue-200">
            {t('updater.available', { version: state.version })}
          </div>
          {state.body !== '' && (
            <pre
              data-testid="update-notes"
              className="mt-3 max-h-48 overflow-y-auto whitespace-pre-wrap rounded bg-slate-950 px-3 py-2 font-mono text-[11px] text-slate-300"
            >
              {state.body}
            </pre>
          )}
          <Buttons>
            <Button size="dialog" onClick={onClose}>{t('updater.later')}</Button>
            <Button size="dialog" tone="primary" onClick={downloadAndInstall}>
              {t('updater.download_install')}
            </Button>
          </Buttons>
        </>
      );
      break;
    case 'downloading':
      content = (
        <>
          <p className="text-[13px] text-slate-200">{t('updater.downloading', { progress: state.progress })}</p>
          <div className="mt-2 h-1.5 w-full overflow-hidden rounded bg-slate-700">
            <div
              data-testid="update-progress-bar"
              className="h-full bg-blue-500"
              style={{ width: `${state.progress}%` }}
            />
          </div>
        </>
      );
      break;
    case 'ready':
      content = (
        <>
          <p className="text-[13px] text-green-400">{t('updater.install_complete')}</p>
          <Buttons>
            <Button size="dialog" tone="primary" onClick={restart}>
              {t('updater.restart')}
            </Button>
          </Buttons>
        </>
      );
      break;
    case 'unconfigured':
      content = (
        <>
          <p data-testid="update-unconfigured" className="text-[13px] text-slate-200">
            {t('updater.not_configured')}
          </p>
          <Buttons>
            <Button size="dialog" onClick={onClose}>{t('common.close')}</Button>
          </Buttons>
        </>
      );
      break;
    default:
      content = (
        <>
          <div className="whitespace-pre-wrap break-words rounded border border-red-800 bg-red-950/60 px-3 py-2 font-mono text-[11px] text-red-300">
            {state.message}
          </div>
          <Buttons>
            <Button size="dialog" onClick={check}>{t('updater.retry')}</Button>
            <Button size="dialog" onClick={onClose}>{t('common.close')}</Button>
          </Buttons>
        </>
      );
  }

  return (
    <DialogFrame
      testId="update-dialog"
      title={t('updater.title')}
      onClose={onClose}
      closeOnBackdrop={false}
      panelClassName="w-[480px] max-w-[95vw]"
    >
      <div className="px-4 py-4">{content}</div>
    </DialogFrame>
  );
}
