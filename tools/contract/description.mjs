// Reads the contract description (contract/*.json) and checks that it holds together:
// every name it uses is one of its entries, every type parses, no entry is listed twice.
// The answer is the description with its types parsed; a fault is thrown as a
// ContractError naming the file and the entry.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { ContractError } from './errors.mjs';
import { checkKeyNames, KEY_NAMES_FILE } from './key_names.mjs';
import { parseType, referencedNames } from './types.mjs';

export { ContractError };

export const FILES = {
  commands: 'contract/commands.json',
  records: 'contract/records.json',
  events: 'contract/events.json',
  tools: 'contract/mcp_tools.json',
  keywords: 'contract/scr_keywords.json',
  keys: KEY_NAMES_FILE,
};

const THREADS = ['main', 'pool'];
const SNAKE = /^[a-z][a-z0-9]*(_[a-z0-9]+)*$/;
const PASCAL = /^[A-Z][A-Za-z0-9]*$/;
const CAMEL = /^[a-z][A-Za-z0-9]*$/;
const TARGET_KINDS = ['MacroTarget', 'ScriptTarget'];

// Reads the six files below `root` (the repository).
export function readDescription(root) {
  const read = (file) => {
    try {
      return JSON.parse(readFileSync(join(root, file), 'utf8'));
    } catch (error) {
      throw new ContractError(file, error.message);
    }
  };
  return Object.fromEntries(Object.entries(FILES).map(([part, file]) => [part, read(file)]));
}

function checkUnique(file, what, names) {
  const seen = new Set();
  for (const name of names) {
    if (seen.has(name)) throw new ContractError(file, `${what} \`${name}\` is listed twice`);
    seen.add(name);
  }
}

function listOf(file, value, what) {
  if (!Array.isArray(value)) throw new ContractError(file, `${what} must be a list`);
  return value;
}

// A type of `file`, its names resolved against the records.
function typeOf(file, where, text, recordNames, extra = []) {
  let tree;
  try {
    tree = parseType(text);
  } catch (error) {
    throw new ContractError(file, `${where}: ${error.message}`);
  }
  if (tree === 'null' && !extra.includes('null')) {
    throw new ContractError(file, `${where}: null is not a type here`);
  }
  for (const name of referencedNames(tree)) {
    if (!recordNames.has(name)) throw new ContractError(file, `${where}: \`${name}\` names no record`);
  }
  return tree;
}

function checkFields(file, where, fields, recordNames) {
  if (!Array.isArray(fields) || fields.length === 0) throw new ContractError(file, `${where} has no fields`);
  const parsed = fields.map((field, index) => {
    const at = `${where}, field ${index + 1}`;
    if (!SNAKE.test(field?.key ?? '')) throw new ContractError(file, `${at}: the key \`${field?.key}\` is not snake_case`);
    if (field.type === undefined) throw new ContractError(file, `${at} (\`${field.key}\`) has no type`);
    if (field.key === 'type') throw new ContractError(file, `${at}: \`type\` is the tag of a union, not a field`);
    return {
      key: field.key,
      type: typeOf(file, `${at} (\`${field.key}\`)`, field.type, recordNames),
      absent: field.absent === true,
      about: field.about,
    };
  });
  checkUnique(file, `key of ${where}`, parsed.map((field) => field.key));
  return parsed;
}

function checkRecords(description) {
  const file = FILES.records;
  const entries = listOf(file, description.records, '"records"');
  checkUnique(file, 'record', entries.map((entry) => entry.name));
  const names = new Set(entries.map((entry) => entry.name));
  return entries.map((entry) => {
    const where = `record \`${entry.name}\``;
    if (!PASCAL.test(entry.name ?? '')) throw new ContractError(file, `record name \`${entry.name}\` is not PascalCase`);
    const shapes = ['fields', 'alternatives', 'values'].filter((key) => key in entry);
    if (shapes.length !== 1) {
      throw new ContractError(file, `${where} must have exactly one of fields, alternatives and values`);
    }
    const base = { name: entry.name, about: entry.about, page: entry.page !== false };
    if ('values' in entry) {
      const values = listOf(file, entry.values, `${where}: values`);
      if (values.length === 0 || !values.every((value) => SNAKE.test(value))) {
        throw new ContractError(file, `${where}: values must be snake_case texts`);
      }
      checkUnique(file, `value of ${where}`, values);
      return { ...base, shape: 'enum', values };
    }
    if ('alternatives' in entry) {
      const alternatives = listOf(file, entry.alternatives, `${where}: alternatives`).map((alternative) => {
        if (!SNAKE.test(alternative?.tag ?? '')) throw new ContractError(file, `${where}: the tag \`${alternative?.tag}\` is not snake_case`);
        return { tag: alternative.tag, fields: checkFields(file, `${where}, alternative \`${alternative.tag}\``, alternative.fields, names) };
      });
      if (alternatives.length === 0) throw new ContractError(file, `${where} has no alternatives`);
      checkUnique(file, `tag of ${where}`, alternatives.map((alternative) => alternative.tag));
      return { ...base, shape: 'union', alternatives };
    }
    return { ...base, shape: 'record', fields: checkFields(file, where, entry.fields, names) };
  });
}

