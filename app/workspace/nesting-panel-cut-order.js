// The cut order's rows: a path moved one place earlier or later.

// The order with `id` swapped with its neighbour ('up': the one before), or
// null when it has none that way or is not in the order.
export function swappedOrder(order, id, direction) {
  const at = order.indexOf(id);
  const to = direction === 'up' ? at - 1 : at + 1;
  if (at < 0 || to < 0 || to >= order.length) return null;
  const next = order.slice();
  [next[at], next[to]] = [next[to], next[at]];
  return next;
}

// p: {view, session, render, report}; the new order is one undo step.
export function moveCutOrder(p, id, direction) {
  const order = swappedOrder(p.view.cutOrder(), id, direction);
  if (!order) return;
  try {
    p.session.act('cut-order', { order });
    p.render(false);
  } catch (e) {
    p.report(e);
  }
}
