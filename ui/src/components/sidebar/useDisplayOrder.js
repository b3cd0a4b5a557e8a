import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { moveInOrder, orderedItems, reconcileOrder } from './displayOrder.js';

// One tab's display order, reconciled with the store's list whenever its ids change, and
// the move that a finished drag makes. Lives as long as the sidebar, in memory only.
export function useDisplayOrder(items) {
  const ids = useMemo(() => items.map((item) => item.id), [items]);
  const [order, setOrder] = useState([]);
  const reconciled = useMemo(() => reconcileOrder(order, ids), [order, ids]);
  useEffect(() => {
    if (reconciled !== order) setOrder(reconciled);
  }, [reconciled, order]);
  const displayed = useMemo(() => orderedItems(reconciled, items), [reconciled, items]);

  const idsRef = useRef(ids);
  idsRef.current = ids;
  const move = useCallback((sourceId, targetId) => {
    setOrder((current) => moveInOrder(reconcileOrder(current, idsRef.current), sourceId, targetId));
  }, []);
  return [displayed, move];
}
