// Shows a component page one step at a time: the input steps, then delivery.
// Works on the rendered markup only; the step index and validation belong to
// the caller.

function directSections(parent) {
  return parent ? Array.from(parent.children).filter((el) => el.classList.contains('sect')) : [];
}

function create(options) {
  const o = options || {};
  const doc = o.document || globalThis.document;
  const esc = o.escape || ((s) => String(s));
  const $ = (sel) => doc.querySelector(sel);

  function stages() {
    const list = Array.from(doc.querySelectorAll('#pin [data-input-batch]')).map((el) => ({
      name: el.getAttribute('data-input-title') || '', kind: 'input', el,
    }));
    const out = directSections($('#pout')).find((el) => el.querySelector('.acts-main'));
    if (out) list.push({ name: '核对并交付', kind: 'export', el: out });
    return list;
  }

  function foldFigures(pfig) {
    if (!pfig || pfig.querySelector('#flow-fig-more')) return;
    const sects = directSections(pfig);
    if (sects.length < 2) return;
    const more = doc.createElement('details');
    more.id = 'flow-fig-more';
    more.innerHTML = '<summary>查看其他图纸</summary>';
    for (const s of sects.slice(1)) more.appendChild(s);
    more.addEventListener('toggle', () => pfig.classList.toggle('flow-more-open', more.open));
    pfig.appendChild(more);
  }

  function foldResults(pout) {
    if (!pout || pout.querySelector('#flow-results')) return;
    const block = doc.createElement('details');
    block.id = 'flow-results';
    block.innerHTML = '<summary>完整尺寸、料单与数据</summary>';
    for (const s of directSections(pout)) if (!s.querySelector('.acts-main')) block.appendChild(s);
    pout.insertBefore(block, pout.firstChild);
  }

  function writeHead(list, step) {
    const head = $('#flow-head');
    if (!head) return;
    const pct = ((step + 1) / list.length * 100).toFixed(1);
    const html = '<b>' + esc(list[step].name) + '</b><span>步骤 ' + (step + 1) + ' / ' + list.length + ' · '
      + esc(o.componentName ? o.componentName() : '') + '</span>'
      + '<span class="flow-progress" aria-hidden="true"><i></i></span>';
    // The bar's width lives in its style object, so compare the markup we wrote.
    if (head.__flowHead === html && head.querySelector('.flow-progress i')) return;
    head.innerHTML = html;
    head.__flowHead = html;
    head.querySelector('.flow-progress i').style.width = pct + '%';
  }

  function apply() {
    const list = stages();
    if (!list.length) return;
    const step = Math.max(0, Math.min(list.length - 1, Number(o.getStep()) || 0));
    o.setStep(step);
    const cur = list[step];
    const lastInput = list.reduce((n, s, i) => (s.kind === 'input' ? i : n), -1);
    const main = $('main');
    if (main) main.setAttribute('data-flow-kind', cur.kind);

    const pin = $('#pin');
    const pfig = $('#pfig');
    const pout = $('#pout');
    foldFigures(pfig);
    foldResults(pout);

    if (pin) {
      pin.hidden = cur.kind !== 'input';
      for (const sect of directSections(pin)) {
        if (sect.hasAttribute('data-input-batch')) sect.hidden = sect !== cur.el;
        else sect.hidden = step !== 0;
      }
      const meta = pin.querySelector('.project-meta');
      if (meta) meta.hidden = step !== lastInput;
    }
    if (pfig) {
      pfig.hidden = false;
      const more = pfig.querySelector('#flow-fig-more');
      if (more) more.hidden = step !== lastInput;
      const first = directSections(pfig)[0];
      if (first) first.hidden = false;
    }
    // The sticky figure sits below the title bar, the page fills the rest.
    if (main) main.style.setProperty('--flow-bar-height', ((doc.querySelector('.bar') || {}).offsetHeight || 0) + 'px');
    if (pout) {
      pout.hidden = cur.kind !== 'export';
      const res = pout.querySelector('#flow-results');
      if (res) {
        res.hidden = cur.kind !== 'export';
        if (cur.kind === 'export') res.open = true;
      }
      for (const sect of directSections(pout)) sect.hidden = sect !== cur.el;
    }
    writeHead(list, step);

    const back = $('[data-flow="back"]');
    const next = $('[data-flow="next"]');
    if (back) back.hidden = step === 0;
    if (next) {
      next.hidden = step === list.length - 1;
      if (!next.hidden) next.textContent = '下一步：' + list[step + 1].name;
    }
  }

  function move(delta) {
    const list = stages();
    if (!list.length) return;
    const step = Math.max(0, Math.min(list.length - 1, Number(o.getStep()) || 0));
    const target = list[step + delta];
    if (delta > 0 && list[step].kind === 'input' && target && target.kind !== 'input') {
      const err = o.validate ? o.validate() : null;
      if (err) {
        if (o.showError) o.showError(err);
        return;
      }
    }
    o.setStep(Math.max(0, Math.min(list.length - 1, step + delta)));
    apply();
    const win = doc.defaultView;
    if (win && win.scrollTo) win.scrollTo(0, 0);
    const main = $('main');
    if (main) main.scrollTop = 0;
  }

  // A section opened near the step bar is brought out from under it (the
  // page's scroll padding keeps the bar's height clear).
  function bringOpenedIntoView(e) {
    const el = e.target;
    if (!el || el.tagName !== 'DETAILS' || !el.open || !el.closest('#pin, #pout')) return;
    if (typeof el.scrollIntoView === 'function') el.scrollIntoView({ block: 'nearest' });
  }
  // toggle does not bubble: it is caught on its way down.
  if (doc && typeof doc.addEventListener === 'function') doc.addEventListener('toggle', bringOpenedIntoView, true);

  return Object.freeze({ stages, apply, move });
}

export const OVComponentFlowView = Object.freeze({ create });
