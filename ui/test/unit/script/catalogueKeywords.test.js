import { describe, expect, it } from 'vitest';
import scrKeywords from '../../../../contract/scr_keywords.json' with { type: 'json' };
import { helpScrCatalogue } from '../../../src/components/dialogs/helpScrCatalogue.js';
import { ENGLISH_REFERENCE, JAPANESE_REFERENCE } from '../../../src/components/script/referenceEntries.js';

// The reference panel and the help dialog write their own samples and signatures; the
// words they teach must be the language's own, as its description lists them.
const LANGUAGE = new Set([...scrKeywords.statements, ...scrKeywords.blockWords.map((block) => block.word)]);

const leadingWords = (text) => text.split('\n').map((line) => line.trim().split(/\s+/)[0]).filter(Boolean);
// "ADD / SUB / MUL / DIV <var> <value>", "IF <var> <op> <value> … ELSE … ENDIF": the upper-case
// words that stand outside the placeholders.
const signatureWords = (signature) =>
  signature.replace(/<[^>]*>|\[[^\]]*\]/g, ' ').split(/[\s/…]+/).filter((word) => /^[A-Z][A-Z_]+$/.test(word));

const CATALOGUES = [
  ['reference (English)', ENGLISH_REFERENCE.flatMap((entry) => [...signatureWords(entry.cmd), ...leadingWords(entry.example)])],
  ['reference (Japanese)', JAPANESE_REFERENCE.flatMap((entry) => [...signatureWords(entry.cmd), ...leadingWords(entry.example)])],
  ['help', helpScrCatalogue.flatMap((category) => category.entries.flatMap((entry) => leadingWords(entry.sample)))],
];

describe('statement catalogues', () => {
  it.each(CATALOGUES)('%s names only words of the language', (_, words) => {
    expect(words.filter((word) => !LANGUAGE.has(word))).toEqual([]);
  });
});
