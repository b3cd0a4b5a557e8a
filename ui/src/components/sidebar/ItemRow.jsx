import { memo } from 'react';
import { ROW_HEIGHT } from './listWindow.js';

const SELECTED_FILL = { macro: 'bg-blue-600/80 text-white', script: 'bg-purple-600/80 text-white' };
const DROP_RING = {
  macro: 'data-[dragover=true]:ring-2 data-[dragover=true]:ring-inset data-[dragover=true]:ring-blue-400',
  script:
    'data-[dragover=true]:ring-2 data-[dragover=true]:ring-inset data-[dragover=true]:ring-purple-400',
};

// One item of the list: grip, name, (for macros) step count and the menu button. In
// rename mode the field stands in place of all but the grip. `menu` and `renameField`
// are given only to the one row that has them, so the other rows are not redrawn.
function ItemRow({
  t,
  kind,
  item,
  selected,
  menu,
  renameField,
  top,
  onSelect,
  onToggleMenu,
  onGripPointerDown,
}) {
  return (
    <div
      data-item-id={item.id}
      style={{ position: 'absolute', left: 0, right: 0, top, height: ROW_HEIGHT, zIndex: menu ? 30 : undefined }}
      onClick={() => onSelect(item)}
      className={`group flex cursor-pointer items-center gap-1 rounded px-1 text-sm ${DROP_RING[kind]} ${
        selected ? SELECTED_FILL[kind] : 'text-slate-200 hover:bg-slate-800'
      }`}
    >
      <span
        title={t('sidebar.drag_sort')}
        onPointerDown={onGripPointerDown}
        className="cursor-grab touch-none select-none px-0.5 text-slate-500"
      >
        ⠿
      </span>
      {renameField ?? (
        <>
          <span className="min-w-0 flex-1 truncate">{item.name}</span>
          {kind === 'macro' && (
            <span className="text-[10px] tabular-nums text-slate-400">{item.event_count}</span>
          )}
          <span className="relative" data-menu-anchor={item.id}>
            <button
              type="button"
              title={t('common.menu')}
              onClick={(event) => {
                event.stopPropagation();
                onToggleMenu(item.id);
              }}
              className={`rounded px-1 text-slate-300 hover:bg-slate-700 ${
                selected || menu ? 'visible' : 'invisible group-hover:visible'
              }`}
            >
              ⋯
            </button>
            {menu}
          </span>
        </>
      )}
    </div>
  );
}

export default memo(ItemRow);
