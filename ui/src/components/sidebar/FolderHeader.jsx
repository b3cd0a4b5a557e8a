// The head of a folder group: a click collapses or expands it; the ✕ that shows while
// the pointer is over it deletes the folder (its items move to the root).
export default function FolderHeader({ t, name, collapsed, onToggle, onDelete, style }) {
  return (
    <div
      style={style}
      data-folder-name={name}
      onClick={() => onToggle(name)}
      className="group flex cursor-pointer items-center gap-1 rounded px-1 text-xs text-slate-400 hover:bg-slate-800"
    >
      <span className="w-3 text-[10px]">{collapsed ? '▶' : '▼'}</span>
      <span className="min-w-0 flex-1 truncate">{'📁 ' + name}</span>
      <button
        type="button"
        title={t('sidebar.delete_folder')}
        onClick={(event) => {
          event.stopPropagation();
          onDelete(name);
        }}
        className="invisible px-1 text-slate-500 hover:text-red-400 group-hover:visible"
      >
        ✕
      </button>
    </div>
  );
}
