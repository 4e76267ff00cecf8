// The WebAssembly half of the project memory table: a fresh engine reads one
// project file as the page does (nesting.deserialize, then the layout check)
// and prints {ok, message, grown, ms}: how far its memory grew, which for a
// memory that only grows is the read's peak, and how long the read took.
//   node project_memory.js <project>
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const ENGINE_DIR = path.resolve(__dirname, '..', '..', '..', 'app', 'engine');

async function main(file) {
  const factory = require(path.join(ENGINE_DIR, 'engine.js'));
  const mod = await factory({ wasmBinary: fs.readFileSync(path.join(ENGINE_DIR, 'engine.wasm')) });
  const start = mod.HEAP8.length;
  const call = (name, args) => JSON.parse(mod.call(name, JSON.stringify(args)));
  const text = fs.readFileSync(file, 'utf8');
  const started = process.hrtime.bigint();
  let answer = call('nesting.deserialize', { text });
  if (answer.ok) {
    const handle = answer.value.handle;
    answer = call('nesting.validateCutLayout', { handle });
    call('nesting.free', { handle });
  }
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  const alive = call('ping', {}).ok === true;
  const grown = mod.HEAP8.length - start;
  process.stdout.write(JSON.stringify({ ok: answer.ok, message: answer.message || '', grown, alive, ms }) + '\n');
}

main(process.argv[2]).catch((e) => {
  process.stdout.write(JSON.stringify({ crashed: String(e && e.stack ? e.stack : e) }) + '\n');
  process.exit(1);
});
