// The main window's own key handler. The native listener hears every real press of a
// hot key, in this window as in any other, and never the input this application injects
// (a playback holding F9, a script's KEY statement); the page acts on the events it
// sends. Acting here as well would act twice on a real press and once on an injected one,
// so the handler only keeps the web view's own default action off those keys.
import { hotkeyOfPress } from './hotkeyMatch.js';

export function handleHotkeyPress(store, press) {
  const hotkey = hotkeyOfPress(store.getState().settings, press);
  if (hotkey !== null || press.code === 'F11' || press.key === 'F11') press.preventDefault();
}
