// Which line of a script text holds the top-level statement a run is about to execute.
// Runs report only top-level statements, so a whole LOOP, IF or TRY block counts as one
// and its first line stays marked while the statements inside it run.

const BLOCK_OPENERS = new Set(['LOOP', 'IF', 'TRY']);
const BLOCK_CLOSERS = new Set(['END', 'ENDIF', 'ENDTRY']);
const BLOCK_DIVIDERS = new Set(['ELSE', 'CATCH']);

export function splitScriptLines(content) {
  return content.split('\n');
}

// Returns the 0-based index of the marked line, or -1 when no line matches `step`.
export function findRunLine(lines, step) {
  let count = 0;
  let depth = 0;
  for (let index = 0; index < lines.length; index += 1) {
    const line = lines[index].trim();
    if (line === '' || line.startsWith('#')) continue;
    const word = line.split(/\s+/, 1)[0].toUpperCase();
    if (BLOCK_CLOSERS.has(word)) {
      depth -= 1;
      continue;
    }
    if (BLOCK_DIVIDERS.has(word)) continue;
    if (depth === 0) {
      if (count === step) return index;
      count += 1;
    }
    if (BLOCK_OPENERS.has(word)) depth += 1;
  }
  return -1;
}
