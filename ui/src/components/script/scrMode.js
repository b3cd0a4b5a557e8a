// Highlighting of SCR text as a line-by-line stream mode. It colours words and never
// judges them: the native parser is what tells the user a line is wrong.

// The statement words of the language plus the words that close or divide blocks.
export const SCR_KEYWORDS = new Set([
  'WAIT', 'KEY', 'KEY_DOWN', 'KEY_UP', 'TYPE', 'TYPE_VAR', 'MOUSE_MOVE', 'MOUSE_MOVE_VAR',
  'CLICK', 'MOUSE_DOWN', 'MOUSE_UP', 'SCROLL', 'LOOP', 'END', 'BREAK', 'SET', 'ADD', 'SUB',
  'MUL', 'DIV', 'IF', 'ELSE', 'ENDIF', 'CLIP_SET', 'CLIP_GET', 'WIN_FOCUS', 'WIN_MINIMIZE',
  'WIN_MAXIMIZE', 'WIN_RESTORE', 'WIN_CLOSE', 'WIN_WAIT', 'CALL', 'PLAY', 'FIND_IMAGE',
  'WAIT_IMAGE', 'HTTP_GET', 'HTTP_POST', 'PRINT', 'RANDOM', 'NOTIFY', 'READ_FILE',
  'WRITE_FILE', 'PROMPT', 'STR_LEN', 'STR_CONTAINS', 'STR_REPLACE', 'WAIT_COLOR', 'GET_COLOR',
  'OCR', 'ERROR', 'TRY', 'CATCH', 'ENDTRY',
]);

const NUMBER = /^-?\d+(?:\.\d+)?/;
const VARIABLE = /^\$[A-Za-z0-9_]*/;
const WORD = /^[A-Za-z_][A-Za-z0-9_]*/;
// Two-character operators first, so ">=" is never read as ">" then "=".
const OPERATOR = /^(?:>=|<=|==|!=|>|<)/;

function readToken(stream) {
  if (stream.sol() && stream.eatSpace()) return null;
  if (stream.peek() === '#') {
    stream.skipToEnd();
    return 'comment';
  }
  if (stream.match(NUMBER)) return 'number';
  if (stream.match(VARIABLE)) return 'variableName';
  const word = stream.match(WORD);
  if (word) return SCR_KEYWORDS.has(word[0].toUpperCase()) ? 'keyword' : 'atom';
  if (stream.match(OPERATOR)) return 'operator';
  stream.next();
  return null;
}

// The mode keeps nothing from one line to the next and has no indentation rule.
export const scrStreamMode = {
  name: 'scr',
  token: readToken,
  languageData: { commentTokens: { line: '#' } },
};
