// Drawing helpers shared by the preview and the fullscreen editor.

// The stock rectangle from the origin together with every placed part's bounds.
export function layoutBounds(placed, stock) {
  let minX = 0;
  let minY = 0;
  let maxX = stock.width || 0;
  let maxY = stock.height || 0;
  for (const p of placed) {
    minX = Math.min(minX, p.bounds.minX);
    minY = Math.min(minY, p.bounds.minY);
    maxX = Math.max(maxX, p.bounds.maxX);
    maxY = Math.max(maxY, p.bounds.maxY);
  }
  return { minX, minY, width: maxX - minX, height: maxY - minY };
}

// SVG path commands of one cut segment {start, end, center?, clockwise}, without its move-to.
export function segmentCommand(s) {
  if (!s.center) return 'L' + s.end.x + ' ' + s.end.y;
  const r = Math.hypot(s.start.x - s.center.x, s.start.y - s.center.y);
  const a0 = Math.atan2(s.start.y - s.center.y, s.start.x - s.center.x);
  const a1 = Math.atan2(s.end.y - s.center.y, s.end.x - s.center.x);
  let sweep = s.clockwise ? a0 - a1 : a1 - a0;
  if (sweep <= 0) sweep += 2 * Math.PI;
  return 'A' + r + ' ' + r + ' 0 ' + (sweep > Math.PI ? 1 : 0) + ' ' + (s.clockwise ? 0 : 1) + ' ' + s.end.x + ' ' + s.end.y;
}

// SVG path data of one cut path's segments.
export function segmentsPath(segments) {
  return segments.map((s, i) => (i === 0 ? 'M' + s.start.x + ' ' + s.start.y : '') + segmentCommand(s)).join('');
}

// What the preview shows of each cut path: its part, whether it is closed,
// where it starts (its number stands there) and, when the kerf is drawn, its
// path data. Checks made in a worker send only these: the segments of
// thousands of paths are megabytes the page would copy and parse.
export function shownPaths(paths, machine) {
  const outline = !!(machine && machine.kerf > 0);
  return paths.map((c) => {
    const s = c.segments[0] && c.segments[0].start;
    const shown = { partId: c.partId, closed: c.closed, start: s ? { x: s.x, y: s.y } : null };
    if (outline) shown.d = segmentsPath(c.segments);
    return shown;
  });
}
