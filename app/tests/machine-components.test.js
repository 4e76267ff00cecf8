'use strict';
// Every component at its defaults, as a user would run it from the command
// line: the program either runs in LinuxCNC's interpreter, within the box of
// its machine paths, or is refused with a message.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { CLI } = require('./helpers/engine-loader.js');
const { RS274, rs274, feedEnds } = require('./helpers/machine-rs274.js');

const CORNERS = ['bottom-left', 'bottom-right', 'top-left', 'top-right'];
const DIALECTS = [
  ['--post', 'plasma-generic'],
  ['--post', 'plasma-fangling-f2100'],
  ['--post', 'plasma-qtplasmac'],
  ['--post', 'plasma-hypertherm', '--ij', 'relative'],
  ['--post', 'laser-generic', '--power', '800', '--power-max', '1000'],
];

function cli(args) {
  return spawnSync(CLI, args, { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 });
}

test('components at defaults: each program runs in LinuxCNC or is refused', { skip: !fs.existsSync(RS274) }, () => {
  const pages = JSON.parse(cli(['catalogue']).stdout).value.pages.map((p) => p.k);
  let ran = 0;
  pages.forEach((k, i) => {
    for (const kerf of ['0', '1.5']) {
      const corner = CORNERS[(i + (kerf === '0' ? 0 : 2)) % 4];
      const dialect = DIALECTS[(i + (kerf === '0' ? 0 : 1)) % DIALECTS.length];
      const args = [k, '--unit', 'mm', '--kerf', kerf, '--corner', corner, ...dialect];
      const prog = cli(['program', ...args]);
      const name = args.join(' ');
      if (prog.status !== 0) {
        assert.equal(prog.status, 1, name);
        assert.ok(prog.stderr.trim().length > 0, `${name}: a refusal names its reason`);
        continue;
      }
      const { status, out, stderr } = rs274(prog.stdout);
      assert.equal(status, 0, `${name}: ${stderr}`);
      const box = JSON.parse(cli(['machine-paths', ...args]).stdout).bounds;
      for (const e of feedEnds(out)) {
        assert.ok(e.x >= -0.001 && e.x <= box.width + 0.001 && e.y >= -0.001 && e.y <= box.height + 0.001, `${name}: ${e.x},${e.y}`);
      }
      ran++;
    }
  });
  assert.ok(ran > 0);
});

test('as a new user would: a program from the command line straight into LinuxCNC', { skip: !fs.existsSync(RS274) }, () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'newuser-'));
  const r = spawnSync('sh', ['-c', `"${CLI}" program t1 --unit mm --kerf 1.5 > t1.ngc && ${RS274} -g t1.ngc out.txt && grep FEED out.txt`],
    { cwd: dir, encoding: 'utf8' });
  fs.rmSync(dir, { recursive: true, force: true });
  assert.equal(r.status, 0, r.stderr);
  assert.match(r.stdout, /STRAIGHT_FEED|ARC_FEED/);
});

test('the command line takes the configuration\'s own field names and refuses what it cannot read', () => {
  const laser = cli(['program', 't1', '--unit', 'mm', '--machineType', 'laser', '--power', '800', '--powerMaximum', '1000']);
  assert.equal(laser.status, 0, laser.stderr);
  assert.match(laser.stdout, /\r\nM3 S800\r\n/);
  const cases = [
    [['--thickness', 'abc'], 2, /usage: sheetmetal-cli program/],
    [['--machineType', 'laser'], 1, /^激光输出须填写控制器功率上限及有效S功率值\n$/],
    [['--openPathPolicy', 'offset'], 1, /^开线补偿策略无效\n$/],
    [['--post', 'laser-cypcut', '--kerf', '0.2'], 1, /^CypCut DXF 为净轮廓/],
  ];
  for (const [extra, status, stderr] of cases) {
    const r = cli(['program', 't1', '--unit', 'mm', ...extra]);
    assert.equal(r.status, status, extra.join(' '));
    assert.match(r.stderr, stderr, extra.join(' '));
  }
});

test('program --layout prints the device export of a nesting project, as the page writes it', async () => {
  const { loadEngine } = require('./helpers/engine-loader.js');
  const engine = await loadEngine();
  const { handle } = engine.call('nesting.create', { stock: { width: 400, height: 300 } });
  const pt = (x, y) => ({ x, y });
  for (const [id, x] of [['a', 10], ['b', 150]]) {
    engine.call('nesting.addEntities', { handle, id, entities: [
      { type: 'POLYLINE', layer: 'CUT', closed: true, points: [pt(x, 10), pt(x + 100, 10), pt(x + 100, 80), pt(x, 80)] },
      { type: 'CIRCLE', layer: 'CUT', points: [pt(x + 50, 45)], x: x + 50, y: 45, r: 12 },
      { type: 'LINE', layer: 'BEND', points: [pt(x + 20, 10), pt(x + 20, 80)] },
    ] });
  }
  const project = engine.call('nesting.serialize', { handle });
  engine.call('nesting.free', { handle });
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'layout-'));
  const file = path.join(dir, 'p.json');
  fs.writeFileSync(file, project);
  const config = { kerf: 1.5, startCorner: 'top-right', postprocessor: 'plasma-qtplasmac', machineType: 'plasma' };
  const r = cli(['program', '--layout', file, '--post', 'plasma-qtplasmac', '--kerf', '1.5', '--corner', 'top-right']);
  fs.rmSync(dir, { recursive: true, force: true });
  assert.equal(r.status, 0, r.stderr);
  assert.equal(r.stdout, engine.call('machine.export', { project, config }).text);
});
