// The rolled view's faces painted by exact pixel coverage into one image.
// Every face is one ink at some opacity, filled and then stroked at the face
// stroke opacity, so painting them in order leaves at each pixel the ink over
// what was there with the product of (1 − opacity × coverage) left through.
// That product does not depend on the order, and computing it here costs a
// few passes over each face's box, where a software canvas spends a path
// fill and a path stroke per face (thousands a frame for the finer shells).

// The ends of the edge being added, ax, ay, bx, by: passed in a typed array,
// since doubles passed as arguments are boxed, and boxing hundreds of
// thousands a frame keeps the collector busy.
const EDGE = new Float64Array(4);
// The frame's transform, k·x + tx, k·y + ty, the outline's half width and
// its opacity, kept the same way.
const PAINT = new Float64Array(5);
const [K, TX, TY, HALF, STROKE] = [0, 1, 2, 3, 4];

// Signed area of the edge in EDGE added to an accumulation buffer `stride`
// wide (`rows` high); a row's running sum is then the winding coverage of
// each pixel. x outside [0, stride − 2] is clamped, which keeps the coverage
// of the pixels inside.
function accumulateEdge(acc, stride, rows) {
  const ax = EDGE[0];
  const ay = EDGE[1];
  const bx = EDGE[2];
  const by = EDGE[3];
  if (ay === by) return;
  let dir = 1;
  let x0 = ax;
  let y0 = ay;
  let x1 = bx;
  let y1 = by;
  if (ay > by) {
    dir = -1;
    x0 = bx;
    y0 = by;
    x1 = ax;
    y1 = ay;
  }
  if (y1 <= 0 || y0 >= rows) return;
  const dxdy = (x1 - x0) / (y1 - y0);
  let x = x0;
  if (y0 < 0) x -= y0 * dxdy;
  const xMax = stride - 2;
  const yEnd = Math.min(rows, Math.ceil(y1));
  for (let y = Math.max(0, Math.floor(y0)); y < yEnd; y++) {
    const line = y * stride;
    const dy = Math.min(y + 1, y1) - Math.max(y, y0);
    const xNext = x + dxdy * dy;
    const d = dy * dir;
    let lo = x < xNext ? x : xNext;
    let hi = x < xNext ? xNext : x;
    lo = lo < 0 ? 0 : lo > xMax ? xMax : lo;
    hi = hi < 0 ? 0 : hi > xMax ? xMax : hi;
    const loFloor = Math.floor(lo);
    const loI = loFloor;
    const hiCeil = Math.ceil(hi);
    if (hiCeil <= loI + 1) {
      const mid = 0.5 * (lo + hi) - loFloor;
      acc[line + loI] += d - d * mid;
      acc[line + loI + 1] += d * mid;
    } else {
      const s = 1 / (hi - lo);
      const loF = lo - loFloor;
      const a0 = 0.5 * s * (1 - loF) * (1 - loF);
      const hiF = hi - hiCeil + 1;
      const am = 0.5 * s * hiF * hiF;
      acc[line + loI] += d * a0;
      if (hiCeil === loI + 2) {
        acc[line + loI + 1] += d * (1 - a0 - am);
      } else {
        const a1 = s * (1.5 - loF);
        acc[line + loI + 1] += d * (a1 - a0);
        for (let xi = loI + 2; xi < hiCeil - 1; xi++) acc[line + xi] += d * s;
        const a2 = a1 + (hiCeil - loI - 3) * s;
        acc[line + hiCeil - 1] += d * (1 - a2 - am);
      }
      acc[line + hiCeil] += d * am;
    }
    x = xNext;
  }
}

// The closed polygon pts[0..count) (x, y pairs, box coordinates).
function accumulatePolygon(acc, stride, rows, pts, count) {
  for (let i = 0; i < count; i++) {
    const j = i + 1 === count ? 0 : i + 1;
    EDGE[0] = pts[2 * i];
    EDGE[1] = pts[2 * i + 1];
    EDGE[2] = pts[2 * j];
    EDGE[3] = pts[2 * j + 1];
    accumulateEdge(acc, stride, rows);
  }
}

// A round-ended band of half width `half` along pts[i]→pts[j]: the union of
// these along a closed outline is its stroke with round joins. Bands of one
// face overlap only at its corners, where the clamped sum still covers once.
function accumulateBand(acc, stride, rows, pts, i, j, turn) {
  const half = PAINT[HALF];
  const ax = pts[2 * i];
  const ay = pts[2 * i + 1];
  const bx = pts[2 * j];
  const by = pts[2 * j + 1];
  let ux = bx - ax;
  let uy = by - ay;
  const len = Math.hypot(ux, uy);
  if (len > 1e-9) {
    ux /= len;
    uy /= len;
  } else {
    ux = 1;
    uy = 0;
  }
  const nx = -uy;
  const ny = ux;
  const steps = turn.length / 2;
  let px = ax - half * nx;
  let py = ay - half * ny;
  // Round end at b from −n through +u to +n, then back round a.
  for (let side = 0; side < 2; side++) {
    const cx = side === 0 ? bx : ax;
    const cy = side === 0 ? by : ay;
    const sign = side === 0 ? 1 : -1;
    for (let j = 0; j < steps; j++) {
      const c = turn[2 * j];
      const s = turn[2 * j + 1];
      const qx = cx + sign * half * (-nx * c + ux * s);
      const qy = cy + sign * half * (-ny * c + uy * s);
      EDGE[0] = px;
      EDGE[1] = py;
      EDGE[2] = qx;
      EDGE[3] = qy;
      accumulateEdge(acc, stride, rows);
      px = qx;
      py = qy;
    }
  }
}

