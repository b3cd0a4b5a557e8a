// The sidebar's own display order of a list: a list of item ids that survives the
// native side moving an item to the top after every save, so that only a drag, a new
// item or a removed item changes where a row stands.

// Brings `order` in line with `ids` (the store's sequence): ids that left are dropped,
// ids that are new go to the front in the store's order. When nothing was added or
// removed the very same array comes back, so callers can tell "unchanged" by identity.
export function reconcileOrder(order, ids) {
  if (order.length === 0) return ids.length === 0 ? order : ids.slice();
  const present = new Set(ids);
  const known = new Set(order);
  const added = ids.filter((id) => !known.has(id));
  const kept = order.filter((id) => present.has(id));
  if (added.length === 0 && kept.length === order.length) return order;
  return added.concat(kept);
}

// The store's entries in display order; ids without an entry are left out, and while
// the order is still empty the store's own list serves.
export function orderedItems(order, items) {
  if (order.length === 0) return items;
  const byId = new Map(items.map((item) => [item.id, item]));
  const result = [];
  for (const id of order) {
    const item = byId.get(id);
    if (item !== undefined) result.push(item);
  }
  return result;
}

// Moves `sourceId` to the place `targetId` held before the source was taken out: an
// item dragged down lands after its target, one dragged up lands before it. Either id
// missing leaves the order as it is.
export function moveInOrder(order, sourceId, targetId) {
  const from = order.indexOf(sourceId);
  const to = order.indexOf(targetId);
  if (from < 0 || to < 0 || from === to) return order;
  const result = order.slice();
  result.splice(from, 1);
  result.splice(to, 0, sourceId);
  return result;
}
