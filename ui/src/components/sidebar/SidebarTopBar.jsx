import { useRef, useState } from 'react';
import MoreMenu from './MoreMenu.jsx';
import { useOutsidePress } from './useOutsidePress.js';
import { exportBackup, importBackup } from './backupActions.js';
import { exportData, importData, openMiniPlayer } from '../../native/commands.js';
import { useAppStore } from '../../store/useAppStore.js';

/** @param {{ title: string, active?: boolean, onClick: () => void, children: import('react').ReactNode }} props */
function IconButton({ title, active, onClick, children }) {
  return (
    <button
      type="button"
      title={title}
      onClick={onClick}
      className={`flex h-6 w-6 items-center justify-center rounded text-sm ${
        active ? 'bg-slate-700 text-slate-100' : 'text-slate-400 hover:bg-slate-800 hover:text-slate-100'
      }`}
    >
      {children}
    </button>
  );
}

// The product name (a click clears the selection) and the settings, help and more
// buttons; the more menu and its import chooser live here.
export default function SidebarTopBar({ t, lang, setLang, onTitleClick, openDialog, showToast }) {
  const [moreOpen, setMoreOpen] = useState(false);
  // Survives closing the menu by a press outside: only an import or its ✕ hides it.
  const [chooserShown, setChooserShown] = useState(false);
  const moreArea = useRef(null);
  useOutsidePress(
    moreOpen,
    (target) => moreArea.current !== null && moreArea.current.contains(target),
    () => setMoreOpen(false),
  );

  const closeAnd = (action) => () => {
    setMoreOpen(false);
    action();
  };
  const store = () => useAppStore.getState();
  const actions = {
    switchLanguage: closeAnd(() => setLang(lang === 'ja' ? 'en' : 'ja')),
    openScheduler: closeAnd(() => openDialog('scheduler')),
    openImages: closeAnd(() => openDialog('images')),
    openUpdate: closeAnd(() => openDialog('update')),
    openMiniPlayer: closeAnd(() => {
      Promise.resolve()
        .then(() => openMiniPlayer())
        .catch((error) => console.error(error));
    }),
    startExport: closeAnd(() => exportBackup({ exportData, showToast, t })),
    showChooser: () => setChooserShown(true),
    hideChooser: () => setChooserShown(false),
    startImport: (mode) => {
      setChooserShown(false);
      setMoreOpen(false);
      importBackup(mode, {
        importData,
        loadList: () => store().loadList(),
        loadScriptList: () => store().loadScriptList(),
        showToast,
        t,
      });
    },
  };

  return (
    <div className="flex items-center gap-1 px-2 pb-1 pt-2">
      <button
        type="button"
        onClick={onTitleClick}
        className="min-w-0 flex-1 truncate text-left text-sm font-bold text-slate-100"
      >
        dovrenik
      </button>
      <IconButton title={t('sidebar.hotkey_title')} onClick={() => openDialog('settings')}>
        ⚙
      </IconButton>
      <IconButton title={t('sidebar.help_title')} onClick={() => openDialog('help')}>
        <span className="flex h-4 w-4 items-center justify-center rounded-full border border-current text-[10px]">
          ?
        </span>
      </IconButton>
      <div ref={moreArea} className="relative">
        <IconButton title={t('sidebar.more')} active={moreOpen} onClick={() => setMoreOpen((open) => !open)}>
          ⋯
        </IconButton>
        {moreOpen && <MoreMenu t={t} lang={lang} chooserShown={chooserShown} actions={actions} />}
      </div>
    </div>
  );
}
