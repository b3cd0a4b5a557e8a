import { useState } from 'react';
import { useTexts } from '../../i18n/useTexts.js';
import { useAppStore } from '../../store/useAppStore.js';
import DialogFrame from './DialogFrame.jsx';
import HelpIntroTab from './HelpIntroTab.jsx';
import HelpMcpTab from './HelpMcpTab.jsx';
import HelpRecTab from './HelpRecTab.jsx';
import HelpSchedulerTab from './HelpSchedulerTab.jsx';
import HelpScrTab from './HelpScrTab.jsx';
import { DEFAULT_MCP_PORT } from './helpMcp.js';
import { HELP_TABS } from './helpTabs.js';

// The application explained in five tabs. It shows texts and copies samples; it calls no
// command. Hot keys and port are read from the store at every drawing.
export default function HelpDialog({ onClose }) {
  const { t, lang } = useTexts();
  const recordKey = useAppStore((state) => state.settings.record_hotkey);
  const playKey = useAppStore((state) => state.settings.play_hotkey);
  const port = useAppStore((state) => state.settings.mcp_port) ?? DEFAULT_MCP_PORT;
  const [tab, setTab] = useState('intro');

  const content = {
    intro: <HelpIntroTab t={t} recordKey={recordKey} playKey={playKey} />,
    rec: <HelpRecTab t={t} recordKey={recordKey} playKey={playKey} />,
    scr: <HelpScrTab t={t} playKey={playKey} />,
    scheduler: <HelpSchedulerTab t={t} />,
    mcp: <HelpMcpTab t={t} lang={lang} port={port} />,
  }[tab];

  return (
    <DialogFrame
      testId="help-dialog"
      title={t('help.title')}
      onClose={onClose}
      panelClassName="w-[620px] max-w-full max-h-[80vh]"
    >
      <div role="tablist" className="flex shrink-0 border-b border-slate-700 px-2">
        {HELP_TABS.map(({ id, labelKey }) => {
          const current = id === tab;
          return (
            <button
              key={id}
              type="button"
              role="tab"
              aria-selected={current}
              onClick={() => setTab(id)}
              className={`-mb-px border-b-2 px-3 py-1.5 text-[12px] ${
                current ? 'border-blue-500 text-blue-300' : 'border-transparent text-slate-400 hover:text-slate-200'
              }`}
            >
              {t(labelKey)}
            </button>
          );
        })}
      </div>
      <div key={tab} role="tabpanel" data-testid="help-tab-content" className="flex min-h-0 flex-1 flex-col gap-5 overflow-y-auto px-5 py-4">
        {content}
      </div>
      <div className="flex shrink-0 items-center justify-between border-t border-slate-700 px-4 py-2">
        <span className="text-[11px] text-slate-500">{t('help.footer')}</span>
        <button
          type="button"
          onClick={onClose}
          className="rounded bg-slate-700 px-3 py-1 text-[12px] text-slate-100 hover:bg-slate-600"
        >
          {t('common.close')}
        </button>
      </div>
    </DialogFrame>
  );
}
