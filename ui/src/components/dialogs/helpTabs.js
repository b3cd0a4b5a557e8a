// The help dialog's tabs in display order, by id and the key of their label.
export const HELP_TABS = [
  { id: 'intro', labelKey: 'help.tab.intro' },
  { id: 'rec', labelKey: 'help.tab.rec' },
  { id: 'scr', labelKey: 'help.tab.scr' },
  { id: 'scheduler', labelKey: 'help.tab.scheduler' },
  { id: 'mcp', labelKey: 'help.tab.mcp' },
];

// The frame of the boxes and cards inside the tabs.
export const FRAMED = 'rounded border border-slate-700 bg-slate-800/40';
