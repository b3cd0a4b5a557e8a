import { createElement, Fragment } from 'react';
import KeyCap from './KeyCap.jsx';

const PLACEHOLDER = '{key}';

// A text with exactly one "{key}" becomes the text around a key cap of `name`; any other
// text gets its first "{key}", if it has one, replaced by the plain name. Built as
// elements, never as markup, so the texts stay texts.
export function withKeyCap(text, name) {
  const parts = text.split(PLACEHOLDER);
  if (parts.length === 2) {
    return createElement(Fragment, null, parts[0], createElement(KeyCap, { name }), parts[1]);
  }
  return text.replace(PLACEHOLDER, () => String(name));
}
