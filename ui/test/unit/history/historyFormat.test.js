import { describe, expect, it } from 'vitest';
import { formatLogTime, kindTag, statusDotClass } from '../../../src/components/history/historyFormat.js';

process.env.TZ = 'Asia/Tokyo';

describe('history rows', () => {
  it.each([
    ['ok', 'bg-green-500'], ['stopped', 'bg-yellow-500'], ['error', 'bg-red-500'], ['', 'bg-red-500'], ['OK', 'bg-red-500'],
  ])('status %j is drawn %s', (status, colour) => expect(statusDotClass(status)).toBe(colour));

  it.each([['macro', 'REC'], ['script', 'SCR'], ['other', 'SCR'], ['', 'SCR']])('kind %j is tagged %s', (kind, tag) =>
    expect(kindTag(kind).text).toBe(tag));

  it.each([
    ['2026-03-05T05:07:09+00:00', 'ja', '03/05 14:07:09'],
    ['2026-03-05T05:07:09+00:00', 'en', '03/05, 02:07:09 PM'],
    ['2026-12-31T15:00:00+00:00', 'ja', '01/01 00:00:00'],
    ['2026-12-31T15:00:00+00:00', 'en', '01/01, 12:00:00 AM'],
  ])('%s in %s is %s', (startedAt, lang, shown) =>
    expect(formatLogTime(startedAt, lang).replace(/\u202f/g, ' ')).toBe(shown));
});
