// The rolled view's picture check, run in the page by the Chromium tests and
// the shell's drivers: how much of a shown picture differs from the pose the
// page is at, painted here on a plain canvas, and from that pose a little
// turned and tilted; and whether a worker paints the rolled canvas (a canvas
// handed to a worker has no context on the page). `picture` is anything the
// page can draw: a screenshot of the canvas, or the canvas itself where the
// browser reads it back. Uses the page's S, Engine and engineRequest.
'use strict';

async function rolledPictureShares(k, canvas, picture = canvas) {
  const { paintRolledView, inksOf } = await import(new URL('/figures/rolled-canvas.js', location.href).href);
  const box = canvas.parentElement;
  const { width, height } = canvas.getBoundingClientRect();
  const size = { width: Math.round(width), height: Math.round(height), scale: 1 };
  const inks = inksOf(box);
  const ground = getComputedStyle(box.closest('.sheet')).backgroundColor;
  const pixelsOf = (draw) => {
    const c = document.createElement('canvas');
    c.width = size.width;
    c.height = size.height;
    const ctx = c.getContext('2d');
    draw(ctx);
    ctx.globalCompositeOperation = 'destination-over';
    ctx.fillStyle = ground;
    ctx.fillRect(0, 0, size.width, size.height);
    return ctx.getImageData(0, 0, size.width, size.height).data;
  };
  const painted = (yaw, el) => pixelsOf((ctx) => __modules.Engine.useNumbers('rolledView',
    { request: __modules.engineRequest(k), tau: __modules.S.tau[k], view: { yaw, el } },
    (view, numbers) => paintRolledView(ctx, view, numbers, size, inks)));
  // A box at a fraction of a pixel gives a screenshot a row or column more.
  const shown = pixelsOf((ctx) => ctx.drawImage(picture, 0, 0));
  const differing = (a, b) => {
    let n = 0;
    for (let i = 0; i < a.length; i += 4) {
      if (Math.max(Math.abs(a[i] - b[i]), Math.abs(a[i + 1] - b[i + 1]), Math.abs(a[i + 2] - b[i + 2])) > 48) n++;
    }
    return n / (a.length / 4);
  };
  let worker = true;
  try {
    worker = !canvas.getContext('2d');
  } catch (e) {
    worker = true;
  }
  return {
    same: differing(shown, painted(__modules.S.rot.yaw, __modules.S.rot.el)),
    tilted: differing(shown, painted(__modules.S.rot.yaw + 0.1, __modules.S.rot.el > 0.3 ? __modules.S.rot.el - 0.12 : __modules.S.rot.el + 0.12)),
    worker,
  };
}

module.exports = { rolledPictureShares };
