// The sidebar width: a decimal integer in local storage, clamped to 160–400 pixels.
export const SIDEBAR_WIDTH_KEY = 'dovrenik_sidebar_width';
export const SIDEBAR_MIN = 160;
export const SIDEBAR_MAX = 400;
export const SIDEBAR_DEFAULT = 224;

export function clampSidebarWidth(width) {
  return Math.min(SIDEBAR_MAX, Math.max(SIDEBAR_MIN, Math.round(width)));
}

// Absent, empty or not starting with digits: the default width.
export function readSidebarWidth(storage = window.localStorage) {
  let stored = null;
  try {
    stored = storage.getItem(SIDEBAR_WIDTH_KEY);
  } catch {
    stored = null;
  }
  if (!stored) return SIDEBAR_DEFAULT;
  const parsed = Number.parseInt(stored, 10);
  return Number.isNaN(parsed) ? SIDEBAR_DEFAULT : clampSidebarWidth(parsed);
}

export function storeSidebarWidth(width, storage = window.localStorage) {
  try {
    storage.setItem(SIDEBAR_WIDTH_KEY, String(width));
  } catch (error) {
    console.error('sidebar width:', error);
  }
}
