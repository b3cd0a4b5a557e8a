import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTexts } from '../../i18n/useTexts.js';
import AddStepForm from './AddStepForm.jsx';
import InsertZone from './InsertZone.jsx';
import StepGroup from './StepGroup.jsx';
import StepRow from './StepRow.jsx';
import { beginStepEdit } from './stepEdit.js';
import { itemAt, layoutStepList } from './stepListItems.js';
import { useRevealBand, useScrollWindow } from './useScrollWindow.js';

const OVERSCAN_PX = 120;
const NO_EDITS = new Map();

// State that belongs to one version of the steps: it ends by itself when `events` is
// replaced (any change of the macro), so an open form never writes over another step.
function useStateOfSteps(events, initial) {
  const [held, setHeld] = useState({ events, value: initial });
  const current = useRef(events);
  current.current = events;
  const value = held.events === events ? held.value : initial;
  const set = useCallback(
    (next) =>
      setHeld((before) => {
        const base = before.events === current.current ? before.value : initial;
        return { events: current.current, value: typeof next === 'function' ? next(base) : next };
      }),
    [initial],
  );
  return [value, set];
}

// The macro's steps as rows, folded runs of pointer moves and insertion points. Only the
// rows in view (and a margin) are drawn, so a macro of 50,000 steps opens at once. While
// `rowsDrawn` is off the list is laid out, at its full height, with no rows in it.
export default function StepList({ events, activeIndex = -1, groupMouseMoves, rowsDrawn = true, onUpdate, onInsert, onDelete, onDeleteRange, onMove }) {
  const { t } = useTexts();
  const listRef = useRef(null);
  const [addAt, setAddAt] = useStateOfSteps(events, null);
  const [editing, setEditing] = useStateOfSteps(events, NO_EDITS);
  const [expandedStarts, setExpandedStarts] = useState(() => new Set());
  const [addFormHeight, setAddFormHeight] = useState(undefined);
  const anyHandler = Boolean(onUpdate || onInsert || onDelete || onDeleteRange || onMove);

  const layout = useMemo(
    () => layoutStepList(events, { groupMouseMoves, expandedStarts, editing, addAt: onInsert ? addAt : null, addFormHeight }),
    [events, groupMouseMoves, expandedStarts, editing, addAt, onInsert, addFormHeight],
  );

  // An unfolded group stays so across changes only while a group still starts there.
  useEffect(() => {
    const stale = [...expandedStarts].filter((start) => !layout.isGroupStart(start));
    if (stale.length) setExpandedStarts((current) => new Set([...current].filter((start) => layout.isGroupStart(start))));
  }, [layout, expandedStarts]);

  const scrollWindow = useScrollWindow(listRef);
  const { view } = scrollWindow;
  const activeItem = activeIndex >= 0 && activeIndex < events.length ? layout.stepItem[activeIndex] : -1;
  const activeBand =
    activeItem >= 0 ? { top: layout.offsets[activeItem], height: layout.item(activeItem).height } : null;
  useRevealBand(scrollWindow, activeBand, activeItem >= 0 ? activeIndex : -1);

  const first = itemAt(layout.offsets, Math.max(0, view.top - OVERSCAN_PX));
  const last = itemAt(layout.offsets, view.bottom + OVERSCAN_PX);

  const setEdit = useCallback((index, edit) =>
    setEditing((current) => {
      const next = new Map(current);
      if (edit) next.set(index, edit);
      else next.delete(index);
      return next;
    }), [setEditing]);
  const toggleGroup = (start) =>
    setExpandedStarts((current) => {
      const next = new Set(current);
      if (next.has(start)) next.delete(start);
      else next.add(start);
      return next;
    });
  const move = (pair) => (pair && onMove ? () => onMove(pair[0], pair[1]) : undefined);

  // Handlers of a row stay the same object while the steps and the list's handlers do, so
  // that rows whose step and mark did not change are not drawn again.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the map is dropped when these change
  const rowHandlers = useMemo(() => new Map(), [events, onUpdate, onDelete, onMove]);
  const handlersOfRow = (item) => {
    let handlers = rowHandlers.get(item.index);
    if (!handlers) {
      const { index } = item;
      handlers = {
        onUpdate: onUpdate ? (step) => onUpdate(index, step) : undefined,
        onDelete: onDelete ? () => onDelete(index) : undefined,
        onMoveUp: move(item.moveUp),
        onMoveDown: move(item.moveDown),
        onEditStart: (step) => setEdit(index, beginStepEdit(step)),
        onEditChange: (edit) => setEdit(index, edit),
        onEditEnd: () => setEdit(index, null),
      };
      rowHandlers.set(index, handlers);
    }
    return handlers;
  };

  const render = (item) => {
    switch (item.kind) {
      case 'empty':
        return <div className="px-3 py-2 text-xs text-slate-500">{t('editor.no_events')}</div>;
      case 'addButton':
        return onInsert ? (
          <button type="button" onClick={() => setAddAt(0)} className="mx-3 rounded bg-slate-700 px-3 py-1 text-xs text-slate-200 hover:bg-slate-600">
            {t('editor.add_step')}
          </button>
        ) : null;
      case 'addForm':
        return (
          <AddStepForm
            onHeight={setAddFormHeight}
            onConfirm={(step) => {
              setAddAt(null);
              onInsert(item.position, step);
            }}
            onCancel={() => setAddAt(null)}
          />
        );
      case 'insert':
        return onInsert ? <InsertZone onClick={() => setAddAt(item.position)} /> : null;
      case 'group': {
        const end = item.start + item.count;
        return (
          <StepGroup
            count={item.count}
            startIndex={item.start}
            from={events[item.start]}
            to={events[end - 1]}
            isActive={activeIndex >= item.start && activeIndex < end}
            expanded={item.expanded}
            onToggle={anyHandler ? () => toggleGroup(item.start) : undefined}
            onMoveGroupUp={move(item.moveUp)}
            onMoveGroupDown={move(item.moveDown)}
            onDeleteGroup={onDeleteRange ? () => onDeleteRange(...item.deleteRange) : undefined}
          />
        );
      }
      default: {
        const { index } = item;
        return (
          <div className={item.nested ? 'pl-6' : undefined}>
            <StepRow
              index={index}
              event={events[index]}
              isActive={activeIndex === index}
              edit={editing.get(index) ?? null}
              {...handlersOfRow(item)}
            />
          </div>
        );
      }
    }
  };

  // The active row is drawn wherever it is, so the mark never waits for the scroll.
  const drawn = [];
  for (let i = first; rowsDrawn && i <= last && i < layout.count; i += 1) drawn.push(i);
  if (rowsDrawn && activeItem >= 0 && (activeItem < first || activeItem > last)) drawn.push(activeItem);
  return (
    <div ref={listRef} data-testid="step-list" style={{ height: layout.totalHeight }} className="relative">
      {drawn.map((i) => {
        const item = layout.item(i);
        return (
          <div
            key={item.key}
            style={{ top: layout.offsets[i], height: item.height }}
            className="absolute inset-x-0 overflow-hidden"
          >
            {render(item)}
          </div>
        );
      })}
    </div>
  );
}
