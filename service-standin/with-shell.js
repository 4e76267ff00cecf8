// Development with a display: the HTTPS stand-in on a free port and the
// shell's test host pointed at it, trusting its per-run certificate only
// (make run STANDIN=1). The program itself always talks to the real service.
'use strict';
const path = require('node:path');
const { spawn } = require('node:child_process');
const { start } = require('./server');

const TEST_HOST = path.join(__dirname, '..', 'build', 'bin', 'shell_test_host');
const A_DAY_S = '86400';

async function main() {
  const s = await start({ port: 0, https: true });
  console.log(s.origin);
  const shell = spawn(TEST_HOST, ['/app.html', '--timeout', A_DAY_S, '--service-origin', s.origin,
    '--trust-certificate', s.certFile], { stdio: ['ignore', 'ignore', 'inherit'] });
  const stop = () => shell.kill('SIGTERM');
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
  shell.on('exit', (code) => s.close().then(() => process.exit(code === null ? 1 : code)));
}

main().catch((e) => {
  console.error('stand-in could not start: ' + e.message);
  process.exit(1);
});
