#!/usr/bin/env node
// One move on the 500-part duct set in the WebAssembly build, step by step:
// the action with its undo snapshot, then the autosave's serialise, validate
// and commit (the manufacturing store over an in-memory storage), and the
// whole session action with autosave. Prints only; never asserts.
// usage: node engine/bench/session-wasm-bench.js [parts]
'use strict';
const { execFileSync } = require('node:child_process');
const { CLI } = require('../../app/tests/helpers/engine-loader.js');
const { loadNestingFacades } = require('../../app/tests/helpers/nesting-facades.js');
const { msPer } = require('./ms-per.js');

const PARTS = Number(process.argv[2] || 500);

async function main() {
  const { mf, sessions, model } = await loadNestingFacades();
  require('../../app/manufacturing-store.js');
  const stored = {};
  globalThis.OVStorage = {
    manufacturingRaw: (kind) => stored[kind] ?? null,
    commitManufacturingRaw: (kind, raw) => { stored[kind] = raw; return Promise.resolve(); },
  };
  const store = globalThis.OVManufacturingStore.create({ getItem: () => null, setItem: () => {} });

  const doc = JSON.parse(execFileSync(CLI, ['duct-set', String(PARTS)], { encoding: 'utf8', maxBuffer: 1 << 30 }));
  doc.stock = { width: 1500, height: 100000 };
  const layout = mf.NestingLayout.deserialize(JSON.stringify(doc, null, 2));
  const nest = globalThis.Engine.call('nesting.autoNest', { handle: layout.handle, options: { gap: 2 } });
  const id = layout.parts[layout.parts.length - 1].id;
  const above = nest.usedHeight + 50;
  let flip = 0;
  const nextMove = () => ({ id, dx: 10 + (flip++ % 2) * 20, dy: above });

  const flags = { sourceTags: [], projectImported: false, autoRan: true };
  const act = msPer(() => globalThis.Engine.callExact('session.act',
    { layout: layout.handle, flags, type: 'move', args: nextMove() }));
  const serialize = msPer(() => layout.serialize());
  const draft = { tag: 'current-project', at: Date.now(), parts: PARTS, waiting: 0, stock: doc.stock,
    sourceTags: [], autoRan: true, data: layout.serialize() };
  const text = JSON.stringify(draft);
  const validate = msPer(() => globalThis.OVManufacturingStore.validateRaw('draft', text));
  const commit = msPer(() => store.writeDraft(draft));

  const state = {};
  const session = sessions.create({ layout, session: state, sourceTag: 'current-project', repository: store, model });
  const whole = msPer(() => session.act('move', nextMove()));

  console.log(`session move, ${PARTS} parts (WebAssembly), ms per step:`);
  console.log(`  action with undo snapshot  ${act.toFixed(2)}`);
  console.log(`  autosave: serialise        ${serialize.toFixed(2)}`);
  console.log(`  autosave: validate         ${validate.toFixed(2)}`);
  console.log(`  autosave: commit (store)   ${commit.toFixed(2)}  (checks the draft again before committing)`);
  console.log(`  whole session action       ${whole.toFixed(2)}`);
  const undoBytes = state.history.reduce((n, t) => n + t.length, 0);
  console.log(`  draft text ${(text.length / 1e6).toFixed(2)} MB; ${state.history.length} undo texts, ${(undoBytes / 1e6).toFixed(1)} MB`);
  layout.free();
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
