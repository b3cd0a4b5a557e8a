// The records of the contract description as values: whether a value is of a described
// type (a record holds exactly its keys, in their written order), and records built with
// their keys in that order. The fake native side answers through these, and the tests hold
// the real driver's answers to the same description.
import { ANSWERS, PAYLOADS, RECORDS } from '../native/generated/shapes.js';

const INTEGER_RANGES = {
  u16: [0, 0xffff],
  u32: [0, 0xffffffff],
  u64: [0, 2 ** 64 - 1],
  i32: [-(2 ** 31), 2 ** 31 - 1],
};
const TIME = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$/;

const isMap = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

function fieldsFault(fields, value, where, skip = []) {
  const keys = Object.keys(value).filter((key) => !skip.includes(key));
  const expected = fields.map(([key]) => key);
  if (keys.join() !== expected.join()) return `${where} has the keys ${keys.join(', ')}, not ${expected.join(', ')}`;
  for (const [key, type] of fields) {
    const fault = shapeFault(type, value[key], `${where}.${key}`);
    if (fault) return fault;
  }
  return null;
}

function recordFault(name, value, where) {
  const entry = RECORDS[name];
  if (entry.values) return entry.values.includes(value) ? null : `${where} is ${JSON.stringify(value)}, no ${name}`;
  if (!isMap(value)) return `${where} is no ${name} object`;
  if (entry.fields) return fieldsFault(entry.fields, value, where);
  const fields = entry.alternatives[value.type];
  if (Object.keys(value)[0] !== 'type' || !fields) return `${where} is no ${name}: its type is ${JSON.stringify(value.type)}`;
  return fieldsFault(fields, value, where, ['type']);
}

/**
 * Why `value` is not of `type` (a type tree of the generated shapes), or null.
 * @param {any} type
 * @param {unknown} value
 * @returns {string | null}
 */
export function shapeFault(type, value, where = 'the value') {
  if (type === 'null') return value === null ? null : `${where} is not null`;
  if (type.nullable) return value === null ? null : shapeFault(type.nullable, value, where);
  if (type.ref) return recordFault(type.ref, value, where);
  if (type.list || type.pair) {
    if (!Array.isArray(value)) return `${where} is no list`;
    if (type.pair && value.length !== 2) return `${where} is no pair`;
    for (const [index, item] of value.entries()) {
      const fault = shapeFault(type.list ?? type.pair, item, `${where}[${index}]`);
      if (fault) return fault;
    }
    return null;
  }
  if (type === 'string') return typeof value === 'string' ? null : `${where} is no string`;
  if (type === 'time') return typeof value === 'string' && TIME.test(value) ? null : `${where} is no time`;
  if (type === 'boolean') return typeof value === 'boolean' ? null : `${where} is no boolean`;
  if (type === 'number') return typeof value === 'number' ? null : `${where} is no number`;
  const [least, most] = INTEGER_RANGES[type];
  return Number.isInteger(value) && value >= least && value <= most ? null : `${where} is no ${type}`;
}

// Commands of the description only: the framework's operations (plugin:…) are none of its.
export const isDescribedCommand = (command) => Object.hasOwn(ANSWERS, command);
export const answerFault = (command, value) => shapeFault(ANSWERS[command], value, `the answer of ${command}`);
export const payloadFault = (event, value) =>
  Object.hasOwn(PAYLOADS, event)
    ? shapeFault(PAYLOADS[event], value, `the payload of ${event}`)
    : `${event} is no event of contract/events.json`;

/**
 * A record of `name` with its keys in their written order; throws when `values` lacks one
 * or has one the record does not.
 * @param {string} name
 * @param {Record<string, any>} values
 * @returns {any}
 */
export function record(name, values) {
  const keys = RECORDS[name].fields.map(([key]) => key);
  const extra = Object.keys(values).filter((key) => !keys.includes(key));
  const missing = keys.filter((key) => !(key in values));
  if (extra.length || missing.length) {
    throw new Error(`a ${name} without ${missing.join(', ') || '-'} and with ${extra.join(', ') || '-'}`);
  }
  return Object.fromEntries(keys.map((key) => [key, values[key]]));
}
