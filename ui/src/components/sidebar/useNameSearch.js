import { useMemo, useRef } from 'react';
import { lowerNamesOf, normalisedQuery, searchLowered } from './nameSearch.js';

// The matching items of `items` for the search text, recomputed only when the list or
// the trimmed, lower-cased query changes; the empty query gives `items` itself.
export function useNameSearch(items, searchText) {
  const lowered = useMemo(() => lowerNamesOf(items), [items]);
  const last = useRef(null);
  const query = normalisedQuery(searchText);
  return useMemo(() => {
    if (query === '') {
      last.current = null;
      return items;
    }
    last.current = searchLowered(lowered, query, last.current);
    return last.current.matches;
  }, [items, lowered, query]);
}
