import { describe, expect, it } from 'vitest';
import { moveInOrder, orderedItems, reconcileOrder } from '../../../src/components/sidebar/displayOrder.js';

describe('reconcileOrder', () => {
  it.each([
    ['takes the store order the first time', [], ['c', 'b', 'a'], ['c', 'b', 'a']],
    ['puts new ids in front in store order', ['b', 'a'], ['d', 'c', 'b', 'a'], ['d', 'c', 'b', 'a']],
    ['keeps a dragged order when ids are added', ['a', 'b'], ['c', 'b', 'a'], ['c', 'a', 'b']],
    ['drops ids that left', ['a', 'b', 'c'], ['c', 'a'], ['a', 'c']],
    ['adds and drops in one step', ['a', 'b', 'c'], ['x', 'c', 'a'], ['x', 'a', 'c']],
    ['ignores a reordering of the store alone', ['a', 'b', 'c'], ['c', 'a', 'b'], ['a', 'b', 'c']],
    ['empties when every item left', ['a', 'b'], [], []],
  ])('%s', (_, order, ids, expected) => {
    expect(reconcileOrder(order, ids)).toEqual(expected);
  });

  it('hands back the very same order when nothing was added or removed', () => {
    const order = ['a', 'b', 'c'];
    expect(reconcileOrder(order, ['c', 'b', 'a'])).toBe(order);
    const empty = [];
    expect(reconcileOrder(empty, [])).toBe(empty);
  });

  it('keeps the order across many relists, a rename moving an item to the top each time', () => {
    let order = reconcileOrder([], ['c', 'b', 'a']);
    order = moveInOrder(order, 'c', 'a'); // [b, a, c]
    for (const ids of [['a', 'c', 'b'], ['b', 'a', 'c'], ['c', 'b', 'a']]) {
      order = reconcileOrder(order, ids);
    }
    expect(order).toEqual(['b', 'a', 'c']);
    order = reconcileOrder(order, ['new', 'c', 'b', 'a']);
    expect(order).toEqual(['new', 'b', 'a', 'c']);
  });
});

describe('orderedItems', () => {
  const items = [{ id: 'a' }, { id: 'b' }, { id: 'c' }];
  it('maps the order to the entries and drops ids without one', () => {
    expect(orderedItems(['c', 'gone', 'a', 'b'], items).map((item) => item.id)).toEqual(['c', 'a', 'b']);
  });
  it('serves the store list while the order is empty', () => {
    expect(orderedItems([], items)).toBe(items);
  });
});

describe('moveInOrder', () => {
  it.each([
    ['down: lands after the target', 'a', 'c', ['b', 'c', 'a', 'd']],
    ['up: lands before the target', 'd', 'b', ['a', 'd', 'b', 'c']],
    ['to the last row', 'a', 'd', ['b', 'c', 'd', 'a']],
    ['to the first row', 'd', 'a', ['d', 'a', 'b', 'c']],
    ['onto the next row swaps the two', 'b', 'c', ['a', 'c', 'b', 'd']],
    ['onto itself changes nothing', 'b', 'b', ['a', 'b', 'c', 'd']],
    ['an unknown source changes nothing', 'x', 'b', ['a', 'b', 'c', 'd']],
    ['an unknown target changes nothing', 'a', 'x', ['a', 'b', 'c', 'd']],
  ])('%s', (_, source, target, expected) => {
    const order = ['a', 'b', 'c', 'd'];
    expect(moveInOrder(order, source, target)).toEqual(expected);
    expect(order).toEqual(['a', 'b', 'c', 'd']);
  });
});
