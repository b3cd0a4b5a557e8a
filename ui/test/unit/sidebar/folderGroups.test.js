import { describe, expect, it } from 'vitest';
import { buildListRows, folderNames, itemsInFolder } from '../../../src/components/sidebar/folderGroups.js';
import { lowerNamesOf, searchLowered } from '../../../src/components/sidebar/nameSearch.js';

const item = (id, name, folder = null) => ({ id, name, folder });
const describeRows = (rows) =>
  rows.map((row) => (row.kind === 'folder' ? `[${row.name}${row.collapsed ? ' -' : ''}]` : row.item.id));

describe('folderNames', () => {
  it('sorts by UTF-16 code units: upper case first, "10" before "9", no locale rules', () => {
    const items = ['b', '9', 'B', '10', 'a', 'Ä', 'é', '日本', 'A', 'b', '', null].map((folder, index) =>
      item(String(index), 'n', folder),
    );
    expect(folderNames(items)).toEqual(['10', '9', 'A', 'B', 'a', 'b', 'Ä', 'é', '日本']);
  });

  it('orders astral characters by their surrogates, not by code point', () => {
    // U+1F4C1 is stored as D83D DCC1, which sorts before U+FF21 (FULLWIDTH A).
    const items = [item('1', 'n', 'Ａ'), item('2', 'n', '📁')];
    expect(folderNames(items)).toEqual(['📁', 'Ａ']);
  });
});

describe('buildListRows', () => {
  const items = [
    item('1', 'one', 'work'),
    item('2', 'two'),
    item('3', 'three', 'Archive'),
    item('4', 'four', ''),
    item('5', 'five', 'work'),
  ];

  it('puts rootless items first in display order, then folders sorted, each with its items', () => {
    expect(describeRows(buildListRows(items, new Set()))).toEqual(['2', '4', '[Archive]', '3', '[work]', '1', '5']);
  });

  it('shows a collapsed folder as its header alone', () => {
    expect(describeRows(buildListRows(items, new Set(['work'])))).toEqual(['2', '4', '[Archive]', '3', '[work -]']);
  });

  it('shows the header of a collapsed folder whose items match a search, and no folder without a match', () => {
    const matching = searchLowered(lowerNamesOf(items), 'f', null).matches;
    expect(describeRows(buildListRows(matching, new Set(['work'])))).toEqual(['4', '[work -]']);
  });
});

describe('itemsInFolder', () => {
  it('takes every item of exactly that folder name', () => {
    const items = [item('1', 'a', 'Work'), item('2', 'b', 'work'), item('3', 'c', 'work '), item('4', 'd', 'work')];
    expect(itemsInFolder(items, 'work').map((entry) => entry.id)).toEqual(['2', '4']);
  });
});
