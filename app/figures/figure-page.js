// The component page's live figures: binding taps and drag rotation after
// each render, the roll between flat and formed, and the fullscreen viewer.
// Page-level functions over `S`, like the rest of the page.
import { HOTS, calcOutput, engineRequest, figureOf, renderFigure } from '../calculator/main-component.js';
import { $, S, U, elClamp, redraw, save } from '../calculator/main-state.js';
import { OVFigureInteraction } from './figure-interaction.js';
import { OVFigureViewer } from './figure-viewer.js';

export const ROLL_MS = 240;
// A newer roll takes over from one still running.
export let ROLL_RUN = 0;

export const FIG_IX = OVFigureInteraction.create({ hots: HOTS, unit: () => U() });
export const FIG_ROT = Object.freeze({
  get: () => S.rot,
  set: (yaw, el) => { S.rot = { yaw, el }; },
});
export const FIG_VIEWER = OVFigureViewer.create({
  interaction: FIG_IX,
  host: () => globalThis.OVApp || null,
  rot: FIG_ROT,
  clampEl: elClamp,
  save: () => save(),
});

// Drag rotation and the viewer keep drawing the values they were opened
// with, whatever is typed meanwhile.
export function frozenRequest(k) {
  return JSON.parse(JSON.stringify(engineRequest(k)));
}

export function bindFig() {
  if (S.view !== 'calc') return;
  const k = S.cur;
  const box = $('#figbox');
  if ((S.tau[k] || 0) > 0.5) {
    if (box && !calcOutput(k, true).err) {
      const request = frozenRequest(k);
      const render = () => {
        try {
          box.innerHTML = figureOf(request, 'fig', 1);
        } catch (e) { /* the last turned drawing stays */ }
      };
      FIG_IX.attachRotate(box, render, FIG_ROT, elClamp, () => save());
    }
  } else if (box) {
    FIG_IX.attachTap(box, $('#popslot'));
  }
  const box2 = $('#figbox2');
  if (box2) FIG_IX.attachTap(box2, $('#popslot2'));
}

export function rollLabels(target) {
  const formed = target > 0.5;
  const name = $('#pfig .figname');
  if (name) name.textContent = formed ? '立体样' : '展开图';
  const roll = $('#roll');
  if (!roll) return;
  roll.classList.toggle('on', formed);
  roll.setAttribute('aria-label', formed ? '摊平' : '卷成立体');
  const lbl = roll.querySelector('.rolllbl');
  if (lbl) lbl.textContent = formed ? '摊平' : '立体';
}

export function prefersReducedMotion() {
  return !!(window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches);
}

export function rollEase(u) {
  return u < 0.5 ? 4 * u * u * u : 1 - Math.pow(2 - 2 * u, 3) / 2;
}

export function animate(k, target) {
  if (!$('#figbox') || calcOutput(k, true).err) return;
  const start = S.tau[k] || 0;
  const t0 = performance.now();
  if (prefersReducedMotion()) {
    S.tau[k] = target;
    redraw();
    return;
  }
  rollLabels(target);
  const run = ++ROLL_RUN;
  const step = (now) => {
    if (run !== ROLL_RUN) return;
    const box = S.view === 'calc' && S.cur === k ? $('#figbox') : null;
    if (!box) {
      S.tau[k] = target;
      return;
    }
    const u = Math.min(1, Math.max(0, now - t0) / ROLL_MS);
    S.tau[k] = start + (target - start) * rollEase(u);
    try {
      box.innerHTML = renderFigure(k, 'fig', S.tau[k]);
    } catch (e) {
      S.tau[k] = target;
      redraw();
      return;
    }
    if (u < 1) {
      requestAnimationFrame(step);
      return;
    }
    S.tau[k] = target;
    redraw();
  };
  requestAnimationFrame(step);
}

export function zoom(sheet) {
  if (!sheet || $('.zoom')) return;
  const k = S.cur;
  const out = calcOutput(k, true);
  if (out.err) return;
  const which = sheet.getAttribute('data-which') === '2' ? 'fig2' : 'fig';
  if (!out[which]) return;
  const formed = which === 'fig' && !!out.solid && (S.tau[k] || 0) > 0.5;
  const request = frozenRequest(k);
  const tau = formed ? 1 : 0;
  const draw = () => figureOf(request, which, tau);
  let first;
  try {
    first = draw();
  } catch (e) {
    return;
  }
  FIG_VIEWER.open({ name: which === 'fig2' ? out.fig2Name : out.figName, formed, draw, first });
}
