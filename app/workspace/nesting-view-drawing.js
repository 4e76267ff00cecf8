// The preview's drawing: the sheet, the parts, kerf paths, split line and cut
// numbers; written whole, patched in place where parts moved, or parsed
// ahead off the page a few part groups a task.
import { layoutBounds } from './nesting-drawing.js';
import { sameExtent } from './nesting-view-numbers.js';

const PAD = 0.025;
const PREVIEW_HINT = '<span class="nest-hint">双击全屏</span>';

function previewExtent(placed, stock) {
  const b = layoutBounds(placed, stock);
  return Object.assign(b, { pad: PAD * Math.max(b.width, b.height, 1) });
}

function markSelection(root, placed, selected, picked) {
  for (const g of root.querySelectorAll('[data-part-index]')) {
    const p = placed[Number(g.getAttribute('data-part-index'))];
    g.classList.toggle('nest-sel', !!p && p.id === selected);
    g.classList.toggle('nest-pick', !!p && p.id !== selected && picked.has(p.id));
  }
}

// One path element a part (each entity a subpath): a sheet of parts with
// hundreds of entities each stays a few hundred elements to parse and style.
// A huge part is drawn from its thinned path data (the preview is small).
// Its full path data are then not read at all.
const drawnData = (p) => p.previewData || p.pathData;
// The part drawn where it stands; the outer group is left to the drag.
const placement = (p) => 'matrix(' + p.matrix.join(' ') + ')';
const partClass = (p, selected, picked) => (p.id === selected ? 'nest-sel' : (picked.has(p.id) ? 'nest-pick' : ''));

// o: {layout, panel, field, escape, getSelected, getPicked}; numbers: createNumbers(...).
export function createPreviewDrawing(state, o, numbers) {
  const { layout, panel, field, escape } = o;

  // A part's path markup in its own coordinates, kept with its path data: a
  // moved or turned part keeps them and changes only its placement matrix.
  function partMarkup(p) {
    let markup = state.partsMarkup.get(drawnData(p));
    if (markup === undefined) {
      markup = '<path d="' + escape(drawnData(p).join(' ')) + '"/>';
      state.partsMarkup.set(drawnData(p), markup);
    }
    return markup;
  }
  const placedMarkup = (p) => '<g transform="' + placement(p) + '">' + partMarkup(p) + '</g>';

  function kerfMarkup(paths) {
    if (!(layout.machine && layout.machine.kerf > 0) || !paths.length) return '';
    return '<g class="nest-kerf">' + paths.map((c) => '<path d="' + escape(c.d) + '"/>').join('') + '</g>';
  }

  function splitLine(ext) {
    const block = panel.querySelector('[data-split-block]');
    if (!block || !block.open) return '';
    const keys = ['splitX', 'splitY', 'splitAngle'];
    const [x, y, a] = keys.map((k) => Number(field(k).value));
    if (![x, y, a].every(Number.isFinite) || keys.some((k) => field(k).value.trim() === '')) return '';
    const reach = Math.hypot(ext.width, ext.height) + Math.hypot(x - ext.minX, y - ext.minY);
    const dx = Math.cos(a * Math.PI / 180) * reach;
    const dy = Math.sin(a * Math.PI / 180) * reach;
    return '<line class="nest-split" x1="' + (x - dx) + '" y1="' + (y - dy) + '" x2="' + (x + dx) + '" y2="' + (y + dy) + '"/>';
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
      after: kerfMarkup(paths) + splitLine(ext) + '</g><g class="nest-order">' + numbers.firstNumbers(paths, ext) + '</g></svg>',
    };
  }

  // The drawn preview brought to this revision in place: the parts whose
  // placed form changed, then kerf and numbers when the paths did. False
  // when the sheet, the frame, the split line or the part list differ.
  function patchPreview(placed, stock, paths, ext, split) {
    const drawn = state.drawn;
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
      numbers.writeNumbers(drawn.svg, paths, ext);
    }
    return true;
  }

  // A drawing written and then parsed ahead, off the page, for one revision,
  // its paths and split line: {revision, paths, split, ext, markup (see
  // previewPieces), groups, parsed, nodes}, nodes null until parsed. Writing
  // the drawing of hundreds of parts is a task's work, and so is parsing it:
  // its part groups are parsed a few at a time (into `groups`, `parsed` of
  // them so far), then the drawing round them.
  function writePreview(placed, stock, paths) {
    const ext = previewExtent(placed, stock);
    const markup = previewPieces(placed, stock, paths, o.getSelected(), o.getPicked(), ext);
    const groups = panel.ownerDocument.createDocumentFragment();
    state.parsedPreview = { revision: layout.view(), paths, split: splitLine(ext), ext, markup, groups, parsed: 0, nodes: null };
  }

  const parsedChildren = (markup) => {
    const box = panel.ownerDocument.createElement('div');
    box.innerHTML = markup;
    return box;
  };

  // Parses up to `count` more part groups; answers how many are left.
  function parsePreviewGroups(count) {
    const p = state.parsedPreview;
    if (!p || p.nodes) return 0;
    const end = Math.min(p.markup.groups.length, p.parsed + count);
    if (end > p.parsed) {
      p.groups.append(...parsedChildren('<svg>' + p.markup.groups.slice(p.parsed, end).join('') + '</svg>').firstChild.childNodes);
      p.parsed = end;
    }
    return p.markup.groups.length - p.parsed;
  }

  function parsePreview() {
    const p = state.parsedPreview;
    if (!p || p.nodes || parsePreviewGroups(Infinity) > 0) return;
    const box = parsedChildren(p.markup.before + p.markup.after + PREVIEW_HINT);
    box.querySelector('[data-flip] > .nest-stock').after(p.groups);
    p.nodes = [...box.childNodes];
  }

  function takeParsedPreview(revision, paths, split, ext) {
    const p = state.parsedPreview;
    state.parsedPreview = null;
    const same = p && p.revision === revision && p.paths === paths && p.split === split && sameExtent(p.ext, ext);
    return same && p.nodes ? p.nodes : null;
  }

  // A select or pick changes classes only: the drawing of this layout
  // revision (its checks and split line) stays in place.
  function drawPreview(placed, stock, paths) {
    const preview = panel.querySelector('[data-nest-preview]');
    const [selected, picked] = [o.getSelected(), o.getPicked()];
    const ext = previewExtent(placed, stock);
    const split = splitLine(ext);
    const revision = layout.view();
    const drawn = state.drawn;
    if (drawn && preview.firstElementChild === drawn.svg
      && ((drawn.revision === revision && drawn.paths === paths && drawn.split === split)
        || patchPreview(placed, stock, paths, ext, split))) {
      markSelection(preview, placed, selected, picked);
      state.drawn = { revision, paths, split, ext, stock, placed, svg: drawn.svg };
      state.parsedPreview = null;
      return;
    }
    const parsed = takeParsedPreview(revision, paths, split, ext);
    if (parsed) {
      preview.replaceChildren(...parsed);
      markSelection(preview, placed, selected, picked);
    } else {
      const m = previewPieces(placed, stock, paths, selected, picked, ext);
      preview.innerHTML = m.before + m.groups.join('') + m.after + PREVIEW_HINT;
    }
    state.drawn = { revision, paths, split, ext, stock, placed, svg: preview.firstElementChild };
    numbers.writeNumbers(state.drawn.svg, paths, ext, true);
  }

  return { partMarkup, drawPreview, writePreview, parsePreviewGroups, parsePreview };
}
