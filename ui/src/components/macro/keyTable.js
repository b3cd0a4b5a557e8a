// Key names of the add-step form and the labels of virtual-key codes in the step rows.
// The names are those a macro's conversion to a script writes for the same codes.

const NAMED_KEYS = {
  ENTER: 13, SPACE: 32, TAB: 9, ESC: 27, BACKSPACE: 8, DELETE: 46, INSERT: 45, HOME: 36,
  END: 35, WIN: 91, PGUP: 33, PGDN: 34, LEFT: 37, UP: 38, RIGHT: 39, DOWN: 40, SHIFT: 16,
  CTRL: 17, ALT: 18, CAPSLOCK: 20,
  // The sides of the modifiers, as recordings store them, and the other keys they store.
  LSHIFT: 160, RSHIFT: 161, LCTRL: 162, RCTRL: 163, LALT: 164, RALT: 165, RWIN: 92,
  PAUSE: 19, PRTSCR: 44, SCROLLLOCK: 145, NUMLOCK: 144,
  NUMPAD_MULTIPLY: 106, NUMPAD_ADD: 107, NUMPAD_SUBTRACT: 109, NUMPAD_DECIMAL: 110,
  NUMPAD_DIVIDE: 111,
  // The punctuation keys by their place on a US keyboard, whatever the layout prints on them.
  SEMICOLON: 186, EQUAL: 187, COMMA: 188, MINUS: 189, PERIOD: 190, SLASH: 191, BACKQUOTE: 192,
  LBRACKET: 219, BACKSLASH: 220, RBRACKET: 221, QUOTE: 222, INTLBACKSLASH: 226,
};

function buildKeyTable() {
  const table = new Map();
  for (let code = 65; code <= 90; code += 1) table.set(String.fromCharCode(code), code);
  for (let code = 48; code <= 57; code += 1) table.set(String.fromCharCode(code), code);
  for (let number = 1; number <= 12; number += 1) table.set(`F${number}`, 111 + number);
  for (let digit = 0; digit <= 9; digit += 1) table.set(`NUMPAD${digit}`, 96 + digit);
  for (const [name, code] of Object.entries(NAMED_KEYS)) table.set(name, code);
  return table;
}

export const KEY_TABLE = buildKeyTable();

// The code of a typed key name (case does not matter), or null when the table lacks it.
export function keyCodeOfName(name) {
  return KEY_TABLE.get(String(name).toUpperCase()) ?? null;
}

const CODE_LABELS = {
  13: 'Enter', 27: 'Esc', 32: 'Space', 9: 'Tab', 8: 'BS', 46: 'Del', 16: 'Shift', 17: 'Ctrl',
  18: 'Alt', 37: '←', 38: '↑', 39: '→', 40: '↓', 33: 'PgUp', 34: 'PgDn', 35: 'End', 36: 'Home',
  160: 'Shift', 161: 'Shift', 162: 'Ctrl', 163: 'Ctrl', 164: 'Alt', 165: 'AltGr', 91: 'Win',
  92: 'Win', 20: 'CapsLock', 45: 'Ins', 19: 'Pause', 44: 'PrtSc', 145: 'ScrLk', 144: 'NumLk',
  106: 'Numpad *', 107: 'Numpad +', 109: 'Numpad -', 110: 'Numpad .', 111: 'Numpad /',
  186: ';', 187: '=', 188: ',', 189: '-', 190: '.', 191: '/', 192: '`', 219: '[', 220: '\\',
  221: ']', 222: "'", 226: '<>',
};

export function keyLabel(code) {
  if ((code >= 65 && code <= 90) || (code >= 48 && code <= 57)) return String.fromCharCode(code);
  if (code >= 112 && code <= 123) return `F${code - 111}`;
  if (code >= 96 && code <= 105) return `Numpad ${code - 96}`;
  if (CODE_LABELS[code] !== undefined) return CODE_LABELS[code];
  return `VK:0x${Number(code).toString(16).toUpperCase()}`;
}
