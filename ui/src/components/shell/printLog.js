// The script console's lines: an endless PRINT loop must not fill the page's memory, so
// only the newest lines are kept.
export const PRINT_LOG_LIMIT = 5000;

export function appendPrintLine(lines, line) {
  const next = lines.length >= PRINT_LOG_LIMIT ? lines.slice(lines.length - PRINT_LOG_LIMIT + 1) : lines.slice();
  next.push(line);
  return next;
}
