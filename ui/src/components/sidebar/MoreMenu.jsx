import MenuEntry from './MenuEntry.jsx';
import MenuPanel from './MenuPanel.jsx';
import MenuSeparator from './MenuSeparator.jsx';

// The top bar's more menu: language, the dialogs it opens, the mini player, and the
// backup. The import chooser takes the place of the export and import entries.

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
  return (
    <MenuPanel testId="more-menu" layoutKey={chooserShown}>
      <MenuEntry onClick={actions.switchLanguage}>
        <span className="w-5 font-mono text-[10px] text-slate-400">{otherLanguage[0]}</span>
        <span>{otherLanguage[1]}</span>
      </MenuEntry>
      <MenuSeparator />
      <MenuEntry onClick={actions.openScheduler}>{'🕐 ' + t('sidebar.scheduler_title')}</MenuEntry>
      <MenuEntry onClick={actions.openImages}>{'🖼 ' + t('sidebar.images_title')}</MenuEntry>
      <MenuEntry onClick={actions.openMiniPlayer}>{'⊡ ' + t('sidebar.mini_player')}</MenuEntry>
      <MenuEntry onClick={actions.openUpdate}>{'↺ ' + t('updater.title')}</MenuEntry>
      <MenuSeparator />
      {chooserShown ? (
        <ImportChooser t={t} onImport={actions.startImport} onHide={actions.hideChooser} />
      ) : (
        <>
          <MenuEntry onClick={actions.startExport}>{t('data.export')}</MenuEntry>
          <MenuEntry onClick={actions.showChooser}>{t('data.import')}</MenuEntry>
        </>
      )}
    </MenuPanel>
  );
}
