// The WebAssembly build's half of the cross-build table: it writes projects
// and reads and re-saves projects the native build wrote.
//   node cross_build.js resave <in> <out>      read, write again
//   node cross_build.js nest <in> <out> [gap] [angles] [lanes] [budget]  read, nest (gap 2 unless given;
//                                                angles as 0,180, all four unless given or "all";
//                                                lanes as 0,2, all unless given; budget in ms), write, and
//                                                the answer to <out>.answer.json
//   node cross_build.js components <out>       every component's parts, one project
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const ENGINE_DIR = path.resolve(__dirname, '..', '..', '..', 'app', 'engine');

async function engine() {
  const factory = require(path.join(ENGINE_DIR, 'engine.js'));
  const mod = await factory({ wasmBinary: fs.readFileSync(path.join(ENGINE_DIR, 'engine.wasm')) });
  return (name, args) => {
    const answer = JSON.parse(mod.call(name, JSON.stringify(args)));
    if (!answer.ok) throw new Error(`${name}: ${answer.message}`);
    return answer.value;
  };
}

function readProject(call, file) {
  return call('nesting.deserialize', { text: fs.readFileSync(file, 'utf8') }).handle;
}

function componentProject(call) {
  const handle = call('nesting.create', { stock: { width: 3000, height: 1500 } }).handle;
  for (const page of call('catalogue', {}).pages) {
    if (!page.ready) continue;
    let dxf;
    try {
      dxf = call('sheet.componentDxf', { k: page.k, unit: 'mm' });
    } catch {
      continue;  // a component without an automatic-mode drawing at its defaults
    }
    call('nesting.addDxf', { handle, text: dxf });
  }
  return handle;
}

async function main() {
  const [verb, a, b, gap, angles, lanes, budget] = process.argv.slice(2);
  const call = await engine();
  let handle;
  if (verb === 'resave') handle = readProject(call, a);
  else if (verb === 'nest') {
    handle = readProject(call, a);
    const options = { gap: gap === undefined ? 2 : Number(gap) };
    if (angles !== undefined && angles !== 'all') options.rotations = angles.split(',').map(Number);
    if (lanes !== undefined) options.lanes = lanes.split(',').map(Number);
    if (budget !== undefined) options.budgetMs = Number(budget);
    fs.writeFileSync(`${b}.answer.json`, JSON.stringify(call('nesting.autoNest', { handle, options })));
  } else if (verb === 'components') handle = componentProject(call);
  else throw new Error(`unknown verb ${verb}`);
  fs.writeFileSync(verb === 'components' ? a : b, call('nesting.serialize', { handle }));
}

main().catch((e) => {
  process.stderr.write(`${e.message}\n`);
  process.exit(1);
});
