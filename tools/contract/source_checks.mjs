// What the description cannot see for itself: that the page's generated files in the
// repository are what it makes now, and that the native side sends exactly the events it
// describes (an emit site names its event by its constant, event_names::NAME, and by
// nothing else, so that the check sees every event sent).
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';

export const PAGE_FOLDER = 'ui/src/native/generated';

// The names of the faults: one text each, or none.
export function stalePageFiles(root, outputs) {
  const folder = join(root, PAGE_FOLDER);
  let present = [];
  try {
    present = readdirSync(folder);
  } catch {
    // no folder yet: every file is missing
  }
  const faults = [];
  for (const [name, text] of Object.entries(outputs)) {
    let old = null;
    try {
      old = readFileSync(join(folder, name), 'utf8');
    } catch {
      // missing
    }
    if (old === null) faults.push(`${PAGE_FOLDER}/${name} is missing`);
    else if (old !== text) faults.push(`${PAGE_FOLDER}/${name} is stale`);
  }
  for (const name of present) {
    if (!(name in outputs)) faults.push(`${PAGE_FOLDER}/${name} is made by nothing in the description`);
  }
  return faults;
}

function sourceFiles(folder) {
  const files = [];
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) files.push(...sourceFiles(path));
    else if (/\.(cpp|hpp)$/.test(entry.name)) files.push(path);
  }
  return files;
}

// An emit call and its first argument.
const EMIT = /\bemit\(\s*([^,)]*)/g;
const CONSTANT = /^(?:dovrenik::)?event_names::([a-z0-9_]+)$/;
// What stands first at an emit( that sends no event of its own: nothing (a comment's
// "emit()"), the declaration of the method, or a sink that hands on the name it was given.
const FORWARDED = /^(?:(?:std::string_view\s+)?name)?$/;

// The events one C++ source sends: each event's places (`file`:line), and a fault for
// each emit site that names its event other than by its constant.
export function emitSitesOfText(file, text) {
  const sites = new Map();
  const faults = [];
  for (const match of text.matchAll(EMIT)) {
    const argument = match[1].trim();
    if (FORWARDED.test(argument)) continue;
    const place = `${file}:${text.slice(0, match.index).split('\n').length}`;
    const constant = CONSTANT.exec(argument);
    if (!constant) {
      faults.push(`${place} names its event as \`${argument}\`, not by its constant event_names::NAME`);
      continue;
    }
    if (!sites.has(constant[1])) sites.set(constant[1], []);
    sites.get(constant[1]).push(place);
  }
  return { sites, faults };
}

// The same over every C++ source below `root`/src.
export function emitSites(root) {
  const sites = new Map();
  const faults = [];
  for (const file of sourceFiles(join(root, 'src'))) {
    const found = emitSitesOfText(relative(root, file), readFileSync(file, 'utf8'));
    for (const [name, places] of found.sites) sites.set(name, [...(sites.get(name) ?? []), ...places]);
    faults.push(...found.faults);
  }
  return { sites, faults };
}

export function emitFaults(events, sites) {
  const described = new Set(events.map((event) => event.name));
  const faults = [];
  for (const [name, places] of sites) {
    if (!described.has(name)) faults.push(`${places.join(', ')} sends \`${name}\`, which contract/events.json does not describe`);
  }
  for (const name of described) {
    if (!sites.has(name)) faults.push(`nothing in src/ sends \`${name}\`, which contract/events.json describes`);
  }
  return faults;
}
