import { describe, expect, it } from 'vitest';
import { findRunLine, splitScriptLines } from '../../../src/components/script/runLine.js';

const marked = (text, step) => findRunLine(splitScriptLines(text), step) + 1;
const script = (...lines) => lines.join('\n');

const DEMO = script('# demo', '', 'WAIT 100', 'LOOP 3', '  KEY TAB', '  WAIT 100', 'END', 'PRINT done');
const IF_ELSE = script('IF x > 1', '  PRINT a', 'ELSE', '  PRINT b', 'ENDIF', 'TRY', '  ERROR e', 'CATCH err', '  PRINT err', 'ENDTRY', 'WAIT 1');
const NESTED = script('loop 2', '  if x > 1', '    PRINT a', '  endif', '  LOOP 2', '    WAIT 1', '  END', 'end', 'WAIT 2');

// 1-based line numbers; 0 means no line is marked.
describe('run view line finder', () => {
  it.each([
    ['eight-line demo, step 0', DEMO, 0, 3],
    ['eight-line demo, the LOOP line', DEMO, 1, 4],
    ['eight-line demo, after the block', DEMO, 2, 8],
    ['beyond the last statement', DEMO, 3, 0],
    ['IF block as one statement', IF_ELSE, 0, 1],
    ['TRY block after IF, CATCH never counted', IF_ELSE, 1, 6],
    ['after both blocks', IF_ELSE, 2, 11],
    ['nested blocks in lower case', NESTED, 1, 9],
    ['stray closer makes the depth negative', script('WAIT 1', 'END', 'WAIT 2', 'WAIT 3'), 1, 0],
    ['stray divider at top level is skipped', script('ELSE', 'WAIT 2'), 0, 2],
    ['carriage returns and tabs are trimmed', script('WAIT 1\r', '\tLOOP 1\r', 'END\r', 'KEY A\r'), 2, 4],
    ['indented comment', script('   # c', 'WAIT 1'), 0, 2],
    ['empty text', '', 0, 0],
  ])('%s', (_name, text, step, line) => {
    expect(marked(text, step)).toBe(line);
  });
});
