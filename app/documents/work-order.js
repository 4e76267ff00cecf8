// The cutting work sheet: the engine lays the pages out in millimetres, this
// module paints them on A4 canvases and turns them into a raster PDF; plus the
// per-day work-order numbers.
import { SheetManualWorkflow } from '../manufacturing/manual-workflow.js';
import { Engine } from '../platform/engine-client.js';


const PAGE_PX = Object.freeze({ w: 1654, h: 2339 });  // A4 at 200 dpi
const PX_PER_MM = 200 / 25.4;
const PT_PER_MM = 72 / 25.4;
const JPEG_QUALITY = 0.92;
const FONTS = '"Source Han Sans CN", "Noto Sans CJK SC", "Source Han Sans SC", "PingFang SC", "Microsoft YaHei", sans-serif';
const FONT_LIST = "'Source Han Sans CN', 'Noto Sans CJK SC', 'Source Han Sans SC', 'PingFang SC', 'Microsoft YaHei', sans-serif";
const PARAM_FONT = { size: 3, weight: 600 };

// A rasterised SVG sees no page stylesheet, so the theme tokens are fixed to light colours.
const SVGC = Object.freeze({
  'accent': '#0066FF', 'accent-2': '#00B0FF', 'mark': '#0B2E66', 'ink-2': '#4A5F7A', 'ink-3': '#8CA0B3',
  'panel': '#FFFFFF', 'fill': 'rgba(0,102,255,.10)', 'grid': '#DDE8F4', 'f-ui': FONT_LIST, 'f-cn': FONT_LIST,
  'f-num': FONT_LIST, 'rule': '#D3E0EE', 'fig': '#0066FF', 'fig-2': '#008CCC', 'accent-ink': '#005DEA',
  'accent-d': '#0052CC', 'on-accent': '#FFFFFF', 'mark-soft': '#DDEBFF', 'sunk': '#DCE8F5', 'panel-2': '#F3F8FD',
  'bad': '#C62828', 'good': '#117655',
});

function setRootSize(tag, name, value) {
  const re = new RegExp('(\\s' + name + '\\s*=\\s*)("[^"]*"|\'[^\']*\')');
  return re.test(tag) ? tag.replace(re, '$1"' + value + '"') : tag.replace(/^<svg/, '<svg ' + name + '="' + value + '"');
}

function svgExport(svg, width, height) {
  const text = String(svg).replace(/var\(--([A-Za-z0-9_-]+)\)/g,
    (all, token) => (Object.prototype.hasOwnProperty.call(SVGC, token) ? SVGC[token] : all));
  const start = text.indexOf('<svg');
  if (start < 0) return text;
  const end = text.indexOf('>', start);
  let tag = text.slice(start, end);
  tag = setRootSize(tag, 'width', Math.round(width));
  tag = setRootSize(tag, 'height', Math.round(height));
  return text.slice(0, start) + tag + text.slice(end);
}

const two = (n) => String(n).padStart(2, '0');
const dayOf = (d) => two(d.getFullYear() % 100) + two(d.getMonth() + 1) + two(d.getDate());
const dateText = (d) => d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate());
const pdfDate = (d) => String(d.getFullYear()) + two(d.getMonth() + 1) + two(d.getDate()) + two(d.getHours()) + two(d.getMinutes());

// Products looked up per channel: the same doubles summed in the same order
// as 0.299·R + 0.587·G + 0.114·B, without three multiplications a pixel.
const weighted = (w) => Float64Array.from({ length: 256 }, (_, v) => w * v);
const RED = weighted(0.299), GREEN = weighted(0.587), BLUE = weighted(0.114);

function greyBytes(ctx, w, h) {
  const rgba = ctx.getImageData(0, 0, w, h).data;
  const grey = new Uint8Array(w * h);
  for (let i = 0, p = 0; i < grey.length; i++, p += 4) {
    grey[i] = Math.floor(RED[rgba[p]] + GREEN[rgba[p + 1]] + BLUE[rgba[p + 2]]);
  }
  return grey;
}

