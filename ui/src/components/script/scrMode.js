// Highlighting of SCR text as a line-by-line stream mode. It colours words and never
// judges them: the native parser is what tells the user a line is wrong.
import scrKeywords from '../../../../contract/scr_keywords.json' with { type: 'json' };

// The statement words of the language plus the words that close or divide blocks.
export const SCR_KEYWORDS = new Set([...scrKeywords.statements, ...scrKeywords.blockWords.map((block) => block.word)]);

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
