// The fake native side's reading of a command's arguments, before its body runs: the
// keys and kinds of contract/commands.json read in order, refused with the router's
// texts ("invalid args `{key}` for command `{name}`: {reason}"), so that a call the
// router refuses is refused here alike. The records it reads (a step, the schedule
// input) are the description's, from the page's generated shapes.
import contract from '../../../contract/commands.json' with { type: 'json' };
import { RECORDS } from '../native/generated/shapes.js';

const MAX_DEPTH = 128;
const UNSIGNED_MAXIMUM = { U16: 0xffff, U32: 0xffffffff, U64: 2 ** 64 - 1, Index: 2 ** 64 - 1 };
const UNSIGNED_NAME = { U16: 'u16', U32: 'u32', U64: 'u64', Index: 'usize' };
const EVENT_NAME = 'internally tagged enum MacroEvent';
const SCHEDULE_INPUT = 'struct CreateScheduleInput';

// Keys of each step type; every one is required.
const EVENT_KEYS = Object.fromEntries(
  Object.entries(RECORDS.MacroEvent.alternatives).map(([tag, fields]) => [tag, fields.map(([key]) => key)]),
);

// The argument declarations by command name; "ignored" where a command reads none.
const ARGUMENTS = Object.fromEntries(contract.commands.map((command) => [command.name, command.arguments]));

const isMap = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

// A value as the native reader names it in a refusal.
function describe(value) {
  if (value === null) return 'null';
  if (typeof value === 'boolean') return `boolean \`${value}\``;
  if (typeof value === 'number') {
    if (Number.isInteger(value)) return `integer \`${value}\``;
    return `floating point \`${value}\``;
  }
  if (typeof value === 'string') return `string ${JSON.stringify(value)}`;
  return Array.isArray(value) ? 'sequence' : 'map';
}

const invalidType = (value, expected) => `invalid type: ${describe(value)}, expected ${expected}`;

function tooDeep(value, depth = 1) {
  if (value === null || typeof value !== 'object') return false;
  if (depth > MAX_DEPTH) return true;
  return Object.values(value).some((inner) => tooDeep(inner, depth + 1));
}

function unsignedReason(value, maximum, expected) {
  if (typeof value === 'number' && Number.isInteger(value)) {
    return value < 0 || value > maximum ? `invalid value: integer \`${value}\`, expected ${expected}` : null;
  }
  return invalidType(value, expected);
}

function eventReason(value) {
  if (!isMap(value)) return invalidType(value, EVENT_NAME);
  if (!('type' in value)) return 'missing field `type`';
  if (typeof value.type !== 'string') return invalidType(value.type, 'variant identifier');
  const keys = EVENT_KEYS[value.type];
  if (!keys) {
    const names = Object.keys(EVENT_KEYS).map((name) => `\`${name}\``).join(', ');
    return `unknown variant \`${value.type}\`, expected one of ${names}`;
  }
  const missing = keys.find((key) => !(key in value));
  return missing ? `missing field \`${missing}\`` : null;
}

// CreateScheduleInput: its fields in order, each read as the native record reader does.
const text = (value) => (typeof value === 'string' ? null : invalidType(value, 'a string'));
const optional = (read) => (value) => (value === null ? null : read(value));
const float = (value) => (typeof value === 'number' ? null : invalidType(value, 'f64'));
/** @returns {(value: unknown) => string | null} */
function fieldReader(type) {
  if (type.nullable) return optional(fieldReader(type.nullable));
  if (type === 'string') return text;
  if (type === 'number') return float;
  const kind = type.toUpperCase();
  return (value) => unsignedReason(value, UNSIGNED_MAXIMUM[kind], type);
}
/** @type {Array<Array<any>>} */
const SCHEDULE_RECORD = RECORDS.CreateScheduleInput.fields;
/** @type {Array<[string, (value: unknown) => string | null]>} */
const SCHEDULE_FIELDS = SCHEDULE_RECORD.map(([key, type]) => [key, fieldReader(type)]);
const OPTIONAL_FIELDS = new Set(SCHEDULE_RECORD.filter((field) => field[2] === 'absent').map(([key]) => key));

function scheduleInputReason(value) {
  if (Array.isArray(value)) {
    if (value.length !== SCHEDULE_FIELDS.length) {
      return `invalid length ${value.length}, expected ${SCHEDULE_INPUT} with ${SCHEDULE_FIELDS.length} elements`;
    }
    for (const [index, [, read]] of SCHEDULE_FIELDS.entries()) {
      const reason = read(value[index]);
      if (reason) return reason;
    }
    return null;
  }
  if (!isMap(value)) return invalidType(value, SCHEDULE_INPUT);
  // The native side holds a parsed object's keys sorted, and reads them in that order.
  const readers = new Map(SCHEDULE_FIELDS);
  for (const key of Object.keys(value).sort()) {
    const reason = readers.get(key)?.(value[key]);
    if (reason) return reason;
  }
  const missing = SCHEDULE_FIELDS.find(([key]) => !OPTIONAL_FIELDS.has(key) && !(key in value));
  return missing ? `missing field \`${missing[0]}\`` : null;
}

const RECORD_READERS = { CreateScheduleInput: scheduleInputReason };

function reasonFor(argument, value) {
  const { kind } = argument;
  if (['String', 'OptionalString', 'MacroTarget', 'ScriptTarget'].includes(kind)) return text(value);
  if (kind === 'Boolean') return typeof value === 'boolean' ? null : invalidType(value, 'a boolean');
  if (kind === 'Float') return float(value);
  if (kind in UNSIGNED_MAXIMUM) return unsignedReason(value, UNSIGNED_MAXIMUM[kind], UNSIGNED_NAME[kind]);
  if (kind === 'Event') return eventReason(value);
  return RECORD_READERS[argument.record](value);
}

// The router's refusal of a call whose arguments do not fit, or null. A payload that is
// not an object has no keys.
export function argumentError(name, args) {
  const declared = ARGUMENTS[name];
  if (!Array.isArray(declared)) return null;
  const refusal = (key, reason) => `invalid args \`${key}\` for command \`${name}\`: ${reason}`;
  for (const argument of declared) {
    const { key, kind } = argument;
    const value = isMap(args) ? args[key] : undefined;
    const optionalString = kind === 'OptionalString';
    if (value === undefined || (optionalString && value === null)) {
      if (optionalString) continue;
      return refusal(key, `command ${name} missing required key ${key}`);
    }
    if (tooDeep(value)) return refusal(key, `nesting deeper than ${MAX_DEPTH} levels is not accepted`);
    const reason = reasonFor(argument, value);
    if (reason) return refusal(key, reason);
  }
  return null;
}
