// Browser-side helpers on the nesting preview (page checks and shell drivers).
// A point on the first part's drawn outline in the nesting
// preview where nothing covers it (a path number may), and the way towards
// the sheet's middle on screen (y grows downwards), so a short drag that
// way keeps the part on the sheet. Null when no such point is found.
function previewGrip() {
  const b = __modules.NEST_SESSION.layout.outlines()[0].bounds;
  const stock = __modules.NEST_SESSION.layout.stock;
  const way = { x: (b.minX + b.maxX) / 2 < stock.width / 2 ? 1 : -1, y: (b.minY + b.maxY) / 2 < stock.height / 2 ? -1 : 1 };
  const path = document.querySelector('[data-nest-preview] [data-part-index="0"] path');
  const total = path.getTotalLength();
  for (let i = 0; i < 400; i++) {
    const p = path.getPointAtLength((total * i) / 400).matrixTransform(path.getScreenCTM());
    const hit = document.elementFromPoint(p.x, p.y);
    if (hit && hit.closest('[data-part-index]')) return { x: p.x, y: p.y, way };
  }
  return null;
}

// Browser side: whether the dragged part is marked refused, and the status line warns.
function redHint() {
  return {
    part: !!document.querySelector('.nest-preview [data-part-index="0"].nest-bad'),
    status: !!document.querySelector('[data-nest-status] .warn'),
  };
}

// Browser side: a point inside the preview that no part covers, on the screen.
function freePreviewPoint() {
  const r = document.querySelector('[data-nest-preview]').getBoundingClientRect();
  for (let i = 1; i < 20; i++) {
    for (let j = 1; j < 20; j++) {
      const p = { x: r.left + (r.width * i) / 20, y: r.top + (r.height * j) / 20 };
      const hit = document.elementFromPoint(p.x, p.y);
      if (hit && hit.closest('[data-nest-preview]') && !hit.closest('[data-part-index]')) return p;
    }
  }
  return null;
}

module.exports = { previewGrip, redHint, freePreviewPoint };
