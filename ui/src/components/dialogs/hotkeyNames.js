// Hot-key names from the physical key codes of key presses. A hot key is one key: the
// modifier state is not part of the name, and a modifier pressed alone is captured itself.

const NAMED_CODES = {
  Enter: 'ENTER',
  Space: 'SPACE',
  Tab: 'TAB',
  Backspace: 'BACKSPACE',
  Delete: 'DELETE',
  Insert: 'INSERT',
  Home: 'HOME',
  End: 'END',
  PageUp: 'PGUP',
  PageDown: 'PGDN',
  ArrowUp: 'UP',
  ArrowDown: 'DOWN',
  ArrowLeft: 'LEFT',
  ArrowRight: 'RIGHT',
  ShiftLeft: 'SHIFT',
  ShiftRight: 'RSHIFT',
  ControlLeft: 'CTRL',
  ControlRight: 'RCTRL',
  AltLeft: 'ALT',
  MetaLeft: 'WIN',
  // WebKitGTK's name for the left logo key.
  OSLeft: 'WIN',
  CapsLock: 'CAPSLOCK',
  PrintScreen: 'PRINTSCREEN',
  ScrollLock: 'SCROLLLOCK',
  Pause: 'PAUSE',
};

// The name the settings store for a key code, or null for a key without one.
export function hotkeyNameFromCode(code) {
  if (Object.prototype.hasOwnProperty.call(NAMED_CODES, code)) return NAMED_CODES[code];
  const letter = /^Key([A-Z])$/.exec(code);
  if (letter) return letter[1];
  const digit = /^Digit([0-9])$/.exec(code);
  if (digit) return digit[1];
  if (/^F[0-9]{1,2}$/.test(code)) return code;
  return null;
}

export const HOTKEY_SLOTS = [
  { slot: 'record', labelKey: 'hotkey.record', settingKey: 'record_hotkey', action: 'setRecordHotkey' },
  { slot: 'play', labelKey: 'hotkey.play', settingKey: 'play_hotkey', action: 'setPlayHotkey' },
  { slot: 'pause', labelKey: 'hotkey.pause', settingKey: 'pause_hotkey', action: 'setPauseHotkey' },
];

// The first other slot (in the order record, play, pause) that already holds `name`, or
// null. The captured slot's own key is not compared, so pressing it again saves it again.
export function conflictingSlot(settings, capturedSlot, name) {
  return (
    HOTKEY_SLOTS.find((entry) => entry.slot !== capturedSlot && settings[entry.settingKey] === name) ??
    null
  );
}
