// The order of a macro's step list: insertion points, single rows and folded runs of
// pointer moves, and the moves and deletions each of them sends. Positions and indexes
// are those of the macro's event list.

export const MIN_GROUP_LENGTH = 3;

function endOfMoveRun(events, start) {
  let end = start;
  while (end < events.length && events[end].type === 'mouse_move') end += 1;
  return end;
}

/**
 * @typedef {[number, number] | null} MovePair
 * @typedef {{ kind: 'insert', position: number }} InsertEntry
 * @typedef {{ kind: 'row', index: number, nested: boolean, moveUp: MovePair, moveDown: MovePair }} RowEntry
 * @typedef {{ kind: 'group', start: number, count: number, moveUp: MovePair, moveDown: MovePair,
 *   deleteRange: [number, number], expanded?: boolean }} GroupEntry
 * @typedef {InsertEntry | RowEntry | GroupEntry} StepListEntry
 */

// One entry per insertion point, row and group, in display order. A move is a
// [from, to] pair for `move_macro_event`; null where the button is absent.
/**
 * @param {import('../../native/generated/types.js').MacroEvent[]} events
 * @param {boolean} groupMouseMoves
 * @returns {StepListEntry[]}
 */
export function stepListEntries(events, groupMouseMoves) {
  /** @type {StepListEntry[]} */
  const entries = [];
  const length = events.length;
  let k = 0;
  while (k < length) {
    const end = groupMouseMoves && events[k].type === 'mouse_move' ? endOfMoveRun(events, k) : k;
    entries.push({ kind: 'insert', position: k });
    if (end - k >= MIN_GROUP_LENGTH) {
      entries.push({
        kind: 'group',
        start: k,
        count: end - k,
        moveUp: k > 0 ? [k - 1, end - 1] : null,
        moveDown: end < length ? [end, k] : null,
        deleteRange: [k, end - k],
      });
      k = end;
    } else {
      entries.push(rowEntry(k, length));
      k += 1;
    }
  }
  entries.push({ kind: 'insert', position: length });
  return entries;
}

// The row of the step at `index` with its single-step moves (also inside an unfolded
// group), built as one object: a macro of 50,000 steps makes as many.
/** @returns {RowEntry} */
function rowEntry(index, length, nested = false) {
  return {
    kind: 'row',
    index,
    nested,
    moveUp: index > 0 ? [index, index - 1] : null,
    moveDown: index < length - 1 ? [index, index + 1] : null,
  };
}

export const HEIGHTS = Object.freeze({
  insert: 12,
  row: 28,
  edit: 44,
  group: 28,
  addForm: 88,
  empty: 32,
  addButton: 36,
});

// The entries with unfolded groups spread into their rows, each with its height and
// offset, for drawing only what is in view. `stepItem[i]` is the item that shows step i
// as a row of its own, or -1 while it sits in a folded group. The entries are this call's
// own, so they become the items themselves rather than copies.
// `addFormHeight` is the add form's drawn height once known: its fields wrap where the list
// is narrow, and a slot of the usual height would cut its buttons off.
export function layoutStepList(events, { groupMouseMoves, expandedStarts, editing, addAt, addFormHeight = HEIGHTS.addForm }) {
  const items = [];
  const groupStarts = new Set();
  const stepItem = new Int32Array(events.length).fill(-1);
  const push = (item, height) => {
    item.height = height;
    items.push(item);
  };
  if (events.length === 0) {
    push({ kind: 'empty' }, HEIGHTS.empty);
    if (addAt === 0) push({ kind: 'addForm', position: 0 }, addFormHeight);
    else push({ kind: 'addButton' }, HEIGHTS.addButton);
  } else {
    for (const entry of stepListEntries(events, groupMouseMoves)) {
      if (entry.kind === 'insert') {
        if (addAt === entry.position) push({ kind: 'addForm', position: entry.position }, addFormHeight);
        else push(entry, HEIGHTS.insert);
      } else if (entry.kind === 'row') {
        stepItem[entry.index] = items.length;
        push(entry, editing.has(entry.index) ? HEIGHTS.edit : HEIGHTS.row);
      } else {
        groupStarts.add(entry.start);
        entry.expanded = expandedStarts.has(entry.start);
        push(entry, HEIGHTS.group);
        if (entry.expanded) {
          for (let index = entry.start; index < entry.start + entry.count; index += 1) {
            stepItem[index] = items.length;
            push(rowEntry(index, events.length, true), editing.has(index) ? HEIGHTS.edit : HEIGHTS.row);
          }
        }
      }
    }
  }
  const offsets = new Float64Array(items.length + 1);
  for (let i = 0; i < items.length; i += 1) offsets[i + 1] = offsets[i] + items[i].height;
  return { items, offsets, stepItem, groupStarts, totalHeight: offsets[items.length] };
}

// First item whose bottom edge lies below `y` (binary search over the offsets).
export function itemAt(offsets, y) {
  let low = 0;
  let high = offsets.length - 2;
  if (high < 0) return 0;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (offsets[middle + 1] <= y) low = middle + 1;
    else high = middle;
  }
  return low;
}


// The scroll position that brings [top, top + height) into a view of `viewHeight` at
// `scrollTop` by the shortest way, or null when it is already in view.
export function scrollToReveal(top, height, scrollTop, viewHeight) {
  if (top < scrollTop) return top;
  if (top + height > scrollTop + viewHeight) return top + height - viewHeight;
  return null;
}
