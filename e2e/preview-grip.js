// Browser side: a point on the first part's drawn outline in the nesting
// preview where nothing covers it (a path number may), and the way towards
// the sheet's middle on screen (y grows downwards), so a short drag that
// way keeps the part on the sheet. Null when no such point is found.
function previewGrip() {
  const b = NEST_SESSION.layout.outlines()[0].bounds;
  const stock = NEST_SESSION.layout.stock;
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

module.exports = { previewGrip };
