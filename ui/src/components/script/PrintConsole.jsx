import { useEffect, useRef } from 'react';
import { useTexts } from '../../i18n/useTexts.js';

// The lines that script runs printed; hidden while there are none.
export default function PrintConsole({ lines, onClear }) {
  const { t } = useTexts();
  const endRef = useRef(null);

  useEffect(() => {
    endRef.current?.scrollIntoView?.({ block: 'end', behavior: 'smooth' });
  }, [lines]);

  if (!lines || lines.length === 0) return null;
  return (
    <div data-testid="print-console" className="border-t border-slate-700 bg-slate-950">
      <div className="flex items-center justify-between px-3 py-1 text-xs text-slate-400">
        <span>{t('console.title')}</span>
        <button
          type="button"
          title={t('console.clear')}
          className="rounded px-1.5 py-0.5 text-[11px] hover:bg-slate-700"
          onClick={onClear}
        >
          {t('console.clear')}
        </button>
      </div>
      <div className="max-h-32 overflow-y-auto px-3 pb-2 font-mono text-xs text-green-400">
        {lines.map((line, index) => (
          <div key={index} className="whitespace-pre-wrap break-all">
            {line}
          </div>
        ))}
        <div ref={endRef} />
      </div>
    </div>
  );
}
