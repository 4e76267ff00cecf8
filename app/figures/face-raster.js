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
// its opacity and the angle of one step of a round corner, kept the same way.
const PAINT = new Float64Array(6);
const [K, TX, TY, HALF, STROKE, ARC_STEP] = [0, 1, 2, 3, 4, 5];
// Scratch for a convex band: edge normals and the pulled-in outline.
let NORMALS = new Float64Array(16);
let INNER = new Float64Array(16);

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
// face overlap at its corners, where the clamped sum covers once only in
// whole pixels; used where the outline is not convex.
function accumulateBand(acc, stride, rows, pts, i, j, turn) {
  const half = PAINT[HALF];
  const ax = pts[2 * i];
  const ay = pts[2 * i + 1];
  const bx = pts[2 * j];
  const by = pts[2 * j + 1];
  let ux = bx - ax;
  let uy = by - ay;
  const len = Math.sqrt(ux * ux + uy * uy);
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

// The band of half width `half` around a convex outline, exactly: the outline
// pushed out with round corners less the outline pulled in. Answers false
// (nothing added) where the outline is not convex, so the caller can lay
// bands edge by edge instead. `clean` holds the outline without repeated
// points.
function accumulateConvexBand(acc, stride, rows, clean, count) {
  if (count < 3) return false;
  const half = PAINT[HALF];
  const stepAngle = PAINT[ARC_STEP];
  let twiceArea = 0;
  for (let i = 0; i < count; i++) {
    const j = i + 1 === count ? 0 : i + 1;
    twiceArea += clean[2 * i] * clean[2 * j + 1] - clean[2 * j] * clean[2 * i + 1];
  }
  if (Math.abs(twiceArea) < 1e-9) return false;
  const sign = twiceArea > 0 ? 1 : -1;
  // Outward normals of the edges, and the outline convex throughout.
  if (NORMALS.length < 2 * count) NORMALS = new Float64Array(4 * count);
  for (let i = 0; i < count; i++) {
    const j = i + 1 === count ? 0 : i + 1;
    const dx = clean[2 * j] - clean[2 * i];
    const dy = clean[2 * j + 1] - clean[2 * i + 1];
    const len = Math.sqrt(dx * dx + dy * dy);
    NORMALS[2 * i] = (sign * dy) / len;
    NORMALS[2 * i + 1] = (-sign * dx) / len;
  }
  for (let i = 0; i < count; i++) {
    const h = i === 0 ? count - 1 : i - 1;
    const cross = NORMALS[2 * h] * NORMALS[2 * i + 1] - NORMALS[2 * h + 1] * NORMALS[2 * i];
    if (cross * sign < -1e-9) return false;
  }
  // Outside: each corner's arc from the last edge's normal to the next one's.
  let first = true;
  let startX = 0;
  let startY = 0;
  for (let i = 0; i < count; i++) {
    const h = i === 0 ? count - 1 : i - 1;
    const ax = NORMALS[2 * h];
    const ay = NORMALS[2 * h + 1];
    const turn = Math.atan2(ax * NORMALS[2 * i + 1] - ay * NORMALS[2 * i], ax * NORMALS[2 * i] + ay * NORMALS[2 * i + 1]);
    const steps = Math.max(1, Math.ceil(Math.abs(turn) / stepAngle));
    for (let j = 0; j <= steps; j++) {
      const t = (turn * j) / steps;
      const c = Math.cos(t);
      const sn = Math.sin(t);
      const x = clean[2 * i] + half * (ax * c - ay * sn);
      const y = clean[2 * i + 1] + half * (ax * sn + ay * c);
      if (first) {
        startX = x;
        startY = y;
        first = false;
      } else {
        EDGE[2] = x;
        EDGE[3] = y;
        accumulateEdge(acc, stride, rows);
      }
      EDGE[0] = x;
      EDGE[1] = y;
    }
  }
  EDGE[2] = startX;
  EDGE[3] = startY;
  accumulateEdge(acc, stride, rows);
  // Inside, the other way round: the corners where the pulled-in edges meet,
  // left out where pulling in turns an edge over (nothing is inside then).
  if (INNER.length < 2 * count) INNER = new Float64Array(4 * count);
  for (let i = 0; i < count; i++) {
    const h = i === 0 ? count - 1 : i - 1;
    const nx = NORMALS[2 * h] + NORMALS[2 * i];
    const ny = NORMALS[2 * h + 1] + NORMALS[2 * i + 1];
    const d = 1 + NORMALS[2 * h] * NORMALS[2 * i] + NORMALS[2 * h + 1] * NORMALS[2 * i + 1];
    if (d < 1e-6) return true;
    INNER[2 * i] = clean[2 * i] - (half * nx) / d;
    INNER[2 * i + 1] = clean[2 * i + 1] - (half * ny) / d;
  }
  for (let i = 0; i < count; i++) {
    const j = i + 1 === count ? 0 : i + 1;
    const along = (INNER[2 * j] - INNER[2 * i]) * (clean[2 * j] - clean[2 * i])
      + (INNER[2 * j + 1] - INNER[2 * i + 1]) * (clean[2 * j + 1] - clean[2 * i + 1]);
    if (along <= 0) return true;
  }
  for (let i = count - 1; i >= 0; i--) {
    const j = i === 0 ? count - 1 : i - 1;
    EDGE[0] = INNER[2 * i];
    EDGE[1] = INNER[2 * i + 1];
    EDGE[2] = INNER[2 * j];
    EDGE[3] = INNER[2 * j + 1];
    accumulateEdge(acc, stride, rows);
  }
  return true;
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
  let clean = new Float64Array(64);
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
    if (pts.length < 2 * count) {
      pts = new Float64Array(4 * count);
      clean = new Float64Array(4 * count);
    }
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
      let kept = 0;
      for (let i = 0; i < count; i++) {
        const last = kept === 0 ? -1 : kept - 1;
        if (last >= 0 && Math.abs(pts[2 * i] - clean[2 * last]) < 1e-9 && Math.abs(pts[2 * i + 1] - clean[2 * last + 1]) < 1e-9) continue;
        clean[2 * kept] = pts[2 * i];
        clean[2 * kept + 1] = pts[2 * i + 1];
        kept++;
      }
      if (kept > 1 && Math.abs(clean[0] - clean[2 * kept - 2]) < 1e-9 && Math.abs(clean[1] - clean[2 * kept - 1]) < 1e-9) kept--;
      if (!accumulateConvexBand(bandAcc, stride, rows, clean, kept)) {
        for (let i = 0; i < count; i++) accumulateBand(bandAcc, stride, rows, pts, i, i + 1 === count ? 0 : i + 1, turn);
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
    PAINT[ARC_STEP] = Math.PI / steps;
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
