// Sizes the user drags that outlive the page, kept in local storage as decimal text.

export const HEADER_HEIGHT = { key: 'dovrenik_header_height', fallback: 96, min: 64, max: 280 };
export const REFERENCE_WIDTH = { key: 'dovrenik_ref_width', fallback: 256, min: 160, max: 520 };
// What the editor keeps beside the reference, so that its toolbar fits on one line; where
// the window is too narrow for both, the reference gives way down to its minimum.
export const EDITOR_KEEPS = 340;

export function shownReferenceWidth(stored, rowWidth) {
  if (rowWidth <= 0) return stored;
  return clampSize(stored, { min: REFERENCE_WIDTH.min, max: Math.max(REFERENCE_WIDTH.min, rowWidth - EDITOR_KEEPS) });
}

export function clampSize(value, { min, max }) {
  return Math.min(max, Math.max(min, value));
}

// The stored text's leading integer, clamped; anything that does not start with one gives
// the default.
export function readStoredSize(size, storage = window.localStorage) {
  const stored = storage.getItem(size.key);
  const value = stored === null ? NaN : parseInt(stored, 10);
  return Number.isNaN(value) ? size.fallback : clampSize(value, size);
}
