// The page's entry (main.js) draws the views; the modules below it ask for a
// drawing or a view through here.
// `ready` answers once the engine is there and the first view may be drawn.
const RENDER = { draw() {}, redraw() {}, go() {}, goBack() {}, ready: () => false };

export function installRenderLoop(loop) {
  Object.assign(RENDER, loop);
}

export function draw() { RENDER.draw(); }
export function redraw() { RENDER.redraw(); }
export function go(view, k) { RENDER.go(view, k); }
export function goBack() { RENDER.goBack(); }
export function pageReady() { return RENDER.ready(); }
