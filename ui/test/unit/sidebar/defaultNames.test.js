import { describe, expect, it } from 'vitest';
import { defaultMacroName, defaultScriptName } from '../../../src/components/sidebar/defaultNames.js';

// The page's default names read the local time the way the web view formats it. The
// clock is fixed by building the date from local fields.
const at = (year, month, day, hour, minute, second) => new Date(year, month - 1, day, hour, minute, second);

describe('default names', () => {
  it.each([
    ['ja', at(2026, 12, 14, 11, 12, 41), 'マクロ_20261214111241', 'スクリプト_20261214'],
    ['en', at(2026, 12, 14, 11, 12, 41), 'Macro_12142026111241AM', 'Script_12142026'],
    ['en', at(2026, 1, 5, 23, 4, 9), 'Macro_152026110409PM', 'Script_152026'],
    ['ja', at(2026, 1, 5, 0, 4, 9), 'マクロ_20261500409', 'スクリプト_202615'],
    ['fr', at(2026, 12, 14, 11, 12, 41), 'Macro_12142026111241AM', 'Script_12142026'],
  ])('%s at %s', (lang, now, macroName, scriptName) => {
    expect(defaultMacroName(lang, now)).toBe(macroName);
    expect(defaultScriptName(lang, now)).toBe(scriptName);
  });

  it('drops every white-space character, the narrow no-break space included, and the comma', () => {
    const spy = (text) => {
      const original = Date.prototype.toLocaleString;
      Date.prototype.toLocaleString = () => text;
      try {
        return defaultMacroName('en', new Date());
      } finally {
        Date.prototype.toLocaleString = original;
      }
    };
    expect(spy('12/14/2026, 11:12:41\u202fAM')).toBe('Macro_12142026111241AM');
    expect(spy('12/14/2026,\u00a011:12:41\tAM')).toBe('Macro_12142026111241AM');
  });
});
