import { useAppStore } from '../../store/useAppStore.js';
import { useTexts } from '../../i18n/useTexts.js';

function Hint({ sign, signClass, title, line }) {
  return (
    <div className="flex min-w-0 items-start gap-3">
      <span className={`shrink-0 text-lg leading-5 ${signClass}`}>{sign}</span>
      <div className="min-w-0">
        <div title={title} className="truncate text-sm font-semibold text-slate-200">
          {title}
        </div>
        <div title={line} className="truncate text-xs text-slate-400">
          {line}
        </div>
      </div>
    </div>
  );
}

// What the panel shows with nothing selected.
export default function WelcomeCard() {
  const { t } = useTexts();
  const settings = useAppStore((state) => state.settings);
  const record = settings.record_hotkey;
  const recordLine = `${record} → ${t('recording.in_progress')} → ${record} → ${t('common.save')}`;
  return (
    <div data-testid="welcome-card" className="flex h-full min-w-0 flex-col items-center justify-center gap-2 overflow-hidden px-3">
      <div className="text-5xl">⚡</div>
      <h2 className="text-2xl font-bold text-slate-100">dovrenik</h2>
      <p className="text-sm text-slate-400">{t('app.tagline')}</p>
      <div className="mt-4 flex max-w-full flex-col gap-3 rounded-lg border border-slate-700 bg-slate-800/50 p-4">
        <Hint sign="●" signClass="text-red-500" title={t('recording.start')} line={recordLine} />
        <Hint sign="◈" signClass="text-purple-400" title={t('script.new')} line={t('script.empty_hint')} />
        <Hint
          sign="▶"
          signClass="text-green-400"
          title={t('play.start_label', { key: settings.play_hotkey })}
          line={t('editor.no_macro')}
        />
      </div>
    </div>
  );
}
