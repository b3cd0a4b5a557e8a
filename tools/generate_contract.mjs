#!/usr/bin/env node
// Makes the code on both sides of the page-native seam, and the MCP tools' catalogue,
// from its one description, contract/*.json (tools/contract/ reads, checks and renders it):
//
//   generate_contract.mjs [--cpp DIR] [--ui DIR] [--check]
//
// --cpp writes the C++ headers below DIR: app/command_declarations.hpp (the router's rows
// without their bodies), bridge/argument_kind.hpp, bridge/event_names.hpp,
// storage/declared_records.hpp (what the JSON tables and structs are held to),
// mcp/tool_declarations.hpp, script/scr_keywords.hpp and script/key_name_table.hpp;
// --ui writes the page's files into DIR (the repository keeps them in
// ui/src/native/generated: `make contract`);
// --check fails when a page file there is not what the description makes, or when the
// events that src/ sends and those the description gives differ.
// A file is rewritten only when its text changes, so an unchanged description rebuilds
// nothing. A description that does not hold together ends the run with a message naming
// the file and the entry.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { cppOutputs } from './contract/cpp_outputs.mjs';
import { ContractError, checkDescription, readDescription } from './contract/description.mjs';
import { pageOutputs } from './contract/page_outputs.mjs';
import { emitFaults, emitSites, stalePageFiles } from './contract/source_checks.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');

function writeIfChanged(path, text) {
  mkdirSync(dirname(path), { recursive: true });
  let old = null;
  try {
    old = readFileSync(path, 'utf8');
  } catch {
    // not written yet
  }
  if (old !== text) writeFileSync(path, text);
}

function usage() {
  process.stderr.write('usage: generate_contract.mjs [--cpp DIR] [--ui DIR] [--check]\n');
  process.exit(2);
}

const options = {};
const argv = process.argv.slice(2);
for (let index = 0; index < argv.length; index += 1) {
  if (argv[index] === '--check') {
    options.check = true;
  } else if (['--cpp', '--ui'].includes(argv[index]) && argv[index + 1] !== undefined) {
    options[argv[index].slice(2)] = resolve(argv[index + 1]);
    index += 1;
  } else {
    usage();
  }
}

let contract;
try {
  contract = checkDescription(readDescription(root));
} catch (error) {
  if (!(error instanceof ContractError)) throw error;
  process.stderr.write(`generate_contract: ${error.message}\n`);
  process.exit(1);
}
if (options.cpp) {
  for (const [path, text] of Object.entries(cppOutputs(contract))) writeIfChanged(join(options.cpp, path), text);
}
const page = pageOutputs(contract);
if (options.ui) {
  for (const [name, text] of Object.entries(page)) writeIfChanged(join(options.ui, name), text);
}
if (options.check) {
  const emits = emitSites(root);
  const faults = [...stalePageFiles(root, page), ...emits.faults, ...emitFaults(contract.events, emits.sites)];
  if (faults.length) {
    process.stderr.write(faults.map((fault) => `generate_contract: ${fault}\n`).join(''));
    if (faults.some((fault) => fault.startsWith('ui/'))) {
      process.stderr.write('generate_contract: `make contract` writes the page\'s files anew\n');
    }
    process.exit(1);
  }
}
