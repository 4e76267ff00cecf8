'use strict';
// The trial run's clock alone, on a fake run and fake animation frames:
// frames add capped machine time, cut lines turn cut once their leg ends,
// the run stops at its end and a pause leaves no frame pending.
const test = require('node:test');
const assert = require('node:assert/strict');
const { JSDOM } = require('jsdom');

const load = () => import('../workspace/nesting-trial-playback.js');

function fixture() {
  const dom = new JSDOM('<!doctype html><body><div id="p"><i data-trial-bar></i><div role="progressbar"></div>'
    + '<p data-trial-phase></p><p data-trial-clock></p><button data-trial="play"></button></div></body>');
  const panel = dom.window.document.getElementById('p');
  const path = dom.window.document.createElementNS('http://www.w3.org/2000/svg', 'path');
  const legs = [
    { kind: 'cut', pathIndex: 0, partId: 'A', startTime: 0, endTime: 4, pierce: 0, length: 7 },
    { kind: 'cut', pathIndex: 1, partId: 'B', startTime: 4, endTime: 10, pierce: 0, length: 9 },
  ];
  const run = { total: 10, count: 2, legs };
  const drawn = [];
  const queue = new Map();
  let nextFrame = 1;
  let now = 0;
  const frames = {
    request: (fn) => { queue.set(nextFrame, fn); return nextFrame++; }, cancel: (id) => queue.delete(id), now: () => now,
  };
  const s = {
    t: {
      run, time: 0, factor: 10, playing: false, frame: 0, last: 0, offsets: [], shown: {},
      cuts: [{ el: path, i: 0, leg: legs[0] }], live: { draw: (leg, progress) => drawn.push([leg && leg.partId, progress]) },
    },
    o: {
      host: { panel: () => panel, toViewGroup: (q) => q },
      simulate: {
        legAt: (r, time) => {
          const leg = legs.find((l) => time < l.endTime) || legs[1];
          return { leg, at: { x: time, y: 0 }, cutProgress: Math.min(1, (time - leg.startTime) / (leg.endTime - leg.startTime)) };
        },
      },
    },
    frames, clockSeconds: (x) => Math.round(x) + ' 秒',
  };
  // Runs the pending frame `ms` after the last one.
  const step = (ms) => {
    now += ms;
    const [[id, fn]] = [...queue];
    queue.delete(id);
    fn(now);
  };
  const wait = (ms) => { now += ms; };
  return { s, panel, path, queue, step, wait, drawn };
}

test('frames add the real time capped, cut lines turn cut as their leg ends, and the run stops at its end', async () => {
  const { play } = await load();
  const { s, panel, path, queue, step } = fixture();
  play(s);
  assert.equal(panel.querySelector('[data-trial="play"]').textContent, '暂停');
  step(100);
  assert.equal(s.t.time, 1);
  assert.equal(path.getAttribute('stroke-dashoffset'), '7', 'the first path is not cut yet');
  step(5000);
  assert.equal(s.t.time, 3.5, 'a late frame adds at most a quarter second, times the factor');
  step(100);
  assert.equal(path.getAttribute('stroke-dashoffset'), '0');
  assert.match(panel.querySelector('[data-trial-phase]').textContent, /^正在切割 PATH 2 \/ 2 · B · \d+%$/);
  for (let i = 0; i < 20 && queue.size; i++) step(250);
  assert.equal(s.t.time, 10);
  assert.equal(s.t.playing, false);
  assert.equal(queue.size, 0, 'no frame is asked for after the end');
  assert.equal(panel.querySelector('[data-trial-phase]').textContent, '模拟完成：2 刀全部走完。');
  assert.equal(panel.querySelector('[data-trial="play"]').textContent, '重新模拟');
  assert.equal(panel.querySelector('[data-trial-bar]').style.width, '100%');
  assert.equal(panel.querySelector('[role="progressbar"]').getAttribute('aria-valuenow'), '100');
  assert.doesNotMatch(panel.textContent, /undefined|NaN/);
});

test('a pause cancels the pending frame and keeps the time', async () => {
  const { play } = await load();
  const { s, panel, queue, step, wait } = fixture();
  play(s);
  step(100);
  play(s);
  wait(3000);
  assert.equal(queue.size, 0);
  assert.equal(s.t.playing, false);
  assert.equal(s.t.time, 1);
  assert.equal(panel.querySelector('[data-trial="play"]').textContent, '开始模拟');
  play(s);
  step(100);
  assert.equal(s.t.time, 2, 'playing on counts from the pause, not from the time paused');
});
