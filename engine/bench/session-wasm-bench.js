#!/usr/bin/env node
// One move on the 500-part duct set in the WebAssembly build, step by step:
// the action with its undo step, then the autosave's serialise, validate and
// commit (the page's manufacturing store over an in-memory storage), and the
// whole session action with its autosave. Prints ms per step and the ratio
// to each aim (a drag step's 16 ms frame, a move with autosave 50 ms);
// never asserts.
// usage: node --experimental-vm-modules engine/bench/session-wasm-bench.js [parts]
'use strict';
const { execFileSync } = require('node:child_process');
const { CLI } = require('../../app/tests/helpers/engine-loader.js');
const { loadNestingFacades } = require('../../app/tests/helpers/nesting-facades.js');
const { modulesOverEngine } = require('../../app/tests/helpers/page-modules.js');
const { msPer } = require('./ms-per.js');

const PARTS = Number(process.argv[2] || 500);
const AIMS = { frame: 16, move: 50 };

const line = (what, ms, aim) => console.log(`  ${what.padEnd(26)} ${ms.toFixed(2).padStart(8)}`
  + (aim ? `  (aim ${aim} ms, ratio ${(ms / aim).toFixed(2)})` : ''));

// The store's storage commits at once into memory.
function memoryStore(OVManufacturingStore) {
  const stored = {};
  globalThis.OVStorage = {
    manufacturingRaw: (kind) => stored[kind] ?? null,
    commitManufacturingRaw: (kind, raw) => { stored[kind] = raw; return Promise.resolve(); },
  };
  return OVManufacturingStore.create({ getItem: () => null, setItem: () => {} });
}

function nestedDuctSet(mf, engine) {
  const doc = JSON.parse(execFileSync(CLI, ['duct-set', String(PARTS)], { encoding: 'utf8', maxBuffer: 1 << 30 }));
  doc.stock = { width: 1500, height: 100000 };
  const layout = mf.NestingLayout.deserialize(JSON.stringify(doc));
  const nest = engine.call('nesting.autoNest', { handle: layout.handle, options: { gap: 2 } });
  return { layout, stock: doc.stock, lift: nest.usedHeight + 50 };
}

async function main() {
  const { engine, mf, sessions, model } = await loadNestingFacades();
  const { OVManufacturingStore } = await modulesOverEngine(['platform/manufacturing-store.js']);
  const store = memoryStore(OVManufacturingStore);
  const { layout, stock, lift } = nestedDuctSet(mf, engine);
  // The last part, lifted clear above the others and back and forth there:
  // every move is a change, and none leaves the sheet however it is turned.
  const last = layout.parts[layout.parts.length - 1];
  const { dx, dy } = last.transform;
  let flip = 0;
  const nextMove = () => ({ id: last.id, dx, dy: dy + lift + (flip++ % 2) * 20 });

  const flags = { sourceTags: [], projectImported: false, autoRan: true };
  const steps = [];
  const act = msPer(() => {
    steps.push(engine.callExact('session.act', { layout: layout.handle, flags, type: 'move', args: nextMove() }).step);
  });
  engine.call('session.dropSteps', { steps: steps.filter((s) => typeof s === 'number') });
  const serialize = msPer(() => layout.serialize());
  const draft = { tag: 'current-project', at: Date.now(), parts: PARTS, waiting: 0, stock,
    sourceTags: [], autoRan: true, data: layout.serialize() };
  const text = JSON.stringify(draft);
  const validate = msPer(() => OVManufacturingStore.validateRaw('draft', text));
  const commit = msPer(() => store.writeDraft(draft));

  const state = {};
  const session = sessions.create({ layout, session: state, sourceTag: 'current-project', repository: store, model });
  const whole = msPer(() => session.act('move', nextMove()));

  console.log(`session move, ${PARTS} parts (WebAssembly), ms per step:`);
  line('action with undo step', act, AIMS.frame);
  line('autosave: serialise', serialize);
  line('autosave: validate', validate);
  line('autosave: commit (store)', commit);
  console.log('    (the store checks the draft again before committing)');
  line('whole session action', whole, AIMS.move);
  console.log(`  draft text ${(text.length / 1e6).toFixed(2)} MB; ${state.history.length} undo steps kept`);
  layout.free();
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
