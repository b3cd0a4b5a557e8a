import { describe, expect, it } from 'vitest';
import { StringStream } from '@codemirror/language';
import { SCR_KEYWORDS, scrStreamMode } from '../../../src/components/script/scrMode.js';

// Runs one line through the stream mode as the editor does and lists [text, kind] pairs;
// neighbouring characters without a kind are joined into one plain piece.
function tokens(line) {
  const stream = new StringStream(line, 4, 2);
  const out = [];
  while (!stream.eol()) {
    const kind = scrStreamMode.token(stream, null);
    if (stream.pos === stream.start) throw new Error(`no progress at ${stream.pos} in ${line}`);
    const text = stream.current();
    const last = out[out.length - 1];
    if (kind === null && last && last[1] === null) last[0] += text;
    else out.push([text, kind]);
    stream.start = stream.pos;
  }
  return out
    .map(([text, kind]) => [kind === null ? text.trim() : text, kind])
    .filter(([text, kind]) => kind !== null || text !== '');
}

describe('SCR stream mode', () => {
  it.each([
    ['SET x 3.5', [['SET', 'keyword'], ['x', 'atom'], ['3.5', 'number']]],
    ['IF $x >= 10', [['IF', 'keyword'], ['$x', 'variableName'], ['>=', 'operator'], ['10', 'number']]],
    ['  # note', [['# note', 'comment']]],
    ['KEY ENTER # submit', [['KEY', 'keyword'], ['ENTER', 'atom'], ['# submit', 'comment']]],
    ['WAIT 500#pause', [['WAIT', 'keyword'], ['500', 'number'], ['#pause', 'comment']]],
    ['abc#def', [['abc', 'atom'], ['#def', 'comment']]],
    ['a = b', [['a', 'atom'], ['=', null], ['b', 'atom']]],
    ['!', [['!', null]]],
    ['== !=', [['==', 'operator'], ['!=', 'operator']]],
    ['=>', [['=', null], ['>', 'operator']]],
    ['<= < >', [['<=', 'operator'], ['<', 'operator'], ['>', 'operator']]],
    ['$ alone', [['$', 'variableName'], ['alone', 'atom']]],
    ['$px_1', [['$px_1', 'variableName']]],
    ['-12 7', [['-12', 'number'], ['7', 'number']]],
    ['3.5.1', [['3.5', 'number'], ['.', null], ['1', 'number']]],
    ['3.', [['3', 'number'], ['.', null]]],
    ['3abc', [['3', 'number'], ['abc', 'atom']]],
    ['- x', [['-', null], ['x', 'atom']]],
    ['wait 500', [['wait', 'keyword'], ['500', 'number']]],
    ['Loop 2', [['Loop', 'keyword'], ['2', 'number']]],
    ['KEY END', [['KEY', 'keyword'], ['END', 'keyword']]],
    ['_tmp1 KEY_DOWNX', [['_tmp1', 'atom'], ['KEY_DOWNX', 'atom']]],
    ['TYPE こんにちは', [['TYPE', 'keyword'], ['こんにちは', null]]],
  ])('%j', (line, expected) => {
    expect(tokens(line)).toEqual(expected);
  });

  it('knows exactly the 53 statement and block words', () => {
    expect(SCR_KEYWORDS.size).toBe(53);
    for (const word of ['END', 'ELSE', 'ENDIF', 'CATCH', 'ENDTRY', 'CALL', 'PLAY', 'OCR']) {
      expect(SCR_KEYWORDS.has(word)).toBe(true);
    }
  });

  it('declares # as its line comment and keeps no state between lines', () => {
    expect(scrStreamMode.languageData.commentTokens).toEqual({ line: '#' });
    expect(scrStreamMode.startState).toBeUndefined();
    expect(scrStreamMode.indent).toBeUndefined();
  });
});
