// Frame recorder for the rolled-view benchmarks, run inside the page (a plain
// script: the Chromium bench evaluates it, the shell bench puts it before its
// driver). recordFrames() starts recording; what it answers stops, after
// waitMs, and answers [interval, work, start] per frame: the interval between
// frame starts (it comes in 16.7 ms steps), the frame's own work, from its
// start to a message posted in it, which is taken after its rendering update,
// and its start on the page's clock (performance.now()). The first frame's
// interval runs from the start of recording, so it holds the act's own task
// when the act follows at once; its work is the act's first rendering update
// (in the shell 30-55 ms at a roll's click), which dropping the frame hid.
/* exported recordFrames */
function recordFrames() {
  const frames = [];
  let last = performance.now();
  let open = null;
  let on = true;
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    if (open) open.rec[1] = performance.now() - open.start;
    open = null;
  };
  const tick = (t) => {
    const rec = [t - last, 0, t];
    last = t;
    frames.push(rec);
    open = { rec, start: t };
    channel.port2.postMessage(0);
    if (on) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  return (waitMs) => new Promise((resolve) => setTimeout(() => {
    on = false;
    channel.port1.close();
    resolve(frames);
  }, waitMs));
}
