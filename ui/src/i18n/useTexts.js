// Text lookup by key in the page language. Japanese serves only for exactly "ja"; any
// other language code selects English.
import { useCallback } from 'react';
import ja from './ja.js';
import en from './en.js';
import { useLangStore } from './useLangStore.js';

export function dictionaryFor(lang) {
  return lang === 'ja' ? ja : en;
}

// A missing key gives the key itself; each placeholder of `vars` is replaced in the order
// of the record, every replacement working on the previous result; placeholders without
// a value stay as they are, braces included.
export function translate(lang, key, vars) {
  const dictionary = dictionaryFor(lang);
  let text = Object.prototype.hasOwnProperty.call(dictionary, key) ? dictionary[key] : key;
  if (vars) {
    for (const [name, value] of Object.entries(vars)) {
      text = text.split(`{${name}}`).join(String(value));
    }
  }
  return text;
}

export function useTexts() {
  const lang = useLangStore((state) => state.lang);
  const setLang = useLangStore((state) => state.setLang);
  const t = useCallback((key, vars) => translate(lang, key, vars), [lang]);
  return { t, lang, setLang };
}

// The lookup in the page's current language outside components (confirm boxes, handlers);
// components take `t` from useTexts so that they redraw when the language changes.
export function t(key, vars) {
  return translate(useLangStore.getState().lang, key, vars);
}
