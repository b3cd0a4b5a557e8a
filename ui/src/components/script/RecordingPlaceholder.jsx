import { useTexts } from '../../i18n/useTexts.js';

export default function RecordingPlaceholder() {
  const { t } = useTexts();
  return (
    <div data-testid="recording-placeholder" className="flex h-full flex-col items-center justify-center gap-2">
      <div className="animate-pulse text-5xl">🔴</div>
      <div className="text-base text-slate-200">{t('editor.recording')}</div>
      <div className="text-xs text-slate-400">{t('editor.recording_hint')}</div>
    </div>
  );
}
