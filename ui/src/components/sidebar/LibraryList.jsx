import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import ItemRow from './ItemRow.jsx';
import ItemMenu from './ItemMenu.jsx';
import RenameField from './RenameField.jsx';
import FolderHeader from './FolderHeader.jsx';
import { buildListRows, folderNames, itemsInFolder } from './folderGroups.js';
import { useNameSearch } from './useNameSearch.js';
import { decideRename } from './naming.js';
import { ROW_HEIGHT, visibleRange } from './listWindow.js';
import { useDragReorder } from './useDragReorder.js';
import { useOutsidePress } from './useOutsidePress.js';
import { errorText, logFailure } from '../shared/failures.js';

const logRefusal = logFailure('library');

function isMenuAnchorOf(target, id) {
  const anchor = target && target.closest ? target.closest('[data-menu-anchor]') : null;
  return anchor !== null && anchor.getAttribute('data-menu-anchor') === id;
}

// The list area of one tab: search, folder groups, rows with their item menu and the
// rename field, drag ordering. `items` is the whole list of the tab in display order.
export default function LibraryList({
  t,
  kind,
  items,
  library,
  selectedItemId,
  searchText,
  onSearchChange,
  collapsedFolders,
  onToggleFolder,
  onSelectItem,
  onMove,
  emptyTitle,
  emptyHint,
  noMatchText,
}) {
  const [renaming, setRenaming] = useState(null);
  const [menu, setMenu] = useState(null);
  const scrollRef = useRef(null);
  const [viewport, setViewport] = useState({ top: 0, height: 0 });

  const matching = useNameSearch(items, searchText);
  const rows = useMemo(() => buildListRows(matching, collapsedFolders), [matching, collapsedFolders]);

  const renamingRef = useRef(renaming);
  renamingRef.current = renaming;
  const { onGripPointerDown, isDragClick } = useDragReorder({
    containerRef: scrollRef,
    canStart: () => renamingRef.current === null,
    onDrop: onMove,
  });

  const empty = items.length === 0;
  useEffect(() => {
    const element = scrollRef.current;
    if (!element) return undefined;
    const measure = () => setViewport({ top: element.scrollTop, height: element.clientHeight });
    measure();
    if (typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [empty]);

  useOutsidePress(
    menu !== null,
    (target) => menu !== null && isMenuAnchorOf(target, menu.id),
    () => setMenu(null),
  );

  const closeMenuOf = (id) => setMenu((current) => (current && current.id === id ? null : current));

  const onSelect = useCallback(
    (item) => {
      if (isDragClick() || (renamingRef.current && renamingRef.current.id === item.id)) return;
      onSelectItem(item);
    },
    [isDragClick, onSelectItem],
  );
  const onToggleMenu = useCallback((id) => {
    setMenu((current) => (current && current.id === id ? null : { id, page: 'main', folderText: '' }));
  }, []);

  // All the calls start at once. Each lists again when it is done, and the listing that
  // answers last wins, which may have been read before another change landed; one more
  // listing once every change has answered shows the folder's true end.
  const deleteFolder = (name) => {
    if (!window.confirm(t('sidebar.delete_folder_confirm', { name }))) return;
    const changes = itemsInFolder(items, name).map((item) =>
      library.setFolder(item.id, null).catch(logRefusal),
    );
    Promise.all(changes)
      .then(() => library.reload())
      .catch(logRefusal);
  };

  const commitRename = async (item, text) => {
    const decision = decideRename(text, item, items);
    if (decision.action === 'taken') window.alert(t('common.name_taken'));
    if (decision.action !== 'rename') {
      setRenaming(null);
      return;
    }
    try {
      await library.rename(item.id, decision.name);
      setRenaming((current) => (current && current.id === item.id ? null : current));
    } catch (error) {
      // The row stays in rename mode with the typed name, so the reason shows there.
      setRenaming((current) => (current && current.id === item.id ? { ...current, error: errorText(error) } : current));
    }
  };

  const menuActions = (item) => ({
    rename: () => {
      setRenaming({ id: item.id, text: item.name });
      setMenu(null);
    },
    duplicate: () => {
      library.duplicate(item.id).catch(logRefusal);
      setMenu(null);
    },
    showFolders: () => setMenu((current) => ({ ...current, page: 'folder' })),
    back: () => setMenu((current) => ({ ...current, page: 'main' })),
    setFolderText: (folderText) => setMenu((current) => ({ ...current, folderText })),
    close: () => setMenu(null),
    removeFromFolder: () => assignFolder(item, null),
    assign: (name) => assignFolder(item, name),
    remove: () => {
      if (!window.confirm(t('common.confirm_delete'))) return;
      library.remove(item.id).catch(logRefusal);
      setMenu(null);
    },
  });

  async function assignFolder(item, folder) {
    try {
      await library.setFolder(item.id, folder);
      closeMenuOf(item.id);
    } catch (error) {
      logRefusal(error);
    }
  }

  if (items.length === 0) {
    return (
      <div className="px-3 py-6 text-center text-xs text-slate-500">
        <div>{emptyTitle}</div>
        <div className="mt-1">{emptyHint}</div>
      </div>
    );
  }

  const { first, end } = visibleRange(viewport.top, viewport.height, rows.length);
  const shown = [];
  for (let index = first; index < end; index += 1) {
    const row = rows[index];
    const style = { position: 'absolute', left: 0, right: 0, top: index * ROW_HEIGHT, height: ROW_HEIGHT };
    if (row.kind === 'folder') {
      shown.push(
        <FolderHeader
          key={'folder:' + row.name}
          t={t}
          name={row.name}
          collapsed={row.collapsed}
          onToggle={onToggleFolder}
          onDelete={deleteFolder}
          style={style}
        />,
      );
      continue;
    }
    const item = row.item;
    const menuOpen = menu !== null && menu.id === item.id;
    const inRename = renaming !== null && renaming.id === item.id;
    shown.push(
      <ItemRow
        key={item.id}
        t={t}
        kind={kind}
        item={item}
        selected={item.id === selectedItemId}
        top={index * ROW_HEIGHT}
        onSelect={onSelect}
        onToggleMenu={onToggleMenu}
        onGripPointerDown={onGripPointerDown}
        menu={
          menuOpen ? (
            <ItemMenu
              t={t}
              item={item}
              page={menu.page}
              folderText={menu.folderText}
              folders={folderNames(items).filter((name) => name !== item.folder)}
              actions={menuActions(item)}
            />
          ) : null
        }
        renameField={
          inRename ? (
            <RenameField
              value={renaming.text}
              error={renaming.error ?? null}
              onChange={(text) => setRenaming({ id: item.id, text })}
              onCommit={(text) => commitRename(item, text)}
              onCancel={() => setRenaming(null)}
            />
          ) : null
        }
      />,
    );
  }

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div className="px-2 pb-1">
        <input
          type="text"
          value={searchText}
          placeholder={t('common.search_placeholder')}
          onChange={(event) => onSearchChange(event.target.value)}
          className="w-full rounded border border-slate-700 bg-slate-900 px-2 py-0.5 text-xs text-slate-100 outline-none focus:border-slate-500"
        />
      </div>
      <div
        ref={scrollRef}
        data-testid="library-rows"
        onScroll={(event) =>
          setViewport({ top: event.currentTarget.scrollTop, height: event.currentTarget.clientHeight })
        }
        className="min-h-0 flex-1 overflow-y-auto px-1"
      >
        {matching.length === 0 ? (
          <div className="px-2 py-4 text-center text-xs text-slate-500">{noMatchText}</div>
        ) : (
          <div className="relative" style={{ height: rows.length * ROW_HEIGHT }}>
            {shown}
          </div>
        )}
      </div>
    </div>
  );
}
