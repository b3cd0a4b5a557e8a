// The page language, one per window: read from local storage when the page starts,
// written back on every change.
import { create } from 'zustand';
import { LANG_STORAGE_KEY, storedLanguage } from '../store/pageLanguage.js';

export const useLangStore = create((set) => ({
  lang: storedLanguage(),
  setLang: (lang) => {
    try {
      window.localStorage.setItem(LANG_STORAGE_KEY, lang);
    } catch (error) {
      console.error('setLang:', error);
    }
    set({ lang });
  },
}));
