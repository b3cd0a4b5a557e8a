import { useTexts } from '../../i18n/useTexts.js';
import { REFERENCE_KEY_NAMES, referenceEntriesFor } from './referenceEntries.js';
import CopyButton from '../shared/CopyButton.jsx';

// The statement reference beside the editor; information only.
export default function ScriptReference({ width }) {
  const { t, lang } = useTexts();
  const entries = referenceEntriesFor(lang);
  return (
    <aside
      data-testid="script-reference"
      style={{ width }}
      className="shrink-0 overflow-y-auto border-l border-slate-700 bg-slate-900 text-xs"
    >
      <div className="sticky top-0 z-10 border-b border-slate-700 bg-slate-900 px-3 py-2 font-semibold text-slate-200">
        {t('ref.title')}
      </div>
      <div className="space-y-3 p-3">
        {entries.map((entry) => (
          <div key={entry.cmd} data-testid="reference-entry">
            <div className="font-mono text-[11px] font-semibold text-purple-300">{entry.cmd}</div>
            <div className="mt-0.5 text-[11px] text-slate-400">{entry.desc}</div>
            <div className="group relative mt-1">
              <pre className="overflow-x-auto whitespace-pre rounded bg-slate-950 p-2 pr-7 font-mono text-[11px] text-slate-200">
                {entry.example}
              </pre>
              <CopyButton text={entry.example} />
            </div>
          </div>
        ))}
        <div>
          <div className="mb-1 text-[11px] font-semibold text-slate-300">{t('ref.key_names')}</div>
          <div className="flex flex-wrap gap-1">
            {REFERENCE_KEY_NAMES.map((name) => (
              <span key={name} className="rounded bg-slate-700 px-1.5 py-0.5 font-mono text-[10px] text-slate-200">
                {name}
              </span>
            ))}
          </div>
        </div>
        <div className="space-y-1 border-t border-slate-700 pt-2 text-[11px] text-slate-400">
          <div>{t('ref.tip_comment')}</div>
          <div>{t('ref.tip_indent')}</div>
        </div>
      </div>
    </aside>
  );
}
