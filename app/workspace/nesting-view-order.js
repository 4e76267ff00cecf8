// The cut-order list: a row a cut path with its part, kind and length, and
// up/down buttons on each part's first path; rows made and parsed ahead a
// few hundred a task, written only when they differ from what is shown.
import { firstIds } from './nesting-view-checks.js';
import { pacedSteps } from './nesting-view-loading.js';
import { memo } from './nesting-view-state.js';

const fixed = (v, d) => Number(v).toFixed(d);
// Rows made or parsed ahead: this many a first task, then as many as the
// last one's pace fits in ROWS_TASK_MS.
const FIRST_ROWS_PER_TASK = 200;
const ROWS_TASK_MS = 8;

// The cut-order rows' texts, made in order: moreRows(count) makes up to
// `count` more and answers how many are left; rows holds those made.
export function orderRowMaker(paths, lengths, escape) {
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

// o: {panel, escape, moveCutOrder(id, 'up' | 'down')}.
export function createCutOrder(state, o) {
  const { panel, escape } = o;

  // While checks are pending the list keeps the last paths: their rows are
  // not made again.
  function orderRows(paths, lengths) {
    const made = state.madeOrder;
    if (!made || made.paths !== paths || made.lengths !== lengths) {
      const { rows, moreRows } = orderRowMaker(paths, lengths, escape);
      moreRows(Infinity);
      state.madeOrder = { paths, lengths, rows, markup: rows.join('') };
    }
    return state.madeOrder.markup;
  }

  // The rows' texts of checks c, a few hundred a step.
  function* orderRowSteps(c) {
    const made = state.madeOrder;
    if (made && made.paths === c.paths && made.lengths === c.lengths) return;
    const { rows, moreRows } = orderRowMaker(c.paths, c.lengths, escape);
    yield* pacedSteps(moreRows, FIRST_ROWS_PER_TASK, ROWS_TASK_MS);
    state.madeOrder = { paths: c.paths, lengths: c.lengths, rows, markup: rows.join('') };
  }

  // Rows parsed ahead a few at a task: {markup, texts, rows, parsed}, `rows`
  // a fragment of the first `parsed` texts, taken once whole.
  function writeOrderRows(c) {
    const markup = memo(state, 'order', () => orderRows(c.paths, c.lengths));
    const made = state.madeOrder;
    const texts = made && made.markup === markup ? made.rows : [markup];
    state.parsedOrder = { markup, texts, rows: panel.ownerDocument.createDocumentFragment(), parsed: 0 };
  }

  // Parses up to `count` more cut-order rows; answers how many are left.
  function parseOrderRows(count) {
    const p = state.parsedOrder;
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

  function* parseOrderSteps() {
    yield* pacedSteps(parseOrderRows, FIRST_ROWS_PER_TASK, ROWS_TASK_MS);
  }

  function installMoves(list) {
    if (state.orderInstalled) return;
    state.orderInstalled = true;
    list.addEventListener('click', (ev) => {
      const b = ev.target.closest && ev.target.closest('[data-order-move]');
      if (!b || b.disabled) return;
      const id = firstIds(state.lastPaths)[Number(b.getAttribute('data-order-index'))];
      if (id !== undefined) o.moveCutOrder(id, b.getAttribute('data-order-move'));
    });
  }

  // Markup is written only when it differs from what the element shows.
  function orderList(c) {
    const list = panel.querySelector('[data-cut-order]');
    const markup = c.pending ? orderRows(c.paths, c.lengths) : memo(state, 'order', () => orderRows(c.paths, c.lengths));
    const shown = state.shownOrder;
    if (shown === null || shown.list !== list || shown.markup !== markup) {
      const p = state.parsedOrder;
      if (p && p.markup === markup && p.parsed === p.texts.length) list.replaceChildren(p.rows);
      else list.innerHTML = markup;
      state.shownOrder = { list, markup };
    }
    state.parsedOrder = null;
    installMoves(list);
  }

  return { orderRows, orderRowSteps, writeOrderRows, parseOrderSteps, orderList };
}