function checkKinds(description, recordNames) {
  const file = FILES.commands;
  const kinds = listOf(file, description.argumentKinds, '"argumentKinds"').map((kind) => {
    if (!PASCAL.test(kind?.name ?? '')) throw new ContractError(file, `argument kind \`${kind?.name}\` is not PascalCase`);
    const type = kind.type === 'record' ? 'record' : typeOf(file, `argument kind \`${kind.name}\``, kind.type, recordNames);
    return { name: kind.name, type, about: kind.about };
  });
  checkUnique(file, 'argument kind', kinds.map((kind) => kind.name));
  for (const name of TARGET_KINDS) {
    if (!kinds.some((kind) => kind.name === name)) throw new ContractError(file, `the argument kind \`${name}\` is missing`);
  }
  return kinds;
}

function checkCommands(description, kinds, records) {
  const file = FILES.commands;
  const recordNames = new Set(records.map((record) => record.name));
  const kindNames = kinds.map((kind) => kind.name);
  const commands = listOf(file, description.commands, '"commands"').map((command) => {
    const { name, thread, arguments: args } = command;
    if (!SNAKE.test(name ?? '')) throw new ContractError(file, `command name \`${name}\` is not snake_case`);
    if (!THREADS.includes(thread)) throw new ContractError(file, `command \`${name}\`: thread must be main or pool, not \`${thread}\``);
    const answer = typeOf(file, `command \`${name}\`: the answer`, command.answer, recordNames, ['null']);
    if (args === 'ignored') return { ...command, answer };
    if (!Array.isArray(args)) throw new ContractError(file, `command \`${name}\`: arguments must be a list or "ignored"`);
    checkUnique(file, `argument of \`${name}\``, args.map((argument) => argument.key));
    let defaulted = false;
    for (const argument of args) {
      const where = `command \`${name}\`, argument \`${argument.key}\``;
      if (!CAMEL.test(argument.key ?? '')) throw new ContractError(file, `${where}: the key is not camelCase`);
      if (!kindNames.includes(argument.kind)) throw new ContractError(file, `${where}: unknown kind \`${argument.kind}\``);
      if ((argument.kind === 'Record') !== ('record' in argument)) {
        throw new ContractError(file, `${where}: a Record names its record, and only a Record does`);
      }
      if ('record' in argument && records.find((record) => record.name === argument.record)?.shape !== 'record') {
        throw new ContractError(file, `${where}: \`${argument.record}\` names no record with fields`);
      }
      if ('pageDefault' in argument) defaulted = true;
      else if (defaulted) throw new ContractError(file, `${where}: follows a parameter with a default, so it needs one too`);
    }
    return { ...command, answer };
  });
  const names = commands.map((command) => command.name);
  checkUnique(file, 'command', names);
  const page = listOf(file, description.page, '"page"');
  checkUnique(file, 'page command', page);
  for (const name of page) {
    if (!names.includes(name)) throw new ContractError(file, `"page" names \`${name}\`, which is not a command`);
  }
  return { commands, page };
}

