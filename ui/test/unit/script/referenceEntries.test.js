import { describe, expect, it } from 'vitest';
import {
  ENGLISH_REFERENCE,
  JAPANESE_REFERENCE,
  referenceEntriesFor,
} from '../../../src/components/script/referenceEntries.js';

describe('reference lists', () => {
  it('pairs the same 40 statements in both languages, each syntax once', () => {
    expect(ENGLISH_REFERENCE).toHaveLength(40);
    expect(JAPANESE_REFERENCE).toHaveLength(40);
    for (const list of [ENGLISH_REFERENCE, JAPANESE_REFERENCE]) {
      expect(new Set(list.map((entry) => entry.cmd)).size).toBe(40);
      expect(list.every((entry) => entry.example && entry.desc)).toBe(true);
    }
    const firstWord = (entry) => entry.cmd.split(' ')[0];
    expect(JAPANESE_REFERENCE.map(firstWord)).toEqual(ENGLISH_REFERENCE.map(firstWord));
  });

  it.each([
    ['ja', '指定ミリ秒だけ待機する'],
    ['en', 'Wait for the specified number of milliseconds'],
    ['fr', 'Wait for the specified number of milliseconds'],
  ])('language %s picks its list', (lang, desc) => {
    expect(referenceEntriesFor(lang)[0]).toMatchObject({ cmd: 'WAIT <ms>', desc, example: 'WAIT 500' });
  });

  it('keeps the lines and indentation of a block sample', () => {
    const loop = ENGLISH_REFERENCE.find((entry) => entry.cmd.startsWith('LOOP'));
    expect(loop.example).toBe('LOOP 3\n  KEY TAB\n  WAIT 100\nEND');
  });
});
