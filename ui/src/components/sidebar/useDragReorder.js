import { useCallback, useEffect, useRef } from 'react';

// Drag ordering by the grip of a row. The floating copy and the drop mark are handled on
// the document directly: a pointer move touches two attributes and one style, never
// React, so it stays cheap in a long list.

const ROW_SELECTOR = '[data-item-id]';

function floatingCopyOf(row) {
  const rect = row.getBoundingClientRect();
  const copy = row.cloneNode(true);
  Object.assign(copy.style, {
    position: 'fixed',
    left: `${rect.left}px`,
    top: `${rect.top}px`,
    width: `${rect.width}px`,
    height: `${rect.height}px`,
    margin: '0',
    opacity: '0.8',
    pointerEvents: 'none',
    zIndex: '2147483647',
    background: '#334155',
    borderRadius: '4px',
    boxShadow: '0 8px 24px rgba(0, 0, 0, 0.5)',
  });
  document.body.appendChild(copy);
  return copy;
}

// The row under the pointer, looked up with the copy out of the way.
function rowUnderPointer(drag, x, y) {
  drag.copy.style.display = 'none';
  const element = document.elementFromPoint(x, y);
  drag.copy.style.display = '';
  const row = element ? element.closest(ROW_SELECTOR) : null;
  return row && drag.container.contains(row) ? row : null;
}

function markRow(drag, row) {
  if (row === drag.overRow) return;
  if (drag.overRow) drag.overRow.removeAttribute('data-dragover');
  if (row && row !== drag.row) row.setAttribute('data-dragover', 'true');
  drag.overRow = row;
}

// `canStart` says whether a drag may begin now; `onDrop(sourceId, targetId)` moves the
// source in the tab's order. Returns the grip's pointer-down handler and a test of
// whether a click belongs to a drag (the click that ends one included).
export function useDragReorder({ containerRef, canStart, onDrop }) {
  const dragRef = useRef(null);
  const clickSwallowed = useRef(false);
  const latest = useRef({ canStart, onDrop });
  latest.current = { canStart, onDrop };

  const end = useCallback((event, reorder) => {
    const drag = dragRef.current;
    if (drag === null) return;
    dragRef.current = null;
    window.removeEventListener('pointermove', drag.onMove);
    window.removeEventListener('pointerup', drag.onUp);
    window.removeEventListener('pointercancel', drag.onCancel);
    drag.copy.remove();
    drag.row.style.opacity = '';
    markRow(drag, null);
    if (drag.grip.hasPointerCapture && drag.grip.hasPointerCapture(drag.pointerId)) {
      drag.grip.releasePointerCapture(drag.pointerId);
    }
    clickSwallowed.current = true;
    setTimeout(() => {
      clickSwallowed.current = false;
    }, 0);
    if (!reorder || !event) return;
    const target = rowUnderPointer(drag, event.clientX, event.clientY);
    const targetId = target ? target.getAttribute('data-item-id') : null;
    if (targetId !== null && targetId !== drag.sourceId) latest.current.onDrop(drag.sourceId, targetId);
  }, []);

  const onGripPointerDown = useCallback(
    (event) => {
      if (event.button !== 0 || dragRef.current !== null || !latest.current.canStart()) return;
      const grip = event.currentTarget;
      const row = grip.closest(ROW_SELECTOR);
      const container = containerRef.current;
      if (!row || !container) return;
      event.preventDefault();
      if (grip.setPointerCapture) grip.setPointerCapture(event.pointerId);
      const drag = {
        sourceId: row.getAttribute('data-item-id'),
        row,
        grip,
        container,
        copy: floatingCopyOf(row),
        pointerId: event.pointerId,
        startY: event.clientY,
        overRow: null,
      };
      row.style.opacity = '0.3';
      const ours = (e) => e.pointerId === drag.pointerId;
      drag.onMove = (e) => {
        if (!ours(e)) return;
        drag.copy.style.top = `${drag.row.getBoundingClientRect().top + e.clientY - drag.startY}px`;
        markRow(drag, rowUnderPointer(drag, e.clientX, e.clientY));
      };
      drag.onUp = (e) => ours(e) && end(e, true);
      drag.onCancel = (e) => ours(e) && end(e, false);
      window.addEventListener('pointermove', drag.onMove);
      window.addEventListener('pointerup', drag.onUp);
      window.addEventListener('pointercancel', drag.onCancel);
      dragRef.current = drag;
    },
    [containerRef, end],
  );

  useEffect(() => () => end(null, false), [end]);

  const isDragClick = useCallback(() => dragRef.current !== null || clickSwallowed.current, []);
  return { onGripPointerDown, isDragClick };
}
