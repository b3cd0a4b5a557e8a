// Matching a key press against a hot-key text such as "F9" or "Ctrl+Shift+A".

const NAMED_KEYS = {
  Enter: 'ENTER', Space: 'SPACE', Tab: 'TAB', Escape: 'ESC', Backspace: 'BACKSPACE',
  Delete: 'DELETE', Insert: 'INSERT', Home: 'HOME', End: 'END', PageUp: 'PGUP',
  PageDown: 'PGDN', ArrowUp: 'UP', ArrowDown: 'DOWN', ArrowLeft: 'LEFT', ArrowRight: 'RIGHT',
};

// The name of the press's physical key ("A", "7", "F11", "PGUP"...), or null for a key
// that no hot key can name.
export function physicalKeyName(code) {
  if (typeof code !== 'string') return null;
  let match = /^Key([A-Z])$/.exec(code);
  if (match) return match[1];
  match = /^Digit([0-9])$/.exec(code);
  if (match) return match[1];
  match = /^F([1-9]|1[0-9]|2[0-4])$/.exec(code);
  if (match) return code;
  return NAMED_KEYS[code] ?? null;
}

// The last "+"-separated part is the key; the earlier parts must name exactly the
// Control, Shift and Alt states of the press (Meta is not looked at).
export function matchesHotkey(hotkey, press) {
  if (typeof hotkey !== 'string' || hotkey === '') return false;
  const parts = hotkey.split('+').map((part) => part.trim());
  const key = parts.pop();
  const name = physicalKeyName(press.code);
  if (name === null || name !== key) return false;
  return (
    Boolean(press.ctrlKey) === parts.includes('Ctrl') &&
    Boolean(press.shiftKey) === parts.includes('Shift') &&
    Boolean(press.altKey) === parts.includes('Alt')
  );
}

// Which hot key a press is, testing pause, record, play in that order: the first wins.
export function hotkeyOfPress(settings, press) {
  if (matchesHotkey(settings.pause_hotkey, press)) return 'pause';
  if (matchesHotkey(settings.record_hotkey, press)) return 'record';
  if (matchesHotkey(settings.play_hotkey, press)) return 'play';
  return null;
}
