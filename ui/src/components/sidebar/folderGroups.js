// How a tab's list is cut into rows: items without a folder first, then one group per
// folder name, each a header followed by its items unless the folder is collapsed.

export function hasFolder(item) {
  return typeof item.folder === 'string' && item.folder !== '';
}

// Distinct folder names in the default string order, which compares UTF-16 code units:
// upper case before lower case, "10" before "9".
export function folderNames(items) {
  const names = new Set();
  for (const item of items) if (hasFolder(item)) names.add(item.folder);
  return [...names].sort();
}

// The rows of the list, flat, in display order: { kind: 'item', item } and
// { kind: 'folder', name, collapsed }. `items` are the matching items in display order.
// A folder whose items all fail the search has no entry in `items`, so it shows no header.
export function buildListRows(items, collapsedFolders) {
  const rows = [];
  const byFolder = new Map();
  for (const item of items) {
    if (!hasFolder(item)) {
      rows.push({ kind: 'item', item });
      continue;
    }
    let members = byFolder.get(item.folder);
    if (members === undefined) {
      members = [];
      byFolder.set(item.folder, members);
    }
    members.push(item);
  }
  for (const name of [...byFolder.keys()].sort()) {
    const collapsed = collapsedFolders.has(name);
    rows.push({ kind: 'folder', name, collapsed });
    if (!collapsed) for (const item of byFolder.get(name)) rows.push({ kind: 'item', item });
  }
  return rows;
}

// Every item of the whole list (search ignored) that sits in exactly this folder.
export function itemsInFolder(items, name) {
  return items.filter((item) => item.folder === name);
}