function checkEvents(description, records) {
  const file = FILES.events;
  const recordNames = new Set(records.map((record) => record.name));
  const events = listOf(file, description.events, '"events"').map((event) => {
    if (!SNAKE.test(event?.name ?? '')) throw new ContractError(file, `event name \`${event?.name}\` is not snake_case`);
    const payload = typeOf(file, `the payload of \`${event.name}\``, event.payload, recordNames, ['null']);
    if (event.replayed !== undefined && typeof event.replayed !== 'boolean') {
      throw new ContractError(file, `\`${event.name}\`: replayed must be true or false`);
    }
    return { name: event.name, payload, about: event.about, replayed: event.replayed === true };
  });
  checkUnique(file, 'event', events.map((event) => event.name));
  const sent = new Set(events.map((event) => event.name));
  const listeners = description.listeners;
  if (listeners === null || typeof listeners !== 'object' || Array.isArray(listeners)) {
    throw new ContractError(file, '"listeners" must map each window to its events');
  }
  for (const [window, names] of Object.entries(listeners)) {
    if (!SNAKE.test(window)) throw new ContractError(file, `the window \`${window}\` is not snake_case`);
    listOf(file, names, `the listeners of \`${window}\``);
    checkUnique(file, `event the window \`${window}\` listens to`, names);
    for (const name of names) {
      if (!sent.has(name)) {
        throw new ContractError(file, `the window \`${window}\` listens to \`${name}\`, which nothing sends: it is no event`);
      }
    }
  }
  return { events, listeners };
}

function checkTools(description, kinds) {
  const file = FILES.tools;
  const kindNames = kinds.map((kind) => kind.name);
  const tools = listOf(file, description.tools, '"tools"').map((tool) => {
    if (!SNAKE.test(tool?.name ?? '')) throw new ContractError(file, `tool name \`${tool?.name}\` is not snake_case`);
    const where = `tool \`${tool.name}\``;
    if (typeof tool.description !== 'string' || tool.description === '') {
      throw new ContractError(file, `${where} has no description`);
    }
    const args = listOf(file, tool.arguments, `${where}: arguments`);
    for (const argument of args) {
      const at = `${where}, argument \`${argument?.key}\``;
      if (!SNAKE.test(argument?.key ?? '')) throw new ContractError(file, `${at}: the key is not snake_case`);
      if (!kindNames.includes(argument.kind)) throw new ContractError(file, `${at}: unknown kind \`${argument.kind}\``);
      if (argument.kind === 'Record' || argument.kind === 'Event') throw new ContractError(file, `${at}: a tool takes no ${argument.kind}`);
      if (typeof argument.description !== 'string' || argument.description === '') {
        throw new ContractError(file, `${at} has no description`);
      }
      if (typeof argument.required !== 'boolean') throw new ContractError(file, `${at}: required must be true or false`);
      if (TARGET_KINDS.includes(argument.kind) && !argument.required) {
        throw new ContractError(file, `${at}: a target is looked up for the tool, so it is required`);
      }
    }
    checkUnique(file, `argument of ${where}`, args.map((argument) => argument.key));
    if (args.filter((argument) => TARGET_KINDS.includes(argument.kind)).length > 1) {
      throw new ContractError(file, `${where} names more than one target`);
    }
    return tool;
  });
  checkUnique(file, 'tool', tools.map((tool) => tool.name));
  return tools;
}

function checkKeywords(description) {
  const file = FILES.keywords;
  const word = /^[A-Z][A-Z_]*$/;
  const { statements, blockWords, unknownCommandHint } = description;
  for (const keyword of statements) if (!word.test(keyword)) throw new ContractError(file, `\`${keyword}\` is not a keyword`);
  for (const { name, word: text } of blockWords) {
    if (!/^[a-z_]+$/.test(name ?? '') || !word.test(text ?? '')) throw new ContractError(file, `block word \`${name}\` is malformed`);
  }
  checkUnique(file, 'keyword', [...statements, ...blockWords.map((block) => block.word)]);
  for (const keyword of unknownCommandHint) {
    if (keyword !== '..' && !statements.includes(keyword)) {
      throw new ContractError(file, `the unknown-command hint names \`${keyword}\`, which is not a statement keyword`);
    }
  }
  return description;
}

// The whole description, checked, its types parsed.
export function checkDescription(description) {
  const records = checkRecords(description.records);
  const recordNames = new Set(records.map((record) => record.name));
  const kinds = checkKinds(description.commands, recordNames);
  const { commands, page } = checkCommands(description.commands, kinds, records);
  const { events, listeners } = checkEvents(description.events, records);
  const tools = checkTools(description.tools, kinds);
  const keywords = checkKeywords(description.keywords);
  const keys = checkKeyNames(description.keys);
  return { records, kinds, commands, page, events, listeners, tools, keywords, keys };
}
