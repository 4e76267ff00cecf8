#!/usr/bin/env node
// The worker's change after adding an outside DXF (19.9 MB, the import
// bench's file), taken in by the page's engine in one page task: as UTF-8
// text (session.restoreText) and with its geometry as numbers
// (session.restoreChange), each on a layout of its own in the state before.
// Also what the worker spends making each form. Prints the slowest of a few
// runs and its ratio to the 100 ms aim of a page task; asserts nothing.
// Usage: node --experimental-vm-modules engine/bench/import-change-bench.js   (after make build)
//        IMPORT_BENCH_MB=2 for a smaller file
'use strict';
const { loadNestingFacades } = require('../../app/tests/helpers/nesting-facades.js');
const { generateOutsideDxf } = require('./dxf-bench-data.js');

const AIM_MS = 100;
const RUNS = 3;
const FILE_BYTES = Number(process.env.IMPORT_BENCH_MB || 19.9) * 1e6;
const NO_DRAFTS = { writeDraft: () => undefined, readDraft: () => null };

const timed = (fn) => {
  const t0 = process.hrtime.bigint();
  const value = fn();
  return { value, ms: Number(process.hrtime.bigint() - t0) / 1e6 };
};
const slowest = (list) => Math.max(...list);
const shown = (ms) => `${ms.toFixed(1)} ms (ratio ${(ms / AIM_MS).toFixed(2)})`;

async function main() {
  const f = await loadNestingFacades();
  const stock = { width: 3000, height: 1500 };
  const make = (tag) => {
    const layout = new f.mf.NestingLayout(stock);
    return { layout, session: f.sessions.create({ layout, session: {}, sourceTag: tag, repository: NO_DRAFTS, model: f.model }) };
  };
  const text = generateOutsideDxf(FILE_BYTES);
  const worker = make('worker');
  const step = worker.session.keepStep();
  const ids = worker.session.act('add-dxf', { text, layerMap: { CUT: 'CUT', BEND: 'BEND' } });
  const asText = timed(() => new TextEncoder().encode(worker.session.changeSince(step)));
  const asNumbers = timed(() => worker.session.changeBytesSince(step));
  console.log(`outside DXF ${(text.length / 1e6).toFixed(1)} MB, ${ids.length} part(s): change as text ${(asText.value.length / 1e6).toFixed(1)} MB `
    + `(worker ${asText.ms.toFixed(0)} ms), with numbers ${(asNumbers.value.bytes.length / 1e6).toFixed(1)} MB (worker ${asNumbers.ms.toFixed(0)} ms)`);

  const expected = worker.layout.serialize();
  for (const [name, change] of [['as text (restoreText)', asText.value], ['with numbers (restoreChange)', asNumbers.value]]) {
    const times = [];
    for (let i = 0; i < RUNS; i++) {
      const page = make('current-project');
      times.push(timed(() => page.session.restore(change)).ms);
      if (i === 0 && page.layout.serialize() !== expected) console.log(`  ${name}: the layout differs from the worker's`);
      page.layout.free();
    }
    console.log(`  page task, change ${name}: ${shown(slowest(times))} (runs ${times.map((t) => t.toFixed(0)).join(', ')} ms)`);
  }
  worker.layout.free();
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