// cos/sin of the half turn in `steps` equal steps, first point included.
function halfTurn(steps) {
  const out = new Float64Array(2 * (steps + 1));
  for (let j = 0; j <= steps; j++) {
    out[2 * j] = Math.cos((Math.PI * j) / steps);
    out[2 * j + 1] = Math.sin((Math.PI * j) / steps);
  }
  return out;
}

// A raster for one canvas size, reused frame after frame: paint(...) answers
// an ImageData of the faces in `ink` ([r, g, b]) on transparent, ready for
// putImageData.
export function createFaceRaster(width, height) {
  const through = new Float32Array(width * height);
  const image = new ImageData(width, height);
  const pixels = new Uint32Array(image.data.buffer);
  let fillAcc = new Float32Array(1024);
  let bandAcc = new Float32Array(1024);
  let pts = new Float64Array(64);
  let turn = null;

  // One face: its fill at numbers[at − 1], its outline's band at the stroke
  // opacity.
  function face(numbers, at, count) {
    const k = PAINT[K];
    const tx = PAINT[TX];
    const ty = PAINT[TY];
    const half = PAINT[HALF];
    const strokeOpacity = PAINT[STROKE];
    const fillOpacity = numbers[at - 1];
    if (pts.length < 2 * count) pts = new Float64Array(4 * count);
    let minX = Infinity;
    let minY = Infinity;
    let maxX = -Infinity;
    let maxY = -Infinity;
    for (let i = 0; i < count; i++) {
      const x = k * numbers[at + 2 * i] + tx;
      const y = k * numbers[at + 2 * i + 1] + ty;
      pts[2 * i] = x;
      pts[2 * i + 1] = y;
      if (x < minX) minX = x;
      if (x > maxX) maxX = x;
      if (y < minY) minY = y;
      if (y > maxY) maxY = y;
    }
    const left = Math.max(0, Math.floor(minX - half) - 1);
    const top = Math.max(0, Math.floor(minY - half) - 1);
    const right = Math.min(width, Math.ceil(maxX + half) + 1);
    const bottom = Math.min(height, Math.ceil(maxY + half) + 1);
    if (!(left < right && top < bottom)) return;
    const boxW = right - left;
    const rows = bottom - top;
    const stride = boxW + 2;
    const size = stride * rows;
    if (fillAcc.length < size) {
      fillAcc = new Float32Array(2 * size);
      bandAcc = new Float32Array(2 * size);
    }
    fillAcc.fill(0, 0, size);
    bandAcc.fill(0, 0, size);
    for (let i = 0; i < count; i++) {
      pts[2 * i] -= left;
      pts[2 * i + 1] -= top;
    }
    if (fillOpacity > 0) accumulatePolygon(fillAcc, stride, rows, pts, count);
    if (strokeOpacity > 0 && half > 0) {
      for (let i = 0; i < count; i++) {
        const j = i + 1 === count ? 0 : i + 1;
        accumulateBand(bandAcc, stride, rows, pts, i, j, turn);
      }
    }
    for (let r = 0; r < rows; r++) {
      const line = r * stride;
      const out = (top + r) * width + left;
      let fill = 0;
      let band = 0;
      for (let c = 0; c < boxW; c++) {
        fill += fillAcc[line + c];
        band += bandAcc[line + c];
        const cf = fill < 0 ? -fill : fill;
        const cb = band < 0 ? -band : band;
        if (cf > 1e-6 || cb > 1e-6) {
          through[out + c] *= (1 - fillOpacity * (cf > 1 ? 1 : cf)) * (1 - strokeOpacity * (cb > 1 ? 1 : cb));
        }
      }
    }
  }

  // Faces: [count, fill opacity, x, y…] × faces from numbers[0], drawn with
  // x' = k·x + tx, y' = k·y + ty and outlines `lineWidth` wide (pixels).
  // Answers where the faces end in `numbers`.
  function paint(numbers, faces, k, tx, ty, lineWidth, strokeOpacity, ink) {
    const half = lineWidth / 2;
    PAINT[K] = k;
    PAINT[TX] = tx;
    PAINT[TY] = ty;
    PAINT[HALF] = half;
    PAINT[STROKE] = strokeOpacity;
    const steps = Math.min(16, Math.max(4, Math.ceil(half * 4)));
    if (!turn || turn.length !== 2 * (steps + 1)) turn = halfTurn(steps);
    through.fill(1);
    let at = 0;
    for (let f = 0; f < faces; f++) {
      const count = numbers[at];
      face(numbers, at + 2, count);
      at += 2 + 2 * count;
    }
    // ImageData is RGBA in memory; a little-endian word holds A in its top byte.
    const rgb = (ink[2] << 16) | (ink[1] << 8) | ink[0];
    for (let p = 0; p < through.length; p++) {
      const a = Math.round(255 * (1 - through[p]));
      pixels[p] = a === 0 ? 0 : ((a << 24) | rgb) >>> 0;
    }
    return at;
  }

  return Object.freeze({ width, height, image, paint });
}
