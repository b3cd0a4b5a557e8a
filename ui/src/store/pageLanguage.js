// The page language as local storage holds it; "ja" when the key is absent or empty.
export const LANG_STORAGE_KEY = 'dovrenik_lang';

export function storedLanguage() {
  try {
    const value = window.localStorage.getItem(LANG_STORAGE_KEY);
    return value ? value : 'ja';
  } catch {
    return 'ja';
  }
}
