import { useState } from 'react';
import { helpScrCatalogue } from './helpScrCatalogue.js';

// The catalogue by category; at most one category is open at a time.
export default function HelpScrCatalogue({ t }) {
  const [openIndex, setOpenIndex] = useState(null);
  return (
    <div className="flex flex-col gap-1.5">
      {helpScrCatalogue.map((category, index) => {
        const open = openIndex === index;
        return (
          <div key={category.titleKey} data-testid="help-category" className="overflow-hidden rounded border border-slate-700">
            <button
              type="button"
              aria-expanded={open}
              onClick={() => setOpenIndex(open ? null : index)}
              className="flex w-full items-center justify-between bg-slate-800/60 px-3 py-1.5 text-left text-[12px] font-semibold text-slate-200 hover:bg-slate-800"
            >
              <span>{t(category.titleKey)}</span>
              <span className="text-[10px] text-slate-500">{open ? '▲' : '▼'}</span>
            </button>
            {open && (
              <div className="flex flex-col divide-y divide-slate-800">
                {category.entries.map((entry) => (
                  <div key={entry.descKey} data-testid="help-entry" className="flex gap-3 px-3 py-1.5">
                    <pre className="w-56 shrink-0 whitespace-pre font-mono text-[11px] text-purple-300">{entry.sample}</pre>
                    <span className="text-[12px] text-slate-400">{t(entry.descKey)}</span>
                  </div>
                ))}
              </div>
            )}
          </div>
        );
      })}
    </div>
  );
}
