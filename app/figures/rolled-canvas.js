// The rolled view painted on a canvas while a figure rolls or turns: the
// engine answers the faces and strokes as numbers (its `rolledView`), and the
// canvas draws them as the markup would (same order, fill and stroke
// opacities, round joins), in the box the figure already has, so nothing
// around it moves. Rebuilding thousands of paths a frame costs too much.

// Faces: [count, fill opacity, x, y…]; strokes: [count, ink, width, opacity, closed, x, y…].
function tracePath(ctx, numbers, at, count, closed) {
  ctx.beginPath();
  ctx.moveTo(numbers[at], numbers[at + 1]);
  for (let i = 1; i < count; i++) ctx.lineTo(numbers[at + 2 * i], numbers[at + 2 * i + 1]);
  if (closed) ctx.closePath();
}

// Paints `view` ({frame, faceWidth, faceStrokeOpacity, faces, strokes}) with
// its numbers on a context already sized to width × height (CSS pixels times
// scale), centred and fitted as the markup's square viewBox is.
export function paintRolledView(ctx, view, numbers, size, inks) {
  const { width, height, scale } = size;
  const [fx, fy, side] = view.frame;
  const k = (Math.min(width, height) / side) * scale;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, width * scale, height * scale);
  ctx.setTransform(k, 0, 0, k, (width * scale) / 2 - (fx + side / 2) * k, (height * scale) / 2 - (fy + side / 2) * k);
  ctx.lineJoin = 'round';
  ctx.lineCap = 'round';
  let at = 0;
  ctx.fillStyle = inks.fig;
  ctx.strokeStyle = inks.fig;
  ctx.lineWidth = view.faceWidth;
  for (let f = 0; f < view.faces; f++) {
    const count = numbers[at];
    const opacity = numbers[at + 1];
    tracePath(ctx, numbers, at + 2, count, true);
    ctx.globalAlpha = opacity;
    ctx.fill();
    ctx.globalAlpha = view.faceStrokeOpacity;
    ctx.stroke();
    at += 2 + 2 * count;
  }
  for (let s = 0; s < view.strokes; s++) {
    const count = numbers[at];
    ctx.strokeStyle = numbers[at + 1] === 1 ? inks.mark : inks.fig;
    ctx.lineWidth = numbers[at + 2];
    ctx.globalAlpha = numbers[at + 3];
    tracePath(ctx, numbers, at + 5, count, numbers[at + 4] === 1);
    ctx.stroke();
    at += 5 + 2 * count;
  }
  ctx.globalAlpha = 1;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
}

// The page's colours for the view's two inks, read where the figure sits.
export function inksOf(el) {
  const style = getComputedStyle(el);
  return { fig: style.getPropertyValue('--fig').trim() || '#000', mark: style.getPropertyValue('--mark').trim() || '#c00' };
}

// One canvas taking the place of a box's drawing. `draw(paintWith)` makes the
// engine call for the pose of the moment and hands its answer to
// paintWith(view, numbers) while the numbers are still valid; paint()
// answers false when it throws, and the last picture stays up.
export function createRolledCanvas(box, draw) {
  const doc = box.ownerDocument;
  let canvas = box.querySelector(':scope > canvas.dwg-roll');
  let size = null;
  let inks = null;

  // The canvas takes the drawing's rendered box, so the page keeps its layout.
  function mount() {
    const old = box.querySelector(':scope > svg.dwg');
    const rect = (old || canvas || box).getBoundingClientRect();
    if (!canvas) {
      canvas = doc.createElement('canvas');
      canvas.className = 'dwg dwg-roll';
      canvas.setAttribute('role', 'img');
    }
    if (old) canvas.setAttribute('aria-label', old.getAttribute('aria-label') || '立体样');
    const scale = doc.defaultView.devicePixelRatio || 1;
    size = { width: Math.max(1, Math.round(rect.width)), height: Math.max(1, Math.round(rect.height)), scale };
    canvas.width = Math.round(size.width * scale);
    canvas.height = Math.round(size.height * scale);
    canvas.style.width = `${size.width}px`;
    canvas.style.height = `${size.height}px`;
    canvas.style.display = 'block';
    if (canvas.parentNode !== box || box.children.length !== 1) box.replaceChildren(canvas);
    inks = inksOf(box);
  }

  function paintWith(view, numbers) {
    if (!size || !canvas || canvas.parentNode !== box) mount();
    paintRolledView(canvas.getContext('2d'), view, numbers, size, inks);
  }

  function paint() {
    try {
      draw(paintWith);
    } catch (e) {
      return false;
    }
    return true;
  }

  return Object.freeze({ paint, get canvas() { return canvas; } });
}