// zlib format ("deflate"); "deflate-raw" would not be a valid FlateDecode stream.
async function deflate(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

function jpegBytes(canvas) {
  return new Promise((resolve, reject) => {
    canvas.toBlob((blob) => {
      if (!blob) reject(new Error('图纸光栅化失败'));
      else blob.arrayBuffer().then((b) => resolve(new Uint8Array(b)), reject);
    }, 'image/jpeg', JPEG_QUALITY);
  });
}

async function pageImage(page) {
  const { canvas } = page;
  const w = canvas.width, h = canvas.height;
  const size = { w, h, pw: 210 * PT_PER_MM, ph: 297 * PT_PER_MM };
  if (typeof CompressionStream === 'function') {
    try {
      const data = await deflate(greyBytes(page.ctx || canvas.getContext('2d'), w, h));
      return Object.assign(size, { cs: 'DeviceGray', filter: 'FlateDecode', data });
    } catch (err) {
      // fall through to JPEG
    }
  }
  return Object.assign(size, { cs: 'DeviceRGB', filter: 'DCTDecode', data: await jpegBytes(canvas) });
}

// Drops the canvas so several pages never hold their pixels at once.
function release(page) {
  if (page.canvas) {
    page.canvas.width = 0;
    page.canvas.height = 0;
  }
  page.canvas = null;
  page.ctx = null;
}

function cellText(v) {
  return v === undefined || v === null ? '' : String(v);
}

// deps: engine {call}, manual (SheetManualWorkflow), doc (document), now () -> Date.
function createWorkOrder(deps) {
  const { engine, manual } = deps || {};
  if (!manual || typeof manual.pdf !== 'function') throw new Error('请先加载手工加工工作流');
  const now = deps.now || (() => new Date());
  const doc = () => deps.doc || globalThis.document;

  function newCanvas() {
    const canvas = doc().createElement('canvas');
    canvas.width = PAGE_PX.w;
    canvas.height = PAGE_PX.h;
    return canvas;
  }

  function font(size, weight) {
    return (weight || 400) + ' ' + size + 'px ' + FONTS;
  }

  // Widths in mm of every character the parameter line may hold, as this
  // page's fonts draw them; the engine wraps with them.
  function charWidths(parameters) {
    const ctx = newCanvas().getContext('2d');
    ctx.font = font(PARAM_FONT.size * PX_PER_MM, PARAM_FONT.weight);
    const chars = new Set(Array.from(' 　·'));
    for (const [label, value] of parameters) {
      for (const ch of Array.from(cellText(label) + cellText(value))) chars.add(ch);
    }
    const widths = {};
    for (const ch of chars) widths[ch] = ctx.measureText(ch).width / PX_PER_MM;
    return widths;
  }

  function loadImage(svg) {
    return new Promise((resolve, reject) => {
      const img = new Image();
      img.onload = () => resolve(img);
      img.onerror = () => reject(new Error('图纸光栅化失败'));
      img.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(svg);
    });
  }

  function paintOp(ctx, op) {
    if (op.op === 'text') {
      ctx.font = font(op.size, op.weight);
      ctx.fillStyle = op.color;
      ctx.textAlign = op.align === 'right' ? 'right' : 'left';
      ctx.fillText(op.text, op.x, op.y);
    } else if (op.op === 'line') {
      ctx.strokeStyle = op.color;
      ctx.lineWidth = op.width;
      ctx.beginPath();
      ctx.moveTo(op.x1, op.y1);
      ctx.lineTo(op.x2, op.y2);
      ctx.stroke();
    } else if (op.op === 'rect') {
      if (op.fill) {
        ctx.fillStyle = op.fill;
        ctx.fillRect(op.x, op.y, op.w, op.h);
      }
      if (op.stroke) {
        ctx.strokeStyle = op.stroke;
        ctx.lineWidth = 0.25;
        ctx.strokeRect(op.x, op.y, op.w, op.h);
      }
    }
  }

  // The page record's height in mm: the lowest content above the footer.
  function contentEnd(layoutPage) {
    let y = 12;
    for (const op of layoutPage.ops) {
      const bottom = op.op === 'line' ? op.y2 : op.op === 'text' ? op.y : op.y + op.h;
      if (bottom < 269.0001) y = Math.max(y, bottom);
    }
    return y;
  }

  async function paintPage(layoutPage, drawings) {
    const canvas = newCanvas();
    const ctx = canvas.getContext('2d');
    ctx.fillStyle = '#FFFFFF';
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    ctx.scale(PX_PER_MM, PX_PER_MM);
    ctx.textBaseline = 'alphabetic';
    for (const op of layoutPage.ops) {
      if (op.op === 'image') {
        const geometry = drawings[op.slot];
        const svg = svgExport(manual.svg(geometry, { strokeWidth: op.strokeWidth }), op.pxW, op.pxH);
        ctx.drawImage(await loadImage(svg), op.x, op.y, op.w, op.h);
      } else {
        paintOp(ctx, op);
      }
    }
    return { canvas, ctx, y: contentEnd(layoutPage) };
  }

  function layoutInput(input, at) {
    const parameters = (input.parameters || []).map((p) => [cellText(p[0]), cellText(p[1])]);
    const args = {
      name: cellText(input.name), modeName: cellText(input.modeName), unit: cellText(input.unit),
      no: cellText(input.no), note: cellText(input.note), date: dateText(at),
      drawingSvg: manual.svg(input.geometry),
      dims: input.dims || [], key: input.key || [], list: input.list || [], parameters,
      decimals: Number.isInteger(input.decimals) ? input.decimals : null,
      charWidths: charWidths(parameters),
    };
    if (input.auxGeometry) {
      args.auxSvg = manual.svg(input.auxGeometry);
      args.auxName = input.auxName || '俯视图';
    }
    return args;
  }

  // The engine's page layout in millimetres for this input.
  function layout(input) {
    if (!input || !input.geometry) throw new Error('作业单展开图几何无效');
    return engine.call('documents.workSheetLayout', layoutInput(input, now()));
  }

  async function render(input) {
    const laidOut = layout(input);
    const drawings = { drawing: input.geometry, aux: input.auxGeometry };
    const pages = [];
    for (const page of laidOut.pages) pages.push(await paintPage(page, drawings));
    return pages;
  }

  async function pdf(pages, title) {
    const images = [];
    for (const page of pages) {
      images.push(await pageImage(page));
      release(page);
    }
    return manual.pdf(images, { title, date: pdfDate(now()) });
  }

  return Object.freeze({
    layout,
    render,
    pdf,
    nextNumber: (counter, day) => engine.call('documents.nextNumber', { counter: counter || null, day: day || dayOf(now()) }),
    commitNumber: (counter, number, day) =>
      engine.call('documents.commitNumber', { counter: counter || null, number, day: day || dayOf(now()) }),
    svgExport,
    SVGC,
    PAGE_PX,
    // The page-image steps on their own, for the benchmark.
    greyBytes,
    deflate,
  });
}

const SheetWorkOrder = createWorkOrder({ engine: { call: (e, a) => Engine.call(e, a) }, manual: SheetManualWorkflow });

export { createWorkOrder, svgExport, SVGC, SheetWorkOrder };
