'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { machinePage } = require('./helpers/machine-page.js');
const { RS274, rs274 } = require('./helpers/machine-rs274.js');

const P = (x, y) => ({ x, y });
const line = (a, b) => ({ start: a, end: b });
const arc = (a, b, c, clockwise) => ({ start: a, end: b, center: c, clockwise });
const cut = (segments, partId = null) => ({ partId, layer: 'CUT', segments, closed: true });
const square = (x, y, s, id) => cut([line(P(x, y), P(x + s, y)), line(P(x + s, y), P(x + s, y + s)),
  line(P(x + s, y + s), P(x, y + s)), line(P(x, y + s), P(x, y))], id);
const disc = (cx, cy, r) => cut([arc(P(cx - r, cy), P(cx + r, cy), P(cx, cy), false), arc(P(cx + r, cy), P(cx - r, cy), P(cx, cy), false)]);

const PATHS = [disc(150, 150, 30), square(20, 20, 100, 'A'), square(200, 40, 50, 'B')];
const BOX = { minX: 20, minY: 20, maxX: 250, maxY: 180 };

test('a run is frozen, played by handle, and its legs follow each other in time', async () => {
  const { OVNestingSimulate: sim } = await machinePage();
  const run = sim.buildRun({ paths: PATHS, stock: BOX, startCorner: 'top-left', pierceSeconds: 0.5, returnToOrigin: true });
  assert.ok(Object.isFrozen(run) && Object.isFrozen(run.legs[0]));
  assert.deepEqual(run.legs.map((l) => l.kind), ['rapid', 'cut', 'rapid', 'cut', 'rapid', 'cut', 'rapid']);
  assert.equal(run.legs[1].partId, '第 1 刀');
  assert.equal(run.legs[3].partId, 'A');
  assert.equal(run.legs[6].returning, true);
  for (let i = 1; i < run.legs.length; i++) assert.equal(run.legs[i].startTime, run.legs[i - 1].endTime);
  assert.equal(run.corner.label, '上左');
  assert.deepEqual(run.origin, P(20, 180));
  for (const l of run.longTravels) assert.ok(run.legs.includes(l));

  const pierce = sim.legAt(run, run.legs[1].startTime + 0.25);
  assert.equal(pierce.leg, run.legs[1]);
  assert.equal(pierce.cutProgress, 0);
  assert.deepEqual(pierce.at, P(120, 150));
  const end = sim.legAt(run, Infinity);
  assert.equal(end.leg, run.legs[6]);
  assert.deepEqual(end.at, P(20, 180));
  assert.equal(sim.legAt(run, NaN).leg, run.legs[0]);
  // A copy without a handle (a run kept elsewhere) still plays.
  const copy = JSON.parse(JSON.stringify(run));
  assert.deepEqual(sim.legAt(copy, 10).at, sim.legAt(run, 10).at);
  assert.throws(() => sim.legAt({ legs: [] }, 0), { message: '试运行没有可播放的路径' });
});

test('CORNERS agree with the device program: the run starts where the program\'s first rapid goes', async () => {
  const page = await machinePage();
  const sim = page.OVNestingSimulate;
  assert.deepEqual(Object.keys(sim.CORNERS), ['bottom-left', 'bottom-right', 'top-left', 'top-right']);
  assert.deepEqual({ ...sim.CORNERS['bottom-right'] }, { label: '下右', right: true, top: false });
  assert.ok(Object.isFrozen(sim.CORNERS) && Object.isFrozen(sim.CORNERS['top-left']));
  for (const corner of Object.keys(sim.CORNERS)) {
    const run = sim.buildRun({ paths: PATHS, stock: BOX, startCorner: corner });
    const text = page.SheetPostprocessors.program(PATHS, { startCorner: corner, stock: BOX });
    const [, x, y] = /G0 X(-?[\d.]+) Y(-?[\d.]+)/.exec(text);
    assert.ok(Math.abs(run.startMachine.x - Number(x)) < 1e-3 && Math.abs(run.startMachine.y - Number(y)) < 1e-3, corner);
  }
});

test('the cut length equals the feed length LinuxCNC reads from the program', { skip: !fs.existsSync(RS274) }, async () => {
  const page = await machinePage();
  const run = page.OVNestingSimulate.buildRun({ paths: PATHS, stock: BOX });
  const { status, out } = rs274(page.SheetPostprocessors.program(PATHS, { stock: BOX }));
  assert.equal(status, 0);
  let at = P(0, 0), feed = 0;
  for (const m of out.matchAll(/(STRAIGHT_TRAVERSE|STRAIGHT_FEED|ARC_FEED)\(([^)]*)\)/g)) {
    const n = m[2].split(',').map(Number);
    const to = P(n[0], n[1]);
    if (m[1] === 'STRAIGHT_FEED') feed += Math.hypot(to.x - at.x, to.y - at.y);
    if (m[1] === 'ARC_FEED') {
      const c = P(n[2], n[3]);
      const r = Math.hypot(at.x - c.x, at.y - c.y);
      let sweep = Math.atan2(to.y - c.y, to.x - c.x) - Math.atan2(at.y - c.y, at.x - c.x);
      if (n[4] > 0) { while (sweep <= 0) sweep += 2 * Math.PI; } else { while (sweep >= 0) sweep -= 2 * Math.PI; }
      feed += r * Math.abs(sweep);
    }
    at = to;
  }
  assert.ok(Math.abs(feed - run.cutLength) <= 1e-4 * run.cutLength, `${feed} vs ${run.cutLength}`);
});

test('pointOn, formatSeconds and the refusals', async () => {
  const { OVNestingSimulate: sim } = await machinePage();
  const p = sim.pointOn([arc(P(10, 0), P(-10, 0), P(0, 0), false)], 5 * Math.PI);
  assert.ok(Math.abs(p.x) < 1e-9 && Math.abs(p.y - 10) < 1e-9);
  assert.deepEqual(sim.pointOn([], 3), P(0, 0));
  for (const [s, text] of [[3725, '1 小时 2 分 5 秒'], [65, '1 分 05 秒'], [5, '5 秒'], [59.5, '1 分 00 秒'], [-3, '0 秒']]) {
    assert.equal(sim.formatSeconds(s), text);
  }
  const cases = [
    [{ paths: [] }, '没有可切割的路径'],
    [{ paths: PATHS, stock: BOX, feed: NaN }, '切割速度必须大于零'],
    [{ paths: PATHS, stock: BOX, rapidFeed: -1 }, '空程速度必须大于零'],
    [{ paths: PATHS, stock: BOX, pierceSeconds: -0.1 }, '每刀穿孔时间不能为负数'],
    [{ paths: PATHS, stock: { minX: 0, maxX: NaN, maxY: 1 } }, '试运行需要有效的零件组外包框'],
    [{ paths: PATHS, stock: BOX, startCorner: 'left' }, '切割起点无效'],
  ];
  for (const [o, message] of cases) assert.throws(() => sim.buildRun(o), { message }, message);
});
