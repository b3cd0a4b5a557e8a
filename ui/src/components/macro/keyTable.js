// Key names of the add-step form and the labels of virtual-key codes in the step rows.

const NAMED_KEYS = {
  ENTER: 13, SPACE: 32, TAB: 9, ESC: 27, BACKSPACE: 8, DELETE: 46, INSERT: 45, HOME: 36,
  END: 35, WIN: 91, PGUP: 33, PGDN: 34, LEFT: 37, UP: 38, RIGHT: 39, DOWN: 40, SHIFT: 16,
  CTRL: 17, ALT: 18, CAPSLOCK: 20,
};

function buildKeyTable() {
  const table = new Map();
  for (let code = 65; code <= 90; code += 1) table.set(String.fromCharCode(code), code);
  for (let code = 48; code <= 57; code += 1) table.set(String.fromCharCode(code), code);
  for (let number = 1; number <= 12; number += 1) table.set(`F${number}`, 111 + number);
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
};

export function keyLabel(code) {
  if ((code >= 65 && code <= 90) || (code >= 48 && code <= 57)) return String.fromCharCode(code);
  if (code >= 112 && code <= 123) return `F${code - 111}`;
  if (CODE_LABELS[code] !== undefined) return CODE_LABELS[code];
  return `VK:0x${Number(code).toString(16).toUpperCase()}`;
}
