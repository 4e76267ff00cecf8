// A server started as its own process, the way `make run` starts it, so a
// request that ends the process shows as a dead server, not a dead test.
'use strict';
const net = require('node:net');
const { spawn } = require('node:child_process');

// args: the node command line; the server prints its origin in its first line.
async function startServerProcess(t, args) {
  const child = spawn(process.execPath, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (c) => { stderr += c; });
  t.after(() => { if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM'); });
  const origin = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (c) => {
      out += c;
      const m = /http:\/\/127\.0\.0\.1:\d+/.exec(out);
      if (m) resolve(m[0]);
    });
    child.once('exit', (code) => reject(new Error(`server ended (${code}) before it served: ${stderr}`)));
  });
  const alive = () => child.exitCode === null && child.signalCode === null;
  return { origin, port: Number(new URL(origin).port), alive, stderr: () => stderr };
}

// One request written as raw text (for targets fetch would not send); the answer's status line.
function rawRequest(port, text) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1', () => socket.write(text));
    let answer = '';
    socket.setTimeout(5000, () => socket.destroy());
    socket.on('data', (c) => { answer += c; });
    socket.on('error', () => {});
    socket.on('close', () => resolve(answer.split('\r\n')[0]));
  });
}

module.exports = { startServerProcess, rawRequest };
