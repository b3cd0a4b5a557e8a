// The key names of contract/key_names.json: the check that every list in it names only keys
// the script language knows, and the C++ table made from it.
import { ContractError } from './errors.mjs';

export const KEY_NAMES_FILE = 'contract/key_names.json';

const MEMBER = /^[A-Z][A-Za-z0-9]*$/;
// Two characters or more: the single characters 0-9 and A-Z are names by a rule of their own.
const NAME = /^[A-Z][A-Z0-9_]+$/;
// The codes that every list names by their digit, letter or F number.
const RULED_CODES = [[48, 57], [65, 90], [112, 123]];

function fail(message) {
  throw new ContractError(KEY_NAMES_FILE, message);
}

function listOf(value, what) {
  if (!Array.isArray(value)) fail(`${what} must be a list`);
  return value;
}

// The key of every known name: the listed ones and the single characters.
function nameTable(rows) {
  const keys = new Map();
  for (const row of listOf(rows, '"names"')) {
    if (!MEMBER.test(row?.key ?? '')) fail(`\`${row?.key}\` is not a key`);
    const names = listOf(row.names, `the names of \`${row.key}\``);
    if (names.length === 0) fail(`\`${row.key}\` has no names`);
    for (const name of names) {
      if (!NAME.test(name ?? '')) fail(`the name \`${name}\` of \`${row.key}\` is not upper case of two characters or more`);
      if (keys.has(name)) fail(`the name \`${name}\` is listed twice`);
      keys.set(name, row.key);
    }
  }
  return (name) => {
    if (/^[0-9]$/.test(name)) return `Digit${name}`;
    if (/^[A-Z]$/.test(name)) return `Key${name}`;
    return keys.get(name);
  };
}

function checkKnown(keyOf, name, where) {
  if (typeof name !== 'string' || keyOf(name) === undefined) fail(`${where} names \`${name}\`, which is no key name`);
}

// An item of a shown list: a name, or a range whose two ends are names.
function checkShownItem(keyOf, item, dash, where) {
  const ends = typeof item === 'string' ? item.split(dash) : [item];
  if (ends.length > 2) fail(`${where}: \`${item}\` is no name or range`);
  for (const end of ends) checkKnown(keyOf, end, where);
}

function checkCodes(keyOf, rows) {
  const seen = new Set();
  return listOf(rows, '"codes"').map((row) => {
    const where = `the code ${row?.vk}`;
    if (!Number.isInteger(row?.vk) || row.vk < 1 || row.vk > 0xffffffff) fail(`${where} is not a virtual-key code`);
    if (RULED_CODES.some(([first, last]) => row.vk >= first && row.vk <= last)) {
      fail(`${where} is named by its digit, letter or F number, not by the list`);
    }
    if (seen.has(row.vk)) fail(`${where} is listed twice`);
    seen.add(row.vk);
    checkKnown(keyOf, row.name, where);
    if (row.form !== undefined && typeof row.form !== 'boolean') fail(`${where}: form must be true or false`);
    if (row.label !== undefined && (typeof row.label !== 'string' || row.label === '')) fail(`${where}: the label must be a text`);
    return { vk: row.vk, name: row.name, form: row.form === true, label: row.label ?? null };
  });
}

function checkCapture(keyOf, rows) {
  const seen = new Set();
  return listOf(rows, '"hotkeyCapture"').map((row) => {
    const where = `the captured code \`${row?.code}\``;
    if (!MEMBER.test(row?.code ?? '')) fail(`${where} is not a key code`);
    if (seen.has(row.code)) fail(`${where} is listed twice`);
    seen.add(row.code);
    checkKnown(keyOf, row.name, where);
    // The code names the physical key (an alias names the key it stands for), and the
    // stored name must give that same key back.
    const key = row.key ?? row.code;
    if (keyOf(row.name) !== key) fail(`${where} is stored as \`${row.name}\`, which names another key than \`${key}\``);
    return { code: row.code, name: row.name };
  });
}

export function checkKeyNames(description) {
  const keyOf = nameTable(description.names);
  const codes = checkCodes(keyOf, description.codes);
  const hotkeyCapture = checkCapture(keyOf, description.hotkeyCapture);
  const referencePanel = listOf(description.referencePanel, '"referencePanel"');
  for (const item of referencePanel) checkShownItem(keyOf, item, '–', 'the reference panel');
  const agentReference = listOf(description.agentReference, '"agentReference"');
  for (const line of agentReference) {
    for (const item of listOf(line, 'a line of "agentReference"')) checkShownItem(keyOf, item, '〜', 'the agents\' reference');
  }
  const names = description.names.flatMap((row) => row.names.map((name) => ({ name, key: row.key })));
  return { names, codes, hotkeyCapture, referencePanel, agentReference };
}

// The C++ header: the name table, the codes' names and the agents' key list.
export function keyNameTable({ keys }, banner, cppString) {
  const longest = Math.max(...keys.names.map(({ name }) => name.length));
  return [banner(KEY_NAMES_FILE), '#pragma once', '', '#include <array>', '#include <cstddef>', '#include <cstdint>',
    '#include <string_view>', '', '#include "engine/input/input_key.hpp"', '',
    'namespace dovrenik::key_name_table {', '',
    'struct NamedKey {', '    std::string_view name;', '    InputKey key;', '};', '',
    '// The names that scripts and the hot-key settings accept besides the single characters',
    '// 0-9 and A-Z, upper case, each with the physical key it gives.',
    `inline constexpr std::array<NamedKey, ${keys.names.length}> names = {{`,
    ...keys.names.map(({ name, key }) => `    {${cppString(name)}, InputKey::${key}},`), '}};',
    `inline constexpr std::size_t longest_name = ${longest};`, '',
    'struct NamedCode {', '    std::uint32_t vk;', '    std::string_view name;', '};', '',
    '// The name a conversion to a script writes for a code, besides the digits, letters and',
    '// F1-F12.',
    `inline constexpr std::array<NamedCode, ${keys.codes.length}> codes = {{`,
    ...keys.codes.map(({ vk, name }) => `    {${vk}, ${cppString(name)}},`), '}};', '',
    '// The key list of the agents\' reference text, its lines ended by a line feed.',
    `inline constexpr std::string_view agent_reference = ${cppString(
      keys.agentReference.map((line) => line.join(', ')).join(',\n') + '\n')};`, '',
    '}  // namespace dovrenik::key_name_table', ''].join('\n');
}
