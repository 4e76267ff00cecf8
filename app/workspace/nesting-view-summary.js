// The panel's texts of the layout: its status line, summary (utilization,
// parts off the sheet, complete sets, whole-set strips), source note and
// program label. Whole-set strips and the sheet-edge tests live here too.
import { memo, messageOf } from './nesting-view-state.js';

const OUTSIDE_TOLERANCE = 0.001;
const STRIP_TOLERANCE = 0.05;
const WHOLE_SET = /整套\s*[（(]?\s*第\s*(\d+)\s*边?页?\s*至\s*第\s*(\d+)\s*页/;

const fixed = (v, d) => Number(v).toFixed(d);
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

const whollyOutside = (b, stock) => b.minX >= stock.width || b.maxX <= 0 || b.minY >= stock.height || b.maxY <= 0;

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

// Sets of one kind give equal lines: each is said once, with how many.
function countedLines(lines) {
  const counts = new Map();
  for (const line of lines) counts.set(line, (counts.get(line) || 0) + 1);
  return [...counts].map(([line, n]) => (n > 1 ? line + '（同样 ' + n + ' 件）' : line));
}

export function sourceNote(session) {
  if (session.projectImported) {
    return '已打开排版工程：来源未知。' + (session.external ? '核对预览后再导出' : '核对预览后可按需加入当前完整构件')
      + '；若切割路径重叠会被拦截，不重叠的重复件仍需人工核对。';
  }
  return session.external
    ? '外文件转入的排版：可在此追加 DXF，或打开排版工程。只有 CUT 进切割路径，其余只作参考。重复件仍需人工核对。'
    : '已有排版会自动恢复；切换构件不会静默增加零件。可点“加入当前完整构件 1 套”，或从工作组选择。重复件仍需人工核对。';
}

// The status line: parts on and off the sheet, utilization, the checks' verdicts.
export function statusLine(layout, escape, placed, c, util) {
  const stock = layout.stock;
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
  if (layout.machine && layout.machine.kerf > 0 && c.paths.length) s += ' 彩色线为割缝补偿路径；板界状态按净轮廓统计，导出时另查补偿板界。';
  return s;
}

// o: {layout, session, api, model, panel, field, escape, getSelected}; guarded: see createFaults.
export function createSummary(state, o, guarded) {
  const { layout, panel, field, escape } = o;

  const placedNow = () => memo(state, 'placed', () => (layout.parts.length ? layout.outlines() : []));
  // A part whose outline the engine refuses (a contour crossing itself, a
  // sheet out of range) leaves the layout without a measure: {failed: why}.
  const utilNow = (placed) => memo(state, 'util', () => {
    if (!placed.length) return { area: 0, sheet: 0, ratio: 0, parts: 0, onSheet: 0 };
    try {
      return layout.utilization();
    } catch (e) {
      return { failed: messageOf(e), onSheet: placed.length };
    }
  });
  // While checks are pending, a utilization that would measure a huge part
  // again (a long task) is the one shown before: the checks bring the new one.
  function shownUtil(placed, c) {
    const costly = c.pending && state.lastUtil !== null && state.memoView === layout.view() && !state.memoStore.has('util')
      && typeof layout.utilizationCostly === 'function' && layout.utilizationCostly();
    if (!costly) state.lastUtil = utilNow(placed);
    return state.lastUtil;
  }

  // Parts' bounds in their own coordinates, kept with their entity lists: a
  // moved or turned part keeps that list, so a new layout asks for none. The
  // layout measures those it lacks by id: a whole-set strip's entities are
  // large, and sent to be measured they were most of the render after "auto".
  function ownBounds(parts) {
    const missing = parts.filter((part) => !state.boundsOf.has(part.entities));
    const measured = missing.length ? layout.ownBounds(missing.map((part) => part.id)) : [];
    missing.forEach((part, i) => state.boundsOf.set(part.entities, measured[i] || o.api.bounds(part.entities)));
    return parts.map((part) => state.boundsOf.get(part.entities));
  }

  function stripLines(placed, stock) {
    const parts = placed.map((p) => layout.part(p.id)).filter((part) => part && part.label && WHOLE_SET.test(part.label));
    const bounds = ownBounds(parts);
    return parts.map((part, i) => stripLine(part.label, bounds[i].maxY - bounds[i].minY, stock, escape)).filter((line) => line);
  }

  function summaryLines(placed, stock, util) {
    const lines = [];
    let head = '已排 <b>' + util.onSheet + '</b> 件 · 利用率 <b>' + (util.failed !== undefined ? '—' : fixed(util.ratio * 100, 1)) + '</b>%';
    if (stock.width > 0 && stock.height > 0 && util.failed === undefined) head += '（板内占料 ' + m2(util.area) + ' m² / 板材 ' + stock.width + '×' + stock.height + '）';
    lines.push(head);
    const outside = placed.filter((p) => outsideSheet(p.bounds, stock));
    if (outside.length && !outside.some((p) => whollyOutside(p.bounds, stock))) {
      lines.push('<span class="warn">有 ' + outside.length + ' 件超出板材边界，切割机切不到。请用「重新自动排版」调整，或修改板材规格。</span>');
    }
    if (layout.tray.length) lines.push('<span class="warn">待放组件 ' + layout.tray.length + ' 件：调整板材或板上位置后，在下方重新放入。</span>');
    const ps = layout.componentInstances.length ? memo(state, 'production', () => guarded(() => o.model.productionSummary(layout))) : null;
    if (ps) {
      lines.push('完整构件：可切 ' + ps.complete + ' 套 · 待放 ' + ps.waiting + ' 套'
        + (ps.incomplete ? ' · <span class="warn">缺片 ' + ps.incomplete + ' 套</span>' : ''));
    }
    const approx = o.session.approxIds ? o.session.approxIds.size : 0;
    if (approx) lines.push('<span class="warn">有 ' + approx + ' 件只有开切割线、没有闭合轮廓，自动排版时按包围盒占位估算——位置请再核对一遍</span>');
    const sel = layout.part(o.getSelected());
    if (sel && sel.label) lines.push('选中：' + escape(sel.label));
    lines.push(...memo(state, 'strips', () => countedLines(guarded(() => stripLines(placed, stock)) || [])));
    return lines;
  }

  function summary(placed, stock, util) {
    const el = panel.querySelector('[data-nest-summary]');
    const lines = placed.length ? summaryLines(placed, stock, util) : [];
    el.hidden = !placed.length;
    el.innerHTML = lines.join('<br>');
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

  const status = (placed, c, util) => statusLine(layout, escape, placed, c, util);

  return { placedNow, utilNow, shownUtil, status, summary, programLabel };
}
