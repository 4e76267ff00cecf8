'use strict';
// The machine-output modules in the page as the desktop shell serves it: they
// load in order without errors, and a device program is written through the
// manufacturing object once one is assigned.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startSite, openPage } = require('./page-helpers.js');

test('the page writes a device program through the manufacturing object', async (t) => {
  const site = await startSite(t);
  const { page, errors } = await openPage(site, { csp: true });
  const answer = await page.evaluate(() => {
    const mf = __modules.SheetManufacturing || {};
    if (!__modules.SheetManufacturing) __modules.SheetManufacturing = mf;
    const rect = { type: 'POLYLINE', layer: 'CUT', closed: true, points: [{ x: 10, y: 10 }, { x: 110, y: 10 }, { x: 110, y: 60 }, { x: 10, y: 60 }] };
    const layout = { stock: { width: 300, height: 200 }, placed: () => [{ id: 'a', entities: [rect] }] };
    const program = mf.AutoExporter.export(layout, new mf.MachineConfig({ kerf: 1.5, fileExtension: 'nc' }));
    const geometry = mf.AutoWorkflow.geometry({ entities: [rect] });
    let refused = null;
    try { mf.AutoExporter.export({}); } catch (e) { refused = e.message; }
    return {
      program,
      dxf: mf.AutoExporter.dxf(geometry),
      refused,
      profiles: Object.keys(__modules.SheetPostprocessors.profiles).length,
      corners: Object.keys(__modules.OVNestingSimulate.CORNERS),
      violations: window.__violations,
    };
  });
  assert.deepEqual(errors, []);
  assert.deepEqual(answer.violations, []);
  assert.equal(answer.program.extension, 'nc');
  assert.match(answer.program.text, /^G21\r\nG90\r\nG17\r\nM5\r\n\(PATH 1\)\r\nG0 X/);
  assert.ok(answer.dxf.includes('CUT'));
  assert.equal(answer.refused, '设备导出需要SheetGeometry或排版工程');
  assert.equal(answer.profiles, 6);
  assert.deepEqual(answer.corners, ['bottom-left', 'bottom-right', 'top-left', 'top-right']);
});
