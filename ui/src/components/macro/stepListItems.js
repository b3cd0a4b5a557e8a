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
 * @typedef {{ kind: 'insert' | 'addForm', key: string, position: number, height: number }} InsertItem
 * @typedef {{ kind: 'row', key: string, index: number, nested: boolean, moveUp: MovePair, moveDown: MovePair,
 *   height: number }} RowItem
 * @typedef {{ kind: 'group', key: string, start: number, count: number, moveUp: MovePair, moveDown: MovePair,
 *   deleteRange: [number, number], expanded: boolean, height: number }} GroupItem
 * @typedef {{ kind: 'empty' | 'addButton', key: string, height: number }} OtherItem
 * @typedef {InsertItem | RowItem | GroupItem | OtherItem} StepListItem
 */

export const HEIGHTS = Object.freeze({
  insert: 12,
  row: 28,
  edit: 44,
  group: 28,
  addForm: 88,
  empty: 32,
  addButton: 36,
});

const INSERT = 0;
const ROW = 1;
const GROUP = 2;
const ADD_FORM = 3;
const EMPTY = 4;
const ADD_BUTTON = 5;
const KIND_NAMES = ['insert', 'row', 'group', 'addForm', 'empty', 'addButton'];

// The list in display order: an insertion point before every row or folded run of pointer
// moves and after the last, unfolded groups spread into their rows (without insertion
// points between them), each item with its height and offset, for drawing only what is in
// view. A macro of 50,000 steps has some 100,000 items: they are kept in typed arrays and
// `item(i)` makes the object of one (the same object for the same layout), so that a long
// macro opens without building them all. `key` names an item across layouts of the same
// steps (its kind and position, index or start). A move is a [from, to] pair for
// `move_macro_event`; null where the button is absent. `stepItem[i]` is the item that
// shows step i as a row of its own, or -1 while it sits in a folded group.
// `addFormHeight` is the add form's drawn height once known: its fields wrap where the list
// is narrow, and a slot of the usual height would cut its buttons off.
export function layoutStepList(events, { groupMouseMoves, expandedStarts, editing, addAt, addFormHeight = HEIGHTS.addForm }) {
  const length = events.length;
  const capacity = 3 * length + 2;
  const kinds = new Uint8Array(capacity);
  // The position, index or start of each item; a group's count, a row's 1 when nested.
  const refs = new Int32Array(capacity);
  const spans = new Int32Array(capacity);
  const offsets = new Float64Array(capacity + 1);
  const stepItem = new Int32Array(length).fill(-1);
  const groupStart = new Uint8Array(length);
  let count = 0;
  const push = (kind, ref, span, height) => {
    kinds[count] = kind;
    refs[count] = ref;
    spans[count] = span;
    offsets[count + 1] = offsets[count] + height;
    count += 1;
  };
  const row = (index, nested) => {
    stepItem[index] = count;
    push(ROW, index, nested, editing.has(index) ? HEIGHTS.edit : HEIGHTS.row);
  };
  const insert = (position) => {
    if (addAt === position) push(ADD_FORM, position, 0, addFormHeight);
    else push(INSERT, position, 0, HEIGHTS.insert);
  };
  if (length === 0) {
    push(EMPTY, 0, 0, HEIGHTS.empty);
    if (addAt === 0) push(ADD_FORM, 0, 0, addFormHeight);
    else push(ADD_BUTTON, 0, 0, HEIGHTS.addButton);
  } else {
    let k = 0;
    while (k < length) {
      const end = groupMouseMoves && events[k].type === 'mouse_move' ? endOfMoveRun(events, k) : k;
      insert(k);
      if (end - k >= MIN_GROUP_LENGTH) {
        groupStart[k] = 1;
        push(GROUP, k, end - k, HEIGHTS.group);
        if (expandedStarts.has(k)) for (let index = k; index < end; index += 1) row(index, 1);
        k = end;
      } else {
        row(k, 0);
        k += 1;
      }
    }
    insert(length);
  }

  const made = new Map();
  const build = (i) => {
    const kind = KIND_NAMES[kinds[i]];
    const ref = refs[i];
    const key = `${kind}:${ref}`;
    const height = offsets[i + 1] - offsets[i];
    switch (kinds[i]) {
      case INSERT:
      case ADD_FORM:
        return { kind, key, position: ref, height };
      case ROW:
        return {
          kind,
          key,
          index: ref,
          nested: spans[i] === 1,
          moveUp: ref > 0 ? [ref, ref - 1] : null,
          moveDown: ref < length - 1 ? [ref, ref + 1] : null,
          height,
        };
      case GROUP: {
        const end = ref + spans[i];
        return {
          kind,
          key,
          start: ref,
          count: spans[i],
          moveUp: ref > 0 ? [ref - 1, end - 1] : null,
          moveDown: end < length ? [end, ref] : null,
          deleteRange: [ref, spans[i]],
          expanded: expandedStarts.has(ref),
          height,
        };
      }
      default:
        return { kind, key, height };
    }
  };
  /** @returns {StepListItem} */
  const item = (i) => {
    let one = made.get(i);
    if (!one) {
      one = build(i);
      made.set(i, one);
    }
    return one;
  };
  return {
    count,
    item,
    offsets: offsets.subarray(0, count + 1),
    stepItem,
    isGroupStart: (start) => groupStart[start] === 1,
    totalHeight: offsets[count],
  };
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
