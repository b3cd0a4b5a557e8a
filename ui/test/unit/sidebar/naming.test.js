import { describe, expect, it } from 'vitest';
import { decidePromptName, decideRename } from '../../../src/components/sidebar/naming.js';

const items = [
  { id: 'a', name: 'Login' },
  { id: 'b', name: 'report' },
];

describe('decidePromptName', () => {
  it.each([
    ['', { name: 'Macro_1', taken: false }],
    ['   ', { name: 'Macro_1', taken: false }],
    ['  fresh  ', { name: 'fresh', taken: false }],
    ['Login', { name: 'Login', taken: true }],
    [' Login ', { name: 'Login', taken: true }],
    ['login', { name: 'login', taken: false }],
  ])('%j', (text, expected) => {
    expect(decidePromptName(text, 'Macro_1', items)).toEqual(expected);
  });

  it('refuses a default name already in the list', () => {
    expect(decidePromptName('', 'report', items)).toEqual({ name: 'report', taken: true });
  });
});

describe('decideRename', () => {
  it.each([
    ['', { action: 'keep' }],
    ['   ', { action: 'keep' }],
    ['Login', { action: 'keep' }],
    ['  Login ', { action: 'keep' }],
    ['report', { action: 'taken' }],
    [' report ', { action: 'taken' }],
    ['Report', { action: 'rename', name: 'Report' }],
    ['  New name ', { action: 'rename', name: 'New name' }],
  ])('%j on "Login"', (text, expected) => {
    expect(decideRename(text, items[0], items)).toEqual(expected);
  });
});
