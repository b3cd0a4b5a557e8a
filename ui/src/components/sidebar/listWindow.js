// A library can hold thousands of items; only the rows in view (and a margin) are in
// the document. Every row has the same height, so a row's place is its index times it.
export const ROW_HEIGHT = 28;
export const OVERSCAN_ROWS = 10;
// Before the list has been laid out (and where there is no layout at all) this much
// height counts as visible.
export const FALLBACK_VIEWPORT_PX = 1600;

// Half-open range [first, end) of row indexes to render.
export function visibleRange(scrollTop, viewportHeight, rowCount) {
  const height = viewportHeight > 0 ? viewportHeight : FALLBACK_VIEWPORT_PX;
  // A list that just got shorter (a search) may still carry a scroll position past its
  // end until the browser clamps it: show its last rows meanwhile, not nothing.
  const top = Math.max(0, Math.min(scrollTop, rowCount * ROW_HEIGHT - height));
  const first = Math.max(0, Math.floor(top / ROW_HEIGHT) - OVERSCAN_ROWS);
  const end = Math.min(rowCount, Math.ceil((top + height) / ROW_HEIGHT) + OVERSCAN_ROWS);
  return { first, end: Math.max(first, end) };
}
