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
const { CLI } = require('./engine-loader.js');
const { RS274, rs274, feedEnds } = require('./machine-rs274.js');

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
