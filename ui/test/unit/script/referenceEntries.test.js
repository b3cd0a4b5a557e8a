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

  // Samples that would fail as written here: WAIT takes no variable, and a path with a drive
  // letter names a folder "C:" that WRITE_FILE does not create.
  it.each([
    ['RANDOM', 'RANDOM delay 300 800'],
    ['READ_FILE', 'READ_FILE data.txt content\nPRINT content'],
    ['WRITE_FILE', 'CLIP_GET text\nWRITE_FILE out.txt text'],
    ['TRY', 'TRY\n  READ_FILE data.txt content\nCATCH err\n  PRINT err\nENDTRY'],
  ])('%s shows its sample as it runs here, in both lists', (keyword, example) => {
    for (const list of [ENGLISH_REFERENCE, JAPANESE_REFERENCE]) {
      expect(list.find((entry) => entry.cmd.startsWith(`${keyword} `)).example).toBe(example);
    }
  });

  it('keeps the lines and indentation of a block sample', () => {
    const loop = ENGLISH_REFERENCE.find((entry) => entry.cmd.startsWith('LOOP'));
    expect(loop.example).toBe('LOOP 3\n  KEY TAB\n  WAIT 100\nEND');
  });
});
