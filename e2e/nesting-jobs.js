// The stand-in nesting job of n mixed parts for page tests and benchmarks:
// `sheetmetal-cli duct-set n` when the native build is there, else n
// rectangles of mixed sizes made by the page's own engine.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

const CLI = path.join(__dirname, '..', 'build', 'bin', 'sheetmetal-cli');

function standInJob(page, n) {
  if (fs.existsSync(CLI)) return Promise.resolve(execFileSync(CLI, ['duct-set', String(n)], { encoding: 'utf8', maxBuffer: 1 << 28 }));
  return page.evaluate((count) => {
    const layout = new __modules.SheetManufacturing.NestingLayout({ width: 1500, height: 3000 });
    for (let i = 0; i < count; i++) {
      const w = 40 + (i * 37) % 160;
      const h = 30 + (i * 53) % 120;
      layout.edit('nesting.addEntities', { entities: [{ type: 'POLYLINE', layer: 'CUT', closed: true,
        points: [{ x: 0, y: 0 }, { x: w, y: 0 }, { x: w, y: h }, { x: 0, y: h }] }], id: 'p' + i });
    }
    const text = layout.serialize();
    layout.free();
    return text;
  }, n);
}

module.exports = { standInJob, CLI };
