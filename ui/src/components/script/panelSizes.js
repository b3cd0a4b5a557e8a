// Sizes the user drags that outlive the page, kept in local storage as decimal text.

export const HEADER_HEIGHT = { key: 'dovrenik_header_height', fallback: 96, min: 64, max: 280 };
export const REFERENCE_WIDTH = { key: 'dovrenik_ref_width', fallback: 256, min: 160, max: 520 };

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
