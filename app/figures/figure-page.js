// The component page's live figures: binding taps and drag rotation after
// each render, the roll between flat and formed, and the fullscreen viewer.
// Page-level functions over `S`, like the rest of the page.
import {
  HOTS, RESET_VIEW_HTML, calcOutput, engineRequest, figLegendHTML, figureOf, renderFigure, stretchNoteHTML,
} from '../calculator/main-component.js';
import { $, S, U, elClamp, redraw, save, saveSoon, setRoll, setViewAngles } from '../calculator/main-state.js';
import { Engine } from '../platform/engine-client.js';
import { isDesktopShell } from '../platform/host.js';
import { OVFigureInteraction } from './figure-interaction.js';
import { OVFigureViewer } from './figure-viewer.js';
import { createRolledCanvas, drawingHidden, hideDrawing, hideRolledCanvas } from './rolled-canvas.js';
import { createOffscreenRolledCanvas, startRolledPainter } from './rolled-offscreen.js';

// Above this roll fraction the figure shows its rolled view.
const FLAT_TAU = 0.001;
// What a roll from flat paints ahead, off the page (frames paint above FLAT_TAU).
const WARM_TAU = 2 * FLAT_TAU;

export const ROLL_MS = 240;
// A newer roll takes over from one still running.
export let ROLL_RUN = 0;

