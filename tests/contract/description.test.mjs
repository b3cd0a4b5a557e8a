// The contract generator's own checks: a description that does not hold together is
// refused with a message naming the file and the entry, and the checks of the sources
// find a stale page file, an event that nobody describes or sends, and an emit site that
// names its event other than by its constant.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { checkDescription, readDescription } from '../../tools/contract/description.mjs';
import { pageOutputs } from '../../tools/contract/page_outputs.mjs';
import { emitFaults, emitSites, emitSitesOfText, stalePageFiles } from '../../tools/contract/source_checks.mjs';
import { pageType, parseType, typeText } from '../../tools/contract/types.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const fresh = () => structuredClone(readDescription(root));
const record = (description, name) => description.records.records.find((entry) => entry.name === name);
const event = (description, name) => description.events.events.find((entry) => entry.name === name);

test('the description of the repository holds together', () => {
  const contract = checkDescription(fresh());
  assert.equal(contract.tools.length, 18);
  assert.deepEqual(contract.listeners.mini_player, ['playback_stopped', 'script_stopped', 'pause_toggle_requested']);
});

// [what is wrong, how the description is spoilt, the file, what the message says]
const SPOILT = [
  ['a record field without a type', (d) => delete record(d, 'MacroMeta').fields[2].type,
    'contract/records.json', /record `MacroMeta`, field 3 \(`event_count`\) has no type/],
  ['a record without fields', (d) => { record(d, 'ImageMeta').fields = []; },
    'contract/records.json', /record `ImageMeta` has no fields/],
  ['a union alternative without fields', (d) => { delete record(d, 'MacroEvent').alternatives[6].fields; },
    'contract/records.json', /alternative `wait` has no fields/],
  ['a field naming no record', (d) => { record(d, 'MacroData').fields[6].type = 'Step[]'; },
    'contract/records.json', /`Step` names no record/],
  ['a type that does not parse', (d) => { record(d, 'MacroData').fields[0].type = 'u32['; },
    'contract/records.json', /`u32\[` is not a type/],
  ['a key given twice', (d) => { record(d, 'CursorPos').fields[1].key = 'x'; },
    'contract/records.json', /key of record `CursorPos` `x` is listed twice/],
  ['a payload naming no record', (d) => { event(d, 'playback_progress').payload = 'Progress'; },
    'contract/events.json', /the payload of `playback_progress`: `Progress` names no record/],
  ['an event a window listens to that nothing sends', (d) => d.events.listeners.mini_player.push('window_moved'),
    'contract/events.json', /the window `mini_player` listens to `window_moved`, which nothing sends/],
  ['an answer naming no record', (d) => { d.commands.commands[0].answer = 'MacroList'; },
    'contract/commands.json', /command `list_macros`: the answer: `MacroList` names no record/],
  ['a command argument of no kind', (d) => { d.commands.commands[1].arguments[0].kind = 'Text'; },
    'contract/commands.json', /command `load_macro`, argument `id`: unknown kind `Text`/],
  ['a tool target that may be left out', (d) => { d.tools.tools[2].arguments[0].required = false; },
    'contract/mcp_tools.json', /tool `get_script`, argument `name_or_id`: a target is looked up/],
  ['a tool argument of no kind', (d) => { d.tools.tools[5].arguments[1].kind = 'Speed'; },
    'contract/mcp_tools.json', /tool `run_script`, argument `speed`: unknown kind `Speed`/],
  ['a converted code named by a name the language lacks', (d) => { d.keys.codes.find((c) => c.vk === 160).name = 'NUMLOCK'; },
    'contract/key_names.json', /the code 160 names `NUMLOCK`, which is no key name/],
  ['a key name given to two keys', (d) => { d.keys.names.find((row) => row.key === 'Insert').names.push('ENTER'); },
    'contract/key_names.json', /the name `ENTER` is listed twice/],
  ['a letter code in the list of named codes', (d) => { d.keys.codes.push({ vk: 65, name: 'A' }); },
    'contract/key_names.json', /the code 65 is named by its digit, letter or F number/],
  ['a captured key stored under the name of another key', (d) => { d.keys.hotkeyCapture.find((row) => row.code === 'ShiftRight').name = 'SHIFT'; },
    'contract/key_names.json', /the captured code `ShiftRight` is stored as `SHIFT`, which names another key/],
  ['a range of the reference panel whose end is no name', (d) => { d.keys.referencePanel[2] = 'F1–F13'; },
    'contract/key_names.json', /the reference panel names `F13`, which is no key name/],
  ['a name of the agents\' key list the language lacks', (d) => { d.keys.agentReference[1].push('RALT'); },
    'contract/key_names.json', /the agents' reference names `RALT`, which is no key name/],
];

for (const [what, spoil, file, message] of SPOILT) {
  test(`refuses ${what}`, () => {
    const description = fresh();
    spoil(description);
    assert.throws(() => checkDescription(description), (error) => {
      assert.equal(error.file, file);
      assert.match(error.message, message);
      return true;
    });
  });
}

test('types parse and render in each side\'s words', () => {
  const rows = [
    ['[i32, i32]?', { nullable: { pair: 'i32' } }, '[number, number] | null'],
    ['MacroEvent[]', { list: { ref: 'MacroEvent' } }, 'MacroEvent[]'],
    ['string?[]', { list: { nullable: 'string' } }, '(string | null)[]'],
    ['time', 'time', 'string'],
  ];
  for (const [text, tree, page] of rows) {
    assert.deepEqual(parseType(text), tree);
    assert.equal(typeText(tree), text);
    assert.equal(pageType(tree), page);
  }
  for (const wrong of ['[i32, u32]', 'string??x', 'u64 u64', '']) assert.throws(() => parseType(wrong), /is not a type/);
});

test('every event src/ sends is described, and every described one is sent', () => {
  const { events } = checkDescription(fresh());
  const { sites, faults: named } = emitSites(root);
  assert.deepEqual(named, []);
  assert.deepEqual(emitFaults(events, sites), []);
  const planted = new Map([['window_moved', ['src/a.cpp:3']], ['playback_progress', ['src/b.cpp:9']]]);
  const faults = emitFaults(events.filter((entry) => ['playback_progress', 'script_print'].includes(entry.name)), planted);
  assert.deepEqual(faults, [
    'src/a.cpp:3 sends `window_moved`, which contract/events.json does not describe',
    'nothing in src/ sends `script_print`, which contract/events.json describes',
  ]);
});

test('an emit site names its event by its constant, or the check could not see it', () => {
  // [the source, the events it sends, the faults]
  const rows = [
    ['events.emit(event_names::script_print, text);\napp.emit(\n    dovrenik::event_names::x11_unavailable, "null");',
      { script_print: ['f.cpp:1'], x11_unavailable: ['f.cpp:2'] }, []],
    ['app.emit("playback_stopped", payload);', {},
      ['f.cpp:1 names its event as `"playback_stopped"`, not by its constant event_names::NAME']],
    ['app.emit(x11_unavailable_event, "null");', {},
      ['f.cpp:1 names its event as `x11_unavailable_event`, not by its constant event_names::NAME']],
    // The method's declaration, a sink handing on its name, a comment's mention, the page's own.
    ['void emit(std::string_view name, std::string payload_json) override;\ninner_.emit(name, std::move(payload_json));\n' +
      '// except emit() and run_on_main()\n"window.__dovrenik_emit(" + name', {}, []],
  ];
  for (const [text, sends, faults] of rows) {
    const found = emitSitesOfText('f.cpp', text);
    assert.deepEqual(Object.fromEntries(found.sites), sends, text);
    assert.deepEqual(found.faults, faults, text);
  }
});

test('a page file that differs from what the description makes is stale', () => {
  const outputs = pageOutputs(checkDescription(fresh()));
  const temporary = mkdtempSync(join(tmpdir(), 'contract-page-'));
  try {
    const folder = join(temporary, 'ui/src/native/generated');
    mkdirSync(folder, { recursive: true });
    for (const [name, text] of Object.entries(outputs)) writeFileSync(join(folder, name), text);
    assert.deepEqual(stalePageFiles(temporary, outputs), []);
    writeFileSync(join(folder, 'types.js'), `${outputs['types.js']}// edited\n`);
    rmSync(join(folder, 'events.js'));
    writeFileSync(join(folder, 'extra.js'), '');
    assert.deepEqual(stalePageFiles(temporary, outputs).sort(), [
      'ui/src/native/generated/events.js is missing',
      'ui/src/native/generated/extra.js is made by nothing in the description',
      'ui/src/native/generated/types.js is stale',
    ]);
  } finally {
    rmSync(temporary, { recursive: true, force: true });
  }
});
