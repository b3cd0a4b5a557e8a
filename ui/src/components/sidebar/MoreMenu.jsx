import { useRef } from 'react';
import { useInsideWindow } from '../shared/useInsideWindow.js';

// The top bar's more menu: language, the dialogs it opens, the mini player, and the
// backup. The import chooser takes the place of the export and import entries.

function Entry({ children, onClick }) {
  return (
    <button
      type="button"
      onClick={onClick}
      className="flex w-full items-center gap-2 px-3 py-1.5 text-left text-xs text-slate-200 hover:bg-slate-700"
    >
      {children}
    </button>
  );
}

function Separator() {
  return <div className="my-1 border-t border-slate-700" role="separator" />;
}

function ImportChooser({ t, onImport, onHide }) {
  return (
    <div className="px-3 py-1.5" data-testid="import-chooser">
      <div className="mb-1.5 text-[11px] text-slate-400">{t('data.import_method')}</div>
      <div className="flex gap-1">
        <button
          type="button"
          onClick={() => onImport('merge')}
          className="flex-1 rounded bg-blue-600 py-1 text-xs text-white hover:bg-blue-500"
        >
          {t('data.import_merge')}
        </button>
        <button
          type="button"
          onClick={() => onImport('replace')}
          className="flex-1 rounded bg-red-700 py-1 text-xs text-white hover:bg-red-600"
        >
          {t('data.import_replace')}
        </button>
        <button
          type="button"
          onClick={onHide}
          className="rounded bg-slate-700 px-2 py-1 text-xs text-slate-200 hover:bg-slate-600"
        >
          ✕
        </button>
      </div>
    </div>
  );
}

export default function MoreMenu({ t, lang, chooserShown, actions }) {
  const otherLanguage = lang === 'ja' ? ['EN', 'English'] : ['JA', '日本語'];
  const menu = useRef(null);
  useInsideWindow(menu, chooserShown);
  return (
    <div
      ref={menu}
      role="menu"
      data-testid="more-menu"
      style={{ backgroundColor: '#1e293b' }}
      className="absolute right-0 top-full z-40 mt-1 w-44 rounded border border-slate-700 py-1 shadow-lg"
    >
      <Entry onClick={actions.switchLanguage}>
        <span className="w-5 font-mono text-[10px] text-slate-400">{otherLanguage[0]}</span>
        <span>{otherLanguage[1]}</span>
      </Entry>
      <Separator />
      <Entry onClick={actions.openScheduler}>{'🕐 ' + t('sidebar.scheduler_title')}</Entry>
      <Entry onClick={actions.openImages}>{'🖼 ' + t('sidebar.images_title')}</Entry>
      <Entry onClick={actions.openMiniPlayer}>{'⊡ ' + t('sidebar.mini_player')}</Entry>
      <Entry onClick={actions.openUpdate}>{'↺ ' + t('updater.title')}</Entry>
      <Separator />
      {chooserShown ? (
        <ImportChooser t={t} onImport={actions.startImport} onHide={actions.hideChooser} />
      ) : (
        <>
          <Entry onClick={actions.startExport}>{t('data.export')}</Entry>
          <Entry onClick={actions.showChooser}>{t('data.import')}</Entry>
        </>
      )}
    </div>
  );
}
