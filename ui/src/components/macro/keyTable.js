// Key names of the add-step form and the labels of virtual-key codes in the step rows,
// from the one key-name table (contract/key_names.json): the form knows the names that a
// macro's conversion to a script writes for the same codes, the sided modifiers aside.
import keyNames from '../../../../contract/key_names.json' with { type: 'json' };

function buildKeyTable() {
  const table = new Map();
  for (let code = 65; code <= 90; code += 1) table.set(String.fromCharCode(code), code);
  for (let code = 48; code <= 57; code += 1) table.set(String.fromCharCode(code), code);
  for (let number = 1; number <= 12; number += 1) table.set(`F${number}`, 111 + number);
  for (const { vk, name, form } of keyNames.codes) if (form) table.set(name, vk);
  return table;
}

export const KEY_TABLE = buildKeyTable();

// The code of a typed key name (case does not matter), or null when the table lacks it.
export function keyCodeOfName(name) {
  return KEY_TABLE.get(String(name).toUpperCase()) ?? null;
}

const CODE_LABELS = new Map(keyNames.codes.filter(({ label }) => label).map(({ vk, label }) => [vk, label]));

export function keyLabel(code) {
  if ((code >= 65 && code <= 90) || (code >= 48 && code <= 57)) return String.fromCharCode(code);
  if (code >= 112 && code <= 123) return `F${code - 111}`;
  if (CODE_LABELS.has(code)) return CODE_LABELS.get(code);
  return `VK:0x${Number(code).toString(16).toUpperCase()}`;
}
