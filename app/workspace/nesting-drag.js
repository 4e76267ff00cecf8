// One step of dragging a part, shared by the preview and the fullscreen
// editor: the live placement check at a candidate translation, and the
// dragged part's drawing shifted there and marked when refused.

// The layout's verdict at (dx, dy) with the panel's gap; a thrown check (or
// an unreadable gap) is a refusal with its message.
export function placementAt(layout, id, dx, dy, getGap) {
  try {
    const v = layout.canPlace(id, dx, dy, { gap: getGap() });
    return { ok: v.ok === true, reason: v.reason || '' };
  } catch (e) {
    return { ok: false, reason: e.message };
  }
}

// Shift the part's group from its translation `from` to `to`; `badClass` marks a refusal.
export function showDragged(group, from, to, ok, badClass) {
  if (!group) return;
  group.setAttribute('transform', 'translate(' + (to.x - from.x) + ' ' + (to.y - from.y) + ')');
  group.classList.toggle(badClass, !ok);
}

export function clearDragged(group, badClass) {
  if (!group) return;
  group.removeAttribute('transform');
  group.classList.remove(badClass);
}
