// The rules that decide what a name prompt or a rename commit does, apart from the
// components, so that each rule is a row of a table in the tests.

function nameTakenBy(items, name, exceptId) {
  return items.some((item) => item.name === name && item.id !== exceptId);
}

// A name prompt: the typed text trimmed, or the default when that is empty; refused
// when an entry of the tab's list bears exactly that name.
export function decidePromptName(text, defaultName, items) {
  const trimmed = text.trim();
  const name = trimmed === '' ? defaultName : trimmed;
  return { name, taken: nameTakenBy(items, name, undefined) };
}

// A rename commit: 'keep' ends rename mode without a call, 'taken' means another item
// of the tab has the name, 'rename' carries the name to send.
export function decideRename(text, item, items) {
  const name = text.trim();
  if (name === '' || name === item.name) return { action: 'keep' };
  if (nameTakenBy(items, name, item.id)) return { action: 'taken' };
  return { action: 'rename', name };
}
