import CopyIcon from '../shared/CopyIcon.jsx';
import MenuEntry from './MenuEntry.jsx';
import MenuPanel from './MenuPanel.jsx';
import MenuSeparator from './MenuSeparator.jsx';

// The menu of one row: its actions on the main page, the folder choice on the folder
// page. Clicks inside never reach the row.

/** @param {{ icon: import('react').ReactNode, label: string, danger?: boolean, onClick: () => void }} props */
function Entry({ icon, label, danger, onClick }) {
  return (
    <MenuEntry danger={danger} onClick={onClick}>
      <span className="w-4 text-center">{icon}</span>
      <span className="truncate">{label}</span>
    </MenuEntry>
  );
}

function MainPage({ t, item, actions }) {
  const inFolder = typeof item.folder === 'string' && item.folder !== '';
  return (
    <>
      <Entry icon="✏" label={t('common.rename')} onClick={actions.rename} />
      <Entry icon={<CopyIcon />} label={t('common.duplicate')} onClick={actions.duplicate} />
      <MenuSeparator />
      <Entry icon="📁" label={t('sidebar.folder_assign')} onClick={actions.showFolders} />
      {inFolder && (
        <Entry icon="✕" label={t('sidebar.remove_from_folder')} danger onClick={actions.removeFromFolder} />
      )}
      <MenuSeparator />
      <Entry icon="🗑" label={t('common.delete')} danger onClick={actions.remove} />
    </>
  );
}

function FolderPage({ t, folders, folderText, actions }) {
  const trimmed = folderText.trim();
  return (
    <>
      <button
        type="button"
        onClick={actions.back}
        className="w-full px-3 py-1.5 text-left text-xs text-slate-300 hover:bg-slate-700"
      >
        {'← ' + t('sidebar.folder_back')}
      </button>
      <MenuSeparator />
      {folders.map((name) => (
        <Entry key={name} icon="📁" label={name} onClick={() => actions.assign(name)} />
      ))}
      {folders.length > 0 && <MenuSeparator />}
      <div className="px-3 pb-1 pt-0.5 text-[11px] text-slate-400">
        {'+ ' + t('sidebar.folder_create')}
      </div>
      <div className="flex gap-1 px-2 pb-2">
        <input
          autoFocus
          type="text"
          value={folderText}
          placeholder={t('sidebar.folder_placeholder')}
          onChange={(event) => actions.setFolderText(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') {
              event.preventDefault();
              if (trimmed !== '') actions.assign(trimmed);
            } else if (event.key === 'Escape') {
              event.preventDefault();
              actions.close();
            }
          }}
          className="min-w-0 flex-1 rounded border border-slate-600 bg-slate-900 px-1.5 py-0.5 text-xs text-slate-100 outline-none focus:border-slate-400"
        />
        <button
          type="button"
          disabled={trimmed === ''}
          onClick={() => actions.assign(trimmed)}
          className="rounded bg-blue-600 px-2 text-xs text-white hover:bg-blue-500 disabled:cursor-not-allowed disabled:opacity-40"
        >
          {t('common.create')}
        </button>
      </div>
    </>
  );
}

export default function ItemMenu({ t, item, page, folders, folderText, actions }) {
  const stop = (event) => event.stopPropagation();
  return (
    <MenuPanel testId="item-menu" layoutKey={page} onClick={stop} onPointerDown={stop}>
      {page === 'folder' ? (
        <FolderPage t={t} folders={folders} folderText={folderText} actions={actions} />
      ) : (
        <MainPage t={t} item={item} actions={actions} />
      )}
    </MenuPanel>
  );
}
