// The nesting panel's preview, status line, summary, cut-order list and field
// visibility, rendered from the layout and the panel's fields. Writes no storage.
import { layoutBounds, shownPaths } from './nesting-drawing.js';

const OUTSIDE_TOLERANCE = 0.001;
const STRIP_TOLERANCE = 0.05;
const PAD = 0.025;
// Parts whose path data the first task reads after "auto" (about 4 KB each
// at 200 duct parts); later tasks read as many as the last one's pace fits
// in PATHS_TASK_MS (parts differ a hundredfold in size).
const FIRST_PATHS_PER_TASK = 20;
const PATHS_TASK_MS = 12;
// What the layout's placement check and utilization keep per part (outlines,
// areas on the sheet) is readied this many parts a first task, then by pace.
const FIRST_WARM_PER_TASK = 20;
const WARM_TASK_MS = 8;
// Outline bounds read after "auto" in a first task, then by pace.
const FIRST_BOUNDS_PER_TASK = 100;
const BOUNDS_TASK_MS = 8;
// Part groups of the drawing parsed ahead in a first task; later tasks
// parse as many as the last one's pace fits in GROUPS_TASK_MS.
const FIRST_GROUPS_PER_TASK = 100;
const GROUPS_TASK_MS = 8;
// The same for the cut-order rows (their texts, then parsing them).
const FIRST_ROWS_PER_TASK = 200;
const ROWS_TASK_MS = 8;
const WHOLE_SET = /整套\s*[（(]?\s*第\s*(\d+)\s*边?页?\s*至\s*第\s*(\d+)\s*页/;

const fixed = (v, d) => Number(v).toFixed(d);
const messageOf = (e) => (e && e.message !== undefined ? String(e.message) : String(e));
const m2 = (area) => fixed(area / 1e6, 3);

export function outsideSheet(b, stock) {
  return b.minX < -OUTSIDE_TOLERANCE || b.minY < -OUTSIDE_TOLERANCE
    || b.maxX > stock.width + OUTSIDE_TOLERANCE || b.maxY > stock.height + OUTSIDE_TOLERANCE;
}

// A part too big for the sheet whichever way it lies (as placed or turned a quarter).
export function exceedsSheet(b, stock) {
  const w = b.maxX - b.minX;
  const h = b.maxY - b.minY;
  const fits = (across, along) => across <= stock.width + OUTSIDE_TOLERANCE && along <= stock.height + OUTSIDE_TOLERANCE;
  return !fits(w, h) && !fits(h, w);
}

// The task after the next frame has painted.
const afterPaint = (fn) => (typeof requestAnimationFrame === 'function'
  ? requestAnimationFrame(() => setTimeout(fn, 0)) : setTimeout(fn, 0));

const whollyOutside = (b, stock) => b.minX >= stock.width || b.maxX <= 0 || b.minY >= stock.height || b.maxY <= 0;

export function previewExtent(placed, stock) {
  const b = layoutBounds(placed, stock);
  return Object.assign(b, { pad: PAD * Math.max(b.width, b.height, 1) });
}

// Whole-set strip line of a part label, or null.
export function stripLine(label, width, stock, escape) {
  const m = WHOLE_SET.exec(label || '');
  if (!m) return null;
  const [first, last] = [m[1], m[2]];
  let tail;
  if (width > Math.max(stock.width, stock.height) + STRIP_TOLERANCE) {
    tail = ' <span class="warn">任何方向都放不下这块板，请改板或减份数</span>';
  } else if (width > stock.width + STRIP_TOLERANCE) {
    tail = ' <span class="warn">超过预留板宽 ' + stock.width + ' mm，需转 90° 沿板长排（或改小板/减份数）</span>';
  } else {
    tail = ' 未超预留板宽';
  }
  return escape(label) + '：实排版页数 第 ' + first + ' 边页 至 第 ' + last + ' 页 · 第' + first + '边页至第' + last
    + '页宽 <b>' + fixed(width, 1) + '</b> mm' + tail;
}

// The parts on the sheet in cutting order as the layout alone gives it: the
// manual order first (ids no longer on the sheet dropped), then the rest in
// layout order.
export function layoutCutOrder(layout) {
  const onSheet = layout.parts.map((p) => p.id);
  const here = new Set(onSheet);
  const manual = Array.isArray(layout.cutOrder) ? layout.cutOrder.filter((id) => here.has(id)) : [];
  const named = new Set(manual);
  return [...new Set(manual)].concat(onSheet.filter((id) => !named.has(id)));
}

function create(o) {
  const { layout, session, api, model, panel, field, escape } = o;
  let lastPaths = [];
  let orderInstalled = false;

  // What a render computes from the layout is kept until the layout changes,
  // so a select or pick tap recomputes nothing.
  let memoView = null;
  let memoStore = new Map();
  function memo(key, compute) {
    const v = layout.view();
    if (v !== memoView) {
      memoView = v;
      memoStore = new Map();
    }
    if (!memoStore.has(key)) memoStore.set(key, compute());
    return memoStore.get(key);
  }

  function cutPaths(config) {
    try {
      const paths = api.compensatedPaths(layout, config);
      return { paths: paths.filter((p) => p.layer === 'CUT'), error: null };
    } catch (e) {
      return { paths: [], error: e.message };
    }
  }

  function overlap(paths) {
    try {
      return { report: api.overlapReport(paths, { allowSharedEdges: layout.commonEdge === true }), error: null };
    } catch (e) {
      return { report: [], error: e.message };
    }
  }


  const NO_CHECKS = Object.freeze({ paths: [], error: null, overlap: { report: [], error: null }, lengths: [], saving: null });

  function computeChecks(placed) {
    if (!placed.length) return NO_CHECKS;
    const { paths, error } = cutPaths(outputConfig());
    return {
      paths: shownPaths(paths, layout.machine), error, overlap: overlap(paths), lengths: api.pathLengths(paths),
      saving: layout.commonEdge ? commonEdgeSaving() : null,
    };
  }

  // The checks of one layout revision: cut paths, their overlap report and
  // lengths, the common-edge saving. Taken over from the worker that made the
  // change, asked of the checking worker after a change made here (the
  // preview shows the last checks meanwhile, marked as pending), or computed
  // here when no worker runs.
  let asked = null;
  let shown = NO_CHECKS;
  function checks(placed) {
    const revision = layout.view();
    if (memoView === revision && memoStore.has('checks')) return memo('checks');
    if (!placed.length || !o.checkLater) return take(computeChecks(placed));
    if (asked !== revision) {
      asked = revision;
      o.checkLater().then((given) => {
        if (given === undefined || asked !== revision || layout.view() !== revision) return;
        asked = null;
        take(given === null ? computeChecks(placed) : given);
        o.rerender();
      });
    }
    return Object.assign({}, shown, { pending: true });
  }

  function take(given) {
    memo('checks', () => given);
    if (given.utilization) memo('util', () => given.utilization);
    memoStore.delete('status');
    memoStore.delete('order');
    shown = given;
    return given;
  }

  // Checks computed elsewhere for the layout as it is now; they may bring
  // its utilization too, so the page need not compute it.
  function prime(given) {
    if (!given) return;
    take(given);
  }

  function outputConfig() {
    const m = layout.machine || {};
    const c = Object.assign({}, m, { commonEdge: layout.commonEdge === true });
    if (Array.isArray(layout.cutOrder)) c.cutOrder = layout.cutOrder.slice();
    return c;
  }

  // One path element a part (each entity a subpath): a sheet of parts with
  // hundreds of entities each stays a few hundred elements to parse and style.
  // A huge part is drawn from its thinned path data (the preview is small).
  // Its full path data are then not read at all.
  const drawnData = (p) => p.previewData || p.pathData;
  const partPaths = (p) => '<path d="' + escape(drawnData(p).join(' ')) + '"/>';

  // A part's path markup in its own coordinates, kept with its path data: a
  // moved or turned part keeps them and changes only its placement matrix.
  const partsMarkup = new WeakMap();
  function partMarkup(p) {
    let markup = partsMarkup.get(drawnData(p));
    if (markup === undefined) {
      markup = partPaths(p);
      partsMarkup.set(drawnData(p), markup);
    }
    return markup;
  }

  // The part drawn where it stands; the outer group is left to the drag.
  const placement = (p) => 'matrix(' + p.matrix.join(' ') + ')';
  const placedMarkup = (p) => '<g transform="' + placement(p) + '">' + partMarkup(p) + '</g>';

  const partClass = (p, selected, picked) => (p.id === selected ? 'nest-sel' : (picked.has(p.id) ? 'nest-pick' : ''));

  function kerfMarkup(paths) {
    if (!(layout.machine && layout.machine.kerf > 0) || !paths.length) return '';
    return '<g class="nest-kerf">' + paths.map((c) => '<path d="' + escape(c.d) + '"/>').join('') + '</g>';
  }

  // The number texts of a drawing's paths in its frame, kept for them: the
  // steps before a render make them (see prepare), the render only puts them in.
  let madeNumbers = null;
  function numberTexts(paths, ext) {
    if (madeNumbers && madeNumbers.paths === paths && sameExtent(madeNumbers.ext, ext)) return madeNumbers.texts;
    const font = Math.max(5, 0.014 * Math.min(ext.width, ext.height));
    const texts = paths.map((c, i) => {
      const s = c.start;
      if (!s) return '';
      const x = s.x + font / 2;
      const y = 2 * ext.minY + ext.height - s.y - font / 2;
      return '<text x="' + x + '" y="' + y + '" font-size="' + font + '" stroke-width="' + (0.28 * font) + '">' + (i + 1) + '</text>';
    });
    madeNumbers = { paths, ext, texts };
    return texts;
  }

  // Each cut path's number is a text of its own, and at thousands of paths
  // laying them out is most of a drawing's work: the first two hundred come
  // with the drawing (its first frame lays out the whole preview as well),
  // the rest a frame at a time after it (a newer drawing
  // of the numbers ends that). Each later batch is a drawing of its own laid
  // over the preview with the same frame, so adding it neither lays out nor
  // repaints the numbers before it; laying out its own texts is most of its
  // frame (about 25 µs a text).
  const NUMBERS_AT_ONCE = 200;
  const NUMBERS_A_FRAME = 200;
  let numbering = 0;
  function numbersLayer(svg, texts) {
    return '<svg class="nest-numbers" viewBox="' + svg.getAttribute('viewBox')
      + '" preserveAspectRatio="xMidYMid meet" aria-hidden="true"><g class="nest-order">' + texts.join('') + '</g></svg>';
  }
  const firstNumbers = (paths, ext) => numberTexts(paths, ext).slice(0, NUMBERS_AT_ONCE).join('');
  // `drawn`: the drawing came with its first numbers (see previewSvg).
  function writeNumbers(svg, paths, ext, drawn) {
    const texts = numberTexts(paths, ext);
    const token = ++numbering;
    for (const layer of svg.parentNode.querySelectorAll(':scope > .nest-numbers')) layer.remove();
    if (!drawn) svg.querySelector('.nest-order').innerHTML = firstNumbers(paths, ext);
    let last = svg;
    const more = (from) => {
      if (from >= texts.length) return;
      afterPaint(() => {
        if (token !== numbering || !svg.isConnected) return;
        last.insertAdjacentHTML('afterend', numbersLayer(svg, texts.slice(from, from + NUMBERS_A_FRAME)));
        last = last.nextElementSibling;
        more(from + NUMBERS_A_FRAME);
      });
    };
    more(NUMBERS_AT_ONCE);
  }

  // The drawing's markup as {before, groups, after}: the part groups (one
  // text each) stand between the sheet and the kerf paths.
  function previewPieces(placed, stock, paths, selected, picked, ext) {
    const flip = 'matrix(1 0 0 -1 0 ' + (2 * ext.minY + ext.height) + ')';
    const vb = [ext.minX - ext.pad, ext.minY - ext.pad, ext.width + 2 * ext.pad, ext.height + 2 * ext.pad];
    const groups = placed.map((p, i) => {
      const cls = partClass(p, selected, picked);
      return '<g data-part-index="' + i + '"' + (cls ? ' class="' + cls + '"' : '') + '>' + placedMarkup(p) + '</g>';
    });
    return {
      before: '<svg class="nest-svg" viewBox="' + vb.join(' ') + '" preserveAspectRatio="xMidYMid meet" role="img">'
        + '<g data-flip transform="' + flip + '"><rect class="nest-stock" x="0" y="0" width="' + (stock.width || 0)
        + '" height="' + (stock.height || 0) + '"/>',
      groups,
      after: kerfMarkup(paths) + splitLine(ext) + '</g><g class="nest-order">' + firstNumbers(paths, ext) + '</g></svg>',
    };
  }

  function previewSvg(placed, stock, paths, selected, picked, ext) {
    const m = previewPieces(placed, stock, paths, selected, picked, ext);
    return m.before + m.groups.join('') + m.after;
  }

  const sameExtent = (a, b) => ['minX', 'minY', 'width', 'height', 'pad'].every((k) => a[k] === b[k]);

  // The drawn preview brought to this revision in place: the parts whose
  // placed form changed, then kerf and numbers when the paths did. False
  // when the sheet, the frame, the split line or the part list differ.
  function patchPreview(placed, stock, paths, ext, split) {
    if (!drawn || drawn.split !== split || !sameExtent(drawn.ext, ext) || drawn.placed.length !== placed.length
      || drawn.stock.width !== stock.width || drawn.stock.height !== stock.height || !placed.length) return false;
    const groups = drawn.svg.querySelectorAll('[data-part-index]');
    if (groups.length !== placed.length) return false;
    for (let i = 0; i < placed.length; i++) {
      const [now, was] = [placed[i], drawn.placed[i]];
      if (now === was) continue;
      if (drawnData(now) !== drawnData(was) || !groups[i].firstElementChild) groups[i].innerHTML = placedMarkup(now);
      else groups[i].firstElementChild.setAttribute('transform', placement(now));
    }
    if (paths !== drawn.paths) {
      const old = drawn.svg.querySelector('[data-flip] > .nest-kerf');
      if (old) old.remove();
      groups[groups.length - 1].insertAdjacentHTML('afterend', kerfMarkup(paths));
      writeNumbers(drawn.svg, paths, ext);
    }
    return true;
  }

  function splitLine(ext) {
    const block = panel.querySelector('[data-split-block]');
    if (!block || !block.open) return '';
    const [x, y, a] = ['splitX', 'splitY', 'splitAngle'].map((k) => Number(field(k).value));
    if (![x, y, a].every(Number.isFinite) || [x, y, a].some((v, i) => field(['splitX', 'splitY', 'splitAngle'][i]).value.trim() === '')) return '';
    const reach = Math.hypot(ext.width, ext.height) + Math.hypot(x - ext.minX, y - ext.minY);
    const dx = Math.cos(a * Math.PI / 180) * reach;
    const dy = Math.sin(a * Math.PI / 180) * reach;
    return '<line class="nest-split" x1="' + (x - dx) + '" y1="' + (y - dy) + '" x2="' + (x + dx) + '" y2="' + (y + dy) + '"/>';
  }

  function statusLine(placed, stock, c, util) {
    const paths = c.paths;
    const out = placed.filter((p) => outsideSheet(p.bounds, stock));
    let s = '板上 ' + placed.length + ' 件 · 待放 ' + layout.tray.length + ' 件。'
      + (out.length ? out.length + ' 件超出板材边界，请移到待放组件' : '板上构件全部位于板界内') + '。';
    if (layout.commonEdge && c.saving !== null) s += '共边减少重复切割 ' + fixed(c.saving, 3) + ' mm。';
    if (placed.length && util.failed !== undefined) {
      s += ' 已排 ' + placed.length + ' 件，利用率无法计算：' + escape(util.failed) + '。';
    } else if (placed.length) {
      s += ' 已排 ' + util.onSheet + '/' + util.parts + ' 件，利用率 ' + (stock.width > 0 && stock.height > 0
        ? fixed(util.ratio * 100, 1) + '%（样例 ' + m2(util.area) + ' m² / 板材 ' + m2(util.sheet) + ' m²）'
        : '待填材料规格') + '。';
    }
    if (c.pending) {
      s += '切割路径检查中…';
    } else if (c.overlap.error === null) {
      const report = c.overlap.report;
      s += report.length
        ? '切割干涉：' + report.map((f) => escape(f.partA) + ' / ' + escape(f.partB) + '（约 ' + (f.kind === 'open'
          ? fixed(f.length, 2) + ' mm 开线' : fixed(f.area, 2) + ' mm² 重叠') + '）').join('、') + '。'
        : '未发现闭合实体重叠或跨组开线侵入。';
      s += ' 圆弧检查弦误差≤0.002 mm；交集按0.0001 mm网格判定，≤0.002 mm开线侵入忽略；开线是否符合自身工艺仍需核对。';
    } else {
      s += ' 轮廓检查：' + escape(c.overlap.error);
    }
    if (c.error !== null && !c.pending) s += ' 补偿检查：' + escape(c.error);
    if (layout.machine && layout.machine.kerf > 0 && paths.length) s += ' 彩色线为割缝补偿路径；板界状态按净轮廓统计，导出时另查补偿板界。';
    return s;
  }

  function commonEdgeSaving() {
    try {
      const base = outputConfig();
      const total = (paths) => api.pathLengths(paths).reduce((n, l) => n + l, 0);
      const without = api.compensatedPaths(layout, Object.assign({}, base, { commonEdge: false })).filter((p) => p.layer === 'CUT');
      const withEdges = api.compensatedPaths(layout, base).filter((p) => p.layer === 'CUT');
      return total(without) - total(withEdges);
    } catch (e) {
      return null;
    }
  }

  function summary(placed, stock, util) {
    const el = panel.querySelector('[data-nest-summary]');
    if (!placed.length) {
      el.hidden = true;
      el.innerHTML = '';
      return;
    }
    const lines = [];
    let head = '已排 <b>' + util.onSheet + '</b> 件 · 利用率 <b>' + (util.failed !== undefined ? '—' : fixed(util.ratio * 100, 1)) + '</b>%';
    if (stock.width > 0 && stock.height > 0 && util.failed === undefined) head += '（板内占料 ' + m2(util.area) + ' m² / 板材 ' + stock.width + '×' + stock.height + '）';
    lines.push(head);
    const outside = placed.filter((p) => outsideSheet(p.bounds, stock));
    if (outside.length && !outside.some((p) => whollyOutside(p.bounds, stock))) {
      lines.push('<span class="warn">有 ' + outside.length + ' 件超出板材边界，切割机切不到。请用「重新自动排版」调整，或修改板材规格。</span>');
    }
    if (layout.tray.length) lines.push('<span class="warn">待放组件 ' + layout.tray.length + ' 件：调整板材或板上位置后，在下方重新放入。</span>');
    const ps = layout.componentInstances.length ? memo('production', () => guarded(() => model.productionSummary(layout))) : null;
    if (ps) {
      lines.push('完整构件：可切 ' + ps.complete + ' 套 · 待放 ' + ps.waiting + ' 套'
        + (ps.incomplete ? ' · <span class="warn">缺片 ' + ps.incomplete + ' 套</span>' : ''));
    }
    const approx = session.approxIds ? session.approxIds.size : 0;
    if (approx) lines.push('<span class="warn">有 ' + approx + ' 件只有开切割线、没有闭合轮廓，自动排版时按包围盒占位估算——位置请再核对一遍</span>');
    const sel = layout.part(o.getSelected());
    if (sel && sel.label) lines.push('选中：' + escape(sel.label));
    lines.push(...memo('strips', () => countedLines(guarded(() => stripLines(placed, stock)) || [])));
    el.hidden = false;
    el.innerHTML = lines.join('<br>');
  }

  // Sets of one kind give equal lines: each is said once, with how many.
  function countedLines(lines) {
    const counts = new Map();
    for (const line of lines) counts.set(line, (counts.get(line) || 0) + 1);
    return [...counts].map(([line, n]) => (n > 1 ? line + '（同样 ' + n + ' 件）' : line));
  }

  function stripLines(placed, stock) {
    const parts = placed.map((p) => layout.part(p.id)).filter((part) => part && part.label && WHOLE_SET.test(part.label));
    const bounds = ownBounds(parts);
    return parts.map((part, i) => stripLine(part.label, bounds[i].maxY - bounds[i].minY, stock, escape)).filter((line) => line);
  }

  // Parts' bounds in their own coordinates, kept with their entity lists: a
  // moved or turned part keeps that list, so a new layout asks for none. The
  // layout measures those it lacks by id: a whole-set strip's entities are
  // large, and sent to be measured they were most of the render after "auto".
  const boundsOf = new WeakMap();
  function ownBounds(parts) {
    const missing = parts.filter((part) => !boundsOf.has(part.entities));
    const measured = missing.length ? layout.ownBounds(missing.map((part) => part.id)) : [];
    missing.forEach((part, i) => boundsOf.set(part.entities, measured[i] || api.bounds(part.entities)));
    return parts.map((part) => boundsOf.get(part.entities));
  }

  function programLabel() {
    const b = panel.querySelector('[data-nest="layer-machine"]');
    if (!b) return;
    const pp = field('postprocessor').value;
    const ext = field('fileExtension').value;
    const opt = field('postprocessor').selectedOptions[0];
    b.textContent = pp === 'plasma-cam-std' ? '设备程序 · 常用标准（须校核）'
      : '设备程序 ' + (pp === 'laser-cypcut' ? 'DXF' : ext.toUpperCase()) + ' · ' + (opt ? opt.textContent : '按所选机型') + '（须校核）';
  }

  // The cut-order rows' texts, made in order: moreRows(count) makes up to
  // `count` more and answers how many are left; rows holds those made.
  function orderRowMaker(paths, lengths) {
    const firsts = firstIds(paths);
    const firstAt = new Map(firsts.map((id, i) => [id, i]));
    const seenRow = new Set();
    const rows = [];
    const row = (c, i) => {
      let buttons = '';
      if (!seenRow.has(c.partId)) {
        seenRow.add(c.partId);
        const at = firstAt.get(c.partId);
        buttons = ' <button type="button" data-order-move="up" data-order-index="' + at + '"' + (at === 0 ? ' disabled' : '')
          + '>提前</button><button type="button" data-order-move="down" data-order-index="' + at + '"'
          + (at === firsts.length - 1 ? ' disabled' : '') + '>推后</button>';
      }
      return '<li>' + (i + 1) + ' · ' + escape(c.partId) + ' · ' + (c.closed ? '闭合轮廓' : '开线') + ' · ' + fixed(lengths[i], 2) + ' mm' + buttons + '</li>';
    };
    const moreRows = (count) => {
      const end = Math.min(paths.length, rows.length + count);
      for (let i = rows.length; i < end; i++) rows.push(row(paths[i], i));
      return paths.length - rows.length;
    };
    return { rows, moreRows };
  }

  // Markup is written only when it differs from what the element shows.
  // While checks are pending the list keeps the last paths: their rows are
  // not written again.
  let shownOrder = null;
  let madeOrder = null;
  function orderRows(paths, lengths) {
    if (!madeOrder || madeOrder.paths !== paths || madeOrder.lengths !== lengths) {
      const { rows, moreRows } = orderRowMaker(paths, lengths);
      moreRows(Infinity);
      madeOrder = { paths, lengths, rows, markup: rows.join('') };
    }
    return madeOrder.markup;
  }
  // Rows parsed ahead (see prepare) a few at a task: {markup, texts, rows,
  // parsed}, `rows` a fragment of the first `parsed` texts, taken once whole.
  let parsedOrder = null;
  function orderList(c) {
    const list = panel.querySelector('[data-cut-order]');
    const markup = c.pending ? orderRows(c.paths, c.lengths) : memo('order', () => orderRows(c.paths, c.lengths));
    if (shownOrder === null || shownOrder.list !== list || shownOrder.markup !== markup) {
      if (parsedOrder && parsedOrder.markup === markup && parsedOrder.parsed === parsedOrder.texts.length) {
        list.replaceChildren(parsedOrder.rows);
      } else {
        list.innerHTML = markup;
      }
      shownOrder = { list, markup };
    }
    parsedOrder = null;
    if (!orderInstalled) {
      orderInstalled = true;
      list.addEventListener('click', (ev) => {
        const b = ev.target.closest && ev.target.closest('[data-order-move]');
        if (!b || b.disabled) return;
        const id = firstIds(lastPaths)[Number(b.getAttribute('data-order-index'))];
        if (id !== undefined) o.moveCutOrder(id, b.getAttribute('data-order-move'));
      });
    }
  }

  function firstIds(paths) {
    const seen = new Set();
    const ids = [];
    for (const c of paths) {
      if (!seen.has(c.partId)) {
        seen.add(c.partId);
        ids.push(c.partId);
      }
    }
    return ids;
  }

  function markSelection(root, placed, selected, picked) {
    for (const g of root.querySelectorAll('[data-part-index]')) {
      const p = placed[Number(g.getAttribute('data-part-index'))];
      g.classList.toggle('nest-sel', !!p && p.id === selected);
      g.classList.toggle('nest-pick', !!p && p.id !== selected && picked.has(p.id));
    }
  }

  const PREVIEW_HINT = '<span class="nest-hint">双击全屏</span>';

  // A drawing written and then parsed ahead (see prepare), off the page, for
  // one revision, its paths and split line: {revision, paths, split, ext,
  // markup (see previewPieces), groups, parsed, nodes}, nodes null until
  // parsed. Writing the drawing of hundreds of parts is a task's work, and
  // so is parsing it: its part groups are parsed a few at a time (into
  // `groups`, `parsed` of them so far), then the drawing round them.
  let parsedPreview = null;
  function writePreview(placed, stock, paths) {
    const ext = previewExtent(placed, stock);
    const markup = previewPieces(placed, stock, paths, o.getSelected(), o.getPicked(), ext);
    const groups = panel.ownerDocument.createDocumentFragment();
    parsedPreview = { revision: layout.view(), paths, split: splitLine(ext), ext, markup, groups, parsed: 0, nodes: null };
  }

  const parsedChildren = (markup) => {
    const box = panel.ownerDocument.createElement('div');
    box.innerHTML = markup;
    return box;
  };

  // Parses up to `count` more part groups; answers how many are left.
  function parsePreviewGroups(count) {
    const p = parsedPreview;
    if (!p || p.nodes) return 0;
    const end = Math.min(p.markup.groups.length, p.parsed + count);
    if (end > p.parsed) {
      p.groups.append(...parsedChildren('<svg>' + p.markup.groups.slice(p.parsed, end).join('') + '</svg>').firstChild.childNodes);
      p.parsed = end;
    }
    return p.markup.groups.length - p.parsed;
  }

  function parsePreview() {
    const p = parsedPreview;
    if (!p || p.nodes || parsePreviewGroups(Infinity) > 0) return;
    const box = parsedChildren(p.markup.before + p.markup.after + PREVIEW_HINT);
    box.querySelector('[data-flip] > .nest-stock').after(p.groups);
    p.nodes = [...box.childNodes];
  }

  function takeParsedPreview(revision, paths, split, ext) {
    const p = parsedPreview;
    parsedPreview = null;
    const same = p && p.revision === revision && p.paths === paths && p.split === split && sameExtent(p.ext, ext);
    return same && p.nodes ? p.nodes : null;
  }

  // A select or pick changes classes only: the drawing of this layout
  // revision (its checks and split line) stays in place.
  let drawn = null;
  function drawPreview(placed, stock, paths) {
    const preview = panel.querySelector('[data-nest-preview]');
    const selected = o.getSelected();
    const picked = o.getPicked();
    const ext = previewExtent(placed, stock);
    const split = splitLine(ext);
    const revision = layout.view();
    if (drawn && preview.firstElementChild === drawn.svg
      && ((drawn.revision === revision && drawn.paths === paths && drawn.split === split)
        || patchPreview(placed, stock, paths, ext, split))) {
      markSelection(preview, placed, selected, picked);
      drawn = { revision, paths, split, ext, stock, placed, svg: drawn.svg };
      parsedPreview = null;
      return;
    }
    const parsed = takeParsedPreview(revision, paths, split, ext);
    if (parsed) {
      preview.replaceChildren(...parsed);
      markSelection(preview, placed, selected, picked);
    } else {
      preview.innerHTML = previewSvg(placed, stock, paths, selected, picked, ext) + PREVIEW_HINT;
    }
    drawn = { revision, paths, split, ext, stock, placed, svg: preview.firstElementChild };
    writeNumbers(drawn.svg, paths, ext, true);
  }

  // Steps of work a fill(count) does up to `count` parts of and answers how
  // much is left (fill(0) only asks): a first task does `first` parts, later
  // ones as many as the last one's pace fits in `taskMs`.
  function* pacedSteps(fill, first, taskMs) {
    let left = fill(0);
    let count = first;
    while (left > 0) {
      yield () => {
        const t0 = performance.now();
        const before = left;
        left = fill(count);
        const perPart = Math.max(performance.now() - t0, 0.1) / Math.max(before - left, 1);
        count = Math.max(1, Math.min(count * 2, Math.floor(taskMs / perPart)));
      };
    }
  }

  // What the layout's checks keep per part, readied a task's worth a step:
  // after a whole new layout (a worker's, a restored draft, an opened
  // project) the first drag step or move would otherwise make it for every
  // part at once.
  function* warmSteps() {
    if (typeof layout.warmChecks === 'function') yield* pacedSteps((n) => layout.warmChecks(n), FIRST_WARM_PER_TASK, WARM_TASK_MS);
  }

  // The same in tasks of their own after a render, one run at a time.
  let warming = false;
  function warmLater() {
    if (warming) return;
    warming = true;
    const steps = warmSteps();
    const next = () => {
      let more = false;
      try {
        const step = panel.isConnected ? steps.next() : { done: true };
        if (!step.done) {
          step.value();
          more = true;
        }
      } catch (_) {
        // A step that failed leaves the rest to the check that needs it.
      }
      if (more) setTimeout(next, 0);
      else {
        warming = false;
        fetchOutlines();
      }
    };
    setTimeout(next, 0);
  }

  // A huge part's outline (a long task to make) comes from the checking
  // worker and is taken here, so the first drag step need not make it.
  let fetchingOutlines = false;
  function fetchOutlines() {
    if (fetchingOutlines || !o.outlinesLater || typeof layout.outlinesWanted !== 'function') return;
    if (!panel.isConnected || layout.outlinesWanted() === 0) return;
    fetchingOutlines = true;
    o.outlinesLater().then((given) => {
      fetchingOutlines = false;
      if (!given || !panel.isConnected) return;
      try {
        // the next warming readies the outline for the first drag step
        if (layout.takeOutlines(given) > 0) warmLater();
      } catch (_) {
        // Outlines that cannot be taken are made by the first check that needs them.
      }
    });
  }

  const placedNow = () => memo('placed', () => (layout.parts.length ? layout.outlines() : []));
  // A part whose outline the engine refuses (a contour crossing itself, a
  // sheet out of range) leaves the layout without a measure: {failed: why}.
  const utilNow = (placed) => memo('util', () => {
    if (!placed.length) return { area: 0, sheet: 0, ratio: 0, parts: 0, onSheet: 0 };
    try {
      return layout.utilization();
    } catch (e) {
      return { failed: messageOf(e), onSheet: placed.length };
    }
  });
  // While checks are pending, a utilization that would measure a huge part
  // again (a long task) is the one shown before: the checks bring the new one.
  let lastUtil = null;
  function shownUtil(placed, c) {
    const costly = c.pending && lastUtil !== null && memoView === layout.view() && !memoStore.has('util')
      && typeof layout.utilizationCostly === 'function' && layout.utilizationCostly();
    if (!costly) lastUtil = utilNow(placed);
    return lastUtil;
  }

  // The render's own computing for the layout as it is now, in steps a caller
  // may run a task apart (after a worker's layout is taken in), so the render
  // that follows writes markup and computes little.
  function* prepare() {
    // Outline bounds and path data the view left out, a few parts a task, before anything draws.
    if (typeof layout.fillBounds === 'function') yield* pacedSteps((n) => layout.fillBounds(n), FIRST_BOUNDS_PER_TASK, BOUNDS_TASK_MS);
    if (typeof layout.fillPathData === 'function') yield* pacedSteps((n) => layout.fillPathData(n), FIRST_PATHS_PER_TASK, PATHS_TASK_MS);
    yield () => utilNow(placedNow());
    yield* warmSteps();
    yield () => { for (const p of placedNow()) partMarkup(p); };
    const checked = () => memoView === layout.view() && memoStore.has('checks');
    yield () => {
      if (!checked()) return;
      const c = memo('checks');
      const placed = placedNow();
      memo('status', () => statusLine(placed, layout.stock, c, utilNow(placed)));
    };
    // the cut-order rows' texts, a few hundred a task
    if (checked()) yield* orderRowSteps(memo('checks'));
    yield () => { if (checked()) memo('order', () => orderRows(memo('checks').paths, memo('checks').lengths)); };
    // the drawing and the cut-order rows parsed, so the render only puts them in
    yield () => { if (checked()) writePreview(placedNow(), layout.stock, memo('checks').paths); };
    yield* pacedSteps(parsePreviewGroups, FIRST_GROUPS_PER_TASK, GROUPS_TASK_MS);
    yield () => parsePreview();
    yield () => { if (checked()) writeOrderRows(memo('checks')); };
    yield* pacedSteps(parseOrderRows, FIRST_ROWS_PER_TASK, ROWS_TASK_MS);
  }

  function* orderRowSteps(c) {
    if (madeOrder && madeOrder.paths === c.paths && madeOrder.lengths === c.lengths) return;
    const { rows, moreRows } = orderRowMaker(c.paths, c.lengths);
    yield* pacedSteps(moreRows, FIRST_ROWS_PER_TASK, ROWS_TASK_MS);
    madeOrder = { paths: c.paths, lengths: c.lengths, rows, markup: rows.join('') };
  }

  function writeOrderRows(c) {
    const markup = memo('order', () => orderRows(c.paths, c.lengths));
    const texts = madeOrder && madeOrder.markup === markup ? madeOrder.rows : [markup];
    parsedOrder = { markup, texts, rows: panel.ownerDocument.createDocumentFragment(), parsed: 0 };
  }

  // Parses up to `count` more cut-order rows; answers how many are left.
  function parseOrderRows(count) {
    const p = parsedOrder;
    if (!p) return 0;
    const end = Math.min(p.texts.length, p.parsed + count);
    if (end > p.parsed) {
      const template = panel.ownerDocument.createElement('template');
      template.innerHTML = p.texts.slice(p.parsed, end).join('');
      p.rows.append(template.content);
      p.parsed = end;
    }
    return p.texts.length - p.parsed;
  }

  // A render never stops half-way: a piece that fails is left as it was
  // and its reason shown once for this layout revision.
  let faultShown = null;
  function fault(e) {
    const text = messageOf(e);
    if (faultShown && faultShown.view === memoView && faultShown.text === text) return;
    faultShown = { view: memoView, text };
    if (o.fault) o.fault(text);
  }
  function guarded(fn) {
    try {
      return fn();
    } catch (e) {
      fault(e);
      return undefined;
    }
  }

  function sourceNote() {
    if (session.projectImported) {
      return '已打开排版工程：来源未知。' + (session.external ? '核对预览后再导出' : '核对预览后可按需加入当前完整构件')
        + '；若切割路径重叠会被拦截，不重叠的重复件仍需人工核对。';
    }
    return session.external
      ? '外文件转入的排版：可在此追加 DXF，或打开排版工程。只有 CUT 进切割路径，其余只作参考。重复件仍需人工核对。'
      : '已有排版会自动恢复；切换构件不会静默增加零件。可点“加入当前完整构件 1 套”，或从工作组选择。重复件仍需人工核对。';
  }

  function render(resetStock) {
    guarded(() => o.renderTray());
    const note = panel.querySelector('[data-source-note]');
    if (note) note.textContent = sourceNote();
    guarded(() => o.applyVisibility());
    const placed = guarded(placedNow) || [];
    if (!placed.some((p) => p.id === o.getSelected())) o.setSelected(placed.length ? placed[0].id : null);
    const sel = guarded(() => layout.part(o.getSelected()));
    const delSet = panel.querySelector('[data-nest="delete-component"]');
    if (delSet) delSet.hidden = !(sel && sel.source && sel.source.componentInstanceId);
    const stock = layout.stock;
    if (resetStock !== false) {
      field('width').value = String(stock.width);
      field('length').value = String(stock.height);
    }
    const c = guarded(() => checks(placed)) || NO_CHECKS;
    lastPaths = c.paths;
    guarded(() => drawPreview(placed, stock, c.pending ? NO_CHECKS.paths : c.paths));
    const util = shownUtil(placed, c);
    if (util.failed !== undefined) fault(util.failed);
    // A report the page has just written stays while the layout is the one it was written of.
    if (!(o.statusKept && o.statusKept())) {
      guarded(() => {
        panel.querySelector('[data-nest-status]').innerHTML = c.pending ? statusLine(placed, stock, c, util)
          : memo('status', () => statusLine(placed, stock, c, util));
      });
    }
    guarded(() => summary(placed, stock, util));
    guarded(programLabel);
    guarded(() => orderList(c));
    const onSheet = new Set(placed.map((p) => p.id));
    o.setShareLabel('共边贴紧（' + [...o.getPicked()].filter((id) => onSheet.has(id)).length + ' 件）');
    warmLater();
    return placed;
  }

  // The order of the layout as it is now: from its checks, or while they are
  // pending from its cutting paths made here (never the last revision's);
  // when those fail or give none, the layout's own order.
  function currentCutOrder() {
    const checked = memoView === layout.view() && memoStore.has('checks');
    const paths = checked ? memoStore.get('checks').paths : (layout.parts.length ? cutPaths(outputConfig()).paths : []);
    const known = firstIds(paths);
    return known.length ? known : layoutCutOrder(layout);
  }

  return Object.freeze({ render, prime, prepare, cutOrder: currentCutOrder });
}

export const OVNestingView = Object.freeze({ create });