export const FIG_IX = OVFigureInteraction.create({ hots: HOTS, unit: () => U() });
export const FIG_ROT = Object.freeze({
  get: () => S.rot,
  set: (yaw, el) => setViewAngles(yaw, el),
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

// The run as the page's figure shows it, kept for the values it was asked
// with: a roll's click asks again for the values the figure was bound with,
// and the engine's run and its answer read again took 1-2 ms of the click
// for h1.
let viewed = { key: null, out: null };
function viewOutput(k) {
  const key = JSON.stringify(engineRequest(k));
  if (viewed.key !== key) viewed = { key, out: calcOutput(k, true) };
  return viewed.out;
}

export function bindFig() {
  if (S.view !== 'calc') return;
  const k = S.cur;
  const box = $('#figbox');
  if ((S.tau[k] || 0) > 0.5) {
    if (box && !viewOutput(k).err) {
      // Turning paints the canvas; a failed paint leaves the last view up.
      const request = frozenRequest(k);
      const view = rolledCanvas(box, request, () => 1);
      FIG_IX.attachRotate(box, () => view.paint(), FIG_ROT, elClamp, () => save());
      if ($('#roll') && isDesktopShell()) formedOnCanvas(k, box, request, view);
    }
  } else if (box) {
    // The drawing a roll from here hides, and its unroll shows again.
    box.dataset.drawn = 'flat';
    FIG_IX.attachTap(box, $('#popslot'));
    if ($('#roll')) warmRollSoon(k);
  }
  const box2 = $('#figbox2');
  if (box2) FIG_IX.attachTap(box2, $('#popslot2'));
}

// The shell's WebKit has no idle callback: there it runs once the page's
// next frame is shown (a fixed 200 ms left the worker starting just as a
// quick first click came).
function whenIdle(f) {
  if (window.requestIdleCallback) window.requestIdleCallback(f);
  else requestAnimationFrame(() => setTimeout(f, 0));
}

// The flat drawings laid ahead under pages drawn formed, by box.
const flatAhead = new WeakMap();

// In the desktop shell a page drawn formed lays its flat drawing in the box,
// hidden, first and out of the flow, so that its unroll ends by showing it,
// as a page drawn flat does. Putting a drawing in the figure's flow, or
// taking one out, made the shell's WebKit repaint the whole page (40-60 ms
// in the frame after the unroll's last pose); hiding and showing repaints
// the box. A browser draws a fresh box at the end of the unroll instead:
// there the formed drawing kept hidden in the box was styled again whenever
// the box's own style changed (15-25 ms for h1's), more than a fresh box
// costs it.
// The formed view goes on a canvas as a roll leaves it, and the formed
// drawing is hidden in the task that draws the page, before anything styles
// it: hidden later, each of its paths was styled again (in the shell's
// WebKit 20-45 ms for h1's), in idle time, where a drag or unroll soon
// after the page opened met it (frames of 34-65 ms). The page paints that
// canvas at once; the worker's canvas that turns the view goes over it
// while idle.
function formedOnCanvas(k, box, request, view) {
  if (flatAhead.has(box) || box.dataset.drawn === 'flat') return;
  const formed = box.querySelector(':scope > svg.dwg');
  if (!formed) return;
  hideDrawing(box, true);
  layFlatAhead(k, box);
  const still = createRolledCanvas(box, poseOf(request, () => 1));
  if (!still.prepare()) {
    // The formed drawing shows again, and the unroll draws a fresh box.
    const ahead = flatAhead.get(box);
    if (ahead) ahead.flat.remove();
    flatAhead.set(box, null);
    hideDrawing(box, false);
    return;
  }
  still.show();
  whenIdle(() => {
    // Not in the middle of a roll, where it would take a frame's time.
    if (box.isConnected && S.view === 'calc' && S.cur === k && S.tau[k] === 1) view.paint();
  });
}

function layFlatAhead(k, box) {
  const holder = document.createElement('div');
  try {
    holder.innerHTML = renderFigure(k, 'fig', 0);
  } catch (e) {
    return; // the unroll draws the page again and says what is wrong
  }
  const flat = holder.querySelector(':scope > svg.dwg');
  if (!flat) return;
  flat.style.position = 'absolute';
  flat.style.left = '0';
  flat.style.top = '0';
  flat.style.visibility = 'hidden';
  flat.setAttribute('aria-hidden', 'true');
  box.prepend(flat);
  // Where a drawing's height follows its shape, the flat one would not
  // fill the formed one's place, and the canvas takes the first drawing's.
  if (!sameHeight(flat, box)) {
    flat.remove();
    flatAhead.set(box, null);
    return;
  }
  flatAhead.set(box, { flat, note: stretchNoteHTML(holder.innerHTML) });
}

// A component's first roll finds the engine's rolled view and the paint
// ready: the painting worker starts as soon as a page with a roll shows (it
// loads on its own thread; a click soon after the page showed found it
// starting), and once the page is idle the first pose is painted off the
// page, where nothing shows it, and the view is asked for at a few more roll
// fractions. The script engine compiles the engine's hot code again,
// optimised, on several threads once it has run a while: left to the first
// roll, that compiling took the cores from the page thread there (the
// shell's first roll of h1 had frames of 25-45 ms; warmed, 7-16 ms).
const WARM_VIEWS = 8;
const WARM_TASK_MS = 8;
const warmedComponents = new Set();
function warmRollSoon(k) {
  if (warmedComponents.has(k)) return;
  warmedComponents.add(k);
  startRolledPainter(document);
  const flatBox = () => {
    const box = $('#figbox');
    return box && S.view === 'calc' && S.cur === k && (S.tau[k] || 0) <= FLAT_TAU ? box : null;
  };
  whenIdle(() => {
    const box = flatBox();
    if (!box || viewOutput(k).err) return;
    // Values typed draw the figure again: its drawing is then another. Asking
    // the engine whether the values still draw, a run a view, made more
    // garbage than the views.
    const drawing = box.querySelector(':scope > svg.dwg');
    const stillFlat = () => flatBox() === box && box.querySelector(':scope > svg.dwg') === drawing;
    const request = frozenRequest(k);
    rolledCanvas(box, request, () => WARM_TAU).prepare();
    const run = ROLL_RUN;
    let views = 1;
    // As many views as fit in a few ms a task: the sooner they run, the
    // sooner the compiling they start is done. A roll, another page or the
    // page drawn again (values typed) ends them.
    const more = () => {
      const until = performance.now() + WARM_TASK_MS;
      while (views < WARM_VIEWS && run === ROLL_RUN && stillFlat()) {
        views++;
        try {
          Engine.useNumbers('rolledView', { request, tau: views / WARM_VIEWS, view: { yaw: S.rot.yaw, el: S.rot.el } }, () => 0);
        } catch (e) {
          return; // the roll says what is wrong
        }
        if (performance.now() >= until) {
          setTimeout(more, 0);
          return;
        }
      }
    };
    setTimeout(more, 0);
  });
}

// The rolled view of `request` painted in `box` at the roll fraction tauOf().
// A worker paints it, off the page thread, where the browser allows.
function rolledCanvas(box, request, tauOf) {
  return createOffscreenRolledCanvas(box, poseOf(request, tauOf));
}

// The engine call for the pose of the moment, handing its answer to paintWith.
// One question a view, brought up to date each frame, rather than new
// objects a frame for the script engine to collect.
function poseOf(request, tauOf) {
  const view = { yaw: 0, el: 0 };
  const args = { request, tau: 0, view };
  const asked = JSON.stringify(request);
  const draw = (paintWith) => {
    args.tau = tauOf();
    view.yaw = S.rot.yaw;
    view.el = S.rot.el;
    return Engine.useNumbers('rolledView', args, paintWith);
  };
  // Names the pose of the moment: a canvas that holds it already need not
  // ask the engine again (a roll's click finds the pose painted ahead, an
  // unroll's the last pose of the turn).
  draw.key = () => `${asked}\u0000${tauOf()}\u0000${S.rot.yaw}\u0000${S.rot.el}`;
  return draw;
}

// The end of a roll changes the figure section only: its legend and drawing
// (the canvas stays as the formed view; the flat drawing is put back).
// figName is the figure's name as the roll began: this task lands right
// after the roll's last frame, and asking the engine for a whole run here
// again took 1-3 ms, and at times 15-50 ms, in the shell.
function settleRoll(k, target, figName) {
  // Stored a little later in a task of its own: writing the stored state
  // takes several ms, which would land in the frame after the last pose.
  saveSoon();
  const formed = target > 0.5;
  const box = $('#figbox');
  const sect = box ? box.closest('.sect') : null;
  if (!sect) return;
  const key = sect.querySelector('.key');
  if (key) key.innerHTML = figLegendHTML(formed, figName || (formed ? '立体样' : '展开图'));
  for (const note of sect.querySelectorAll(':scope > .exnote')) note.remove();
  // A formed view stays on the canvas, the flat drawing hidden under it: the
  // shell's WebKit repaints the whole page when the figure's flow changes.
  if (!formed && !showFlat(k, box, key)) return;
  bindFig();
}

// The flat figure shown again at the end of an unroll; answers false when
// the page had to be drawn again instead. A stretch note is read from the
// drawing's text, not from the box's markup written out.
function showFlat(k, box, key) {
  if (box.dataset.drawn === 'flat' && drawingHidden(box)) {
    // The flat drawing hidden under the formed view is this page's own: shown
    // again where it is, the page's layout does not change.
    FIG_IX.detachRotate(box);
    hideRolledCanvas(box);
    if (key) key.insertAdjacentHTML('afterend', stretchNoteHTML(box.textContent));
    return true;
  }
  const ahead = flatAhead.get(box);
  if (ahead && ahead.flat.parentNode === box && sameHeight(ahead.flat, box)) {
    // The flat drawing laid ahead shows where it lies, over the formed one,
    // which stays hidden in the flow: the page's layout does not change.
    FIG_IX.detachRotate(box);
    hideRolledCanvas(box);
    if (key) key.insertAdjacentHTML('afterend', ahead.note);
    return true;
  }
  // A fresh box: the turning handlers of the formed view go with the old one.
  const fresh = document.createElement('div');
  fresh.id = 'figbox';
  let markup;
  try {
    markup = renderFigure(k, 'fig', 0);
  } catch (e) {
    redraw();
    return false;
  }
  fresh.innerHTML = markup;
  box.replaceWith(fresh);
  if (key) key.insertAdjacentHTML('afterend', stretchNoteHTML(markup));
  return true;
}

// Whether a drawing laid out of the flow fills the box's height as it would
// in the flow (where a drawing's height follows its shape, it may not).
function sameHeight(drawing, box) {
  return Math.abs(drawing.getBoundingClientRect().height - box.getBoundingClientRect().height) < 0.5;
}

// The figure's name and tools say where a roll goes from its click on. The
// view's reset comes and goes here too: put in or taken out at the end of a
// roll, the shell's WebKit repainted its whole page in that frame.
export function rollLabels(target) {
  const formed = target > 0.5;
  const name = $('#pfig .figname');
  if (name) name.textContent = formed ? '立体样' : '展开图';
  const roll = $('#roll');
  if (!roll) return;
  const reset = $('#resetv');
  if (formed && !reset) roll.insertAdjacentHTML('afterend', RESET_VIEW_HTML);
  if (!formed && reset) reset.remove();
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
  const out = $('#figbox') ? viewOutput(k) : null;
  if (!out || out.err) return;
  const start = S.tau[k] || 0;
  const t0 = performance.now();
  if (prefersReducedMotion()) {
    setRoll(k, target);
    redraw();
    return;
  }
  const run = ++ROLL_RUN;
  const request = frozenRequest(k);
  // Measured and painted once off the page while the page is still laid out,
  // then shown with the new labels and laid out here, in the click: the
  // frames of the roll then only paint.
  const tauOf = () => (S.tau[k] > FLAT_TAU ? S.tau[k] : WARM_TAU);
  let view = rolledCanvas($('#figbox'), request, tauOf);
  const ready = view.prepare();
  rollLabels(target);
  if (ready) view.show();
  const step = (now) => {
    if (run !== ROLL_RUN) return;
    const box = S.view === 'calc' && S.cur === k ? $('#figbox') : null;
    if (!box) {
      setRoll(k, target);
      return;
    }
    const u = Math.min(1, Math.max(0, now - t0) / ROLL_MS);
    setRoll(k, start + (target - start) * rollEase(u));
    // Nearly flat frames keep the drawing up; the rest paint the canvas.
    if (S.tau[k] > FLAT_TAU) {
      if (view.box !== box) view = rolledCanvas(box, request, tauOf);
      if (!view.paint()) {
        setRoll(k, target);
        redraw();
        return;
      }
    }
    if (u < 1) {
      requestAnimationFrame(step);
      return;
    }
    setRoll(k, target);
    // The tools and legend change after the last pose is shown, not in its
    // frame; a newer roll or another page takes over meanwhile.
    setTimeout(() => {
      if (run === ROLL_RUN && S.view === 'calc' && S.cur === k) settleRoll(k, target, out.figName);
    }, 0);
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
