import { describe, expect, it } from 'vitest';
import { lowerNamesOf, searchLowered } from '../../../src/components/sidebar/nameSearch.js';

const item = (id, name, folder = null) => ({ id, name, folder });
const items = [item('1', 'Login Flow'), item('2', 'logout'), item('3', 'Report', 'login'), item('4', 'LOGO')];
const ids = (result) => result.matches.map((entry) => entry.id);

describe('name search', () => {
  it.each([
    ['', ['1', '2', '3', '4']],
    ['   ', ['1', '2', '3', '4']],
    ['LOG', ['1', '2', '4']],
    ['  in f ', ['1']],
    ['report', ['3']],
    ['zzz', []],
  ])('%j matches %j (names only, trimmed, case ignored)', (query, expected) => {
    expect(ids(searchLowered(lowerNamesOf(items), query, null))).toEqual(expected);
  });

  it('answers every step of typing, deleting and retyping as a fresh search would', () => {
    const lowered = lowerNamesOf(items);
    const steps = ['l', 'lo', 'log', 'logo', 'logou', 'logo', 'log', 'go', 'o', 'out', ' out', 'ou t', ''];
    let previous = null;
    for (const text of steps) {
      const incremental = searchLowered(lowered, text, previous);
      expect(ids(incremental), text).toEqual(ids(searchLowered(lowered, text, null)));
      previous = incremental;
    }
  });

  it('searches afresh when the list changed, even for a longer query', () => {
    const first = searchLowered(lowerNamesOf(items), 'lo', null);
    const grown = [...items, item('5', 'logbook')];
    expect(ids(searchLowered(lowerNamesOf(grown), 'log', first))).toEqual(['1', '2', '4', '5']);
  });
});
