// The search of a tab's list: an item matches when its lower-cased name contains the
// search text, trimmed and lower-cased; an empty text matches everything. Only names are
// searched. Built for a keystroke over a long list: names are lowered once per list, and
// a query that only grew searches the previous matches again.

export function normalisedQuery(searchText) {
  return searchText.trim().toLowerCase();
}

export function lowerNamesOf(items) {
  return items.map((item) => ({ item, name: item.name.toLowerCase() }));
}

// `previous` is the last result over the same `lowered` list, or null. Answers
// { lowered, query, matches } with `matches` the items in list order (the whole list for
// an empty query).
export function searchLowered(lowered, searchText, previous) {
  const query = normalisedQuery(searchText);
  if (query === '') return { lowered, query, entries: lowered, matches: lowered.map((entry) => entry.item) };
  const narrowing = previous !== null && previous.lowered === lowered && query.includes(previous.query);
  const entries = (narrowing ? previous.entries : lowered).filter((entry) => entry.name.includes(query));
  return { lowered, query, entries, matches: entries.map((entry) => entry.item) };
}
