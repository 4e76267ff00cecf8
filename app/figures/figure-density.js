// Whether a drawing's labels can be read where it is shown: the smallest
// label on screen, in CSS pixels, and a note under a drawing too dense for
// its place that offers the fullscreen view (which zooms).

export const READABLE_PX = 9;
export const DENSE_NOTE = '这张图标注较密，字偏小，点「全屏查看」放大看';

// Font size times the drawing's scale on screen; Infinity without labels.
export function smallestLabelPx(svg) {
  let smallest = Infinity;
  for (const t of svg.querySelectorAll('text')) {
    const m = t.getScreenCTM();
    const size = Number(t.getAttribute('font-size'));
    if (m && size > 0) smallest = Math.min(smallest, size * Math.hypot(m.a, m.b));
  }
  return smallest;
}

// Puts the note after `sheet` when its drawing reads under READABLE_PX, and
// takes it away when it reads well. `which` is the sheet's figure (1 or 2).
export function noteDensity(sheet, which) {
  if (!sheet || !sheet.parentNode) return false;
  const svg = sheet.querySelector('svg.dwg');
  const dense = !!svg && svg.getClientRects().length > 0 && smallestLabelPx(svg) < READABLE_PX;
  const next = sheet.nextElementSibling;
  const old = next && next.hasAttribute('data-dense') ? next : null;
  if (!dense) {
    if (old) old.remove();
    return false;
  }
  if (old) return true;
  const doc = sheet.ownerDocument;
  const note = doc.createElement('p');
  note.className = 'fig-dense';
  note.setAttribute('data-dense', '');
  note.append(DENSE_NOTE);
  const open = doc.createElement('button');
  open.type = 'button';
  open.className = 'fig-dense-open';
  open.setAttribute('data-dense-zoom', String(which));
  open.textContent = '全屏查看';
  note.append(open);
  sheet.after(note);
  return true;
}
