// What the description cannot see for itself: that the page's generated files in the
// repository are what it makes now, and that the native side sends exactly the events it
// describes (an emit site names its event by its constant, event_names::NAME, or as a
// quoted name).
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

const EMIT = /\bemit\(\s*(?:event_names::([a-z0-9_]+)|"([a-z0-9_]+)")/g;

// The events sent in the C++ sources below `root`/src, by name: the places that send them.
export function emitSites(root) {
  const sites = new Map();
  for (const file of sourceFiles(join(root, 'src'))) {
    const text = readFileSync(file, 'utf8');
    for (const match of text.matchAll(EMIT)) {
      const name = match[1] ?? match[2];
      const line = text.slice(0, match.index).split('\n').length;
      if (!sites.has(name)) sites.set(name, []);
      sites.get(name).push(`${relative(root, file)}:${line}`);
    }
  }
  return sites;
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
