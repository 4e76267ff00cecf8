// The local stand-in of the web service, for development and tests.
//   node service-standin/server.js [--port N] [--https] [--test-mode] [--allow-origin O]...
// Prints its origin on the first line (and, with --https, "certificate <file>").
// Over HTTP it also serves the page's folder, so page and service share one origin.
'use strict';
const http = require('node:http');
const https = require('node:https');
const path = require('node:path');
const { createService } = require('./service');
const { createFaults } = require('./faults');
const { staticFiles } = require('../config/static-server');
const { makeCertificate } = require('./certificate');

const HOST = '127.0.0.1';
const BODY_LIMIT = 8 * 1024 * 1024;
// A body over the limit is read to its end and dropped, so the client gets the
// 413 instead of a reset; past this much more the connection is cut.
const DRAIN_LIMIT = 64 * 1024 * 1024;
const DESKTOP_ORIGIN = 'ovsm://app';

function sendJson(res, status, body, headers) {
  if (res.destroyed) return;
  res.writeHead(status, Object.assign({ 'Content-Type': 'application/json; charset=utf-8', 'Cache-Control': 'no-store' }, headers));
  res.end(typeof body === 'string' ? body : JSON.stringify(body));
}

function readBody(req) {
  return new Promise((resolve) => {
    let chunks = [];
    let size = 0;
    req.on('data', (c) => {
      size += c.length;
      if (size > DRAIN_LIMIT) { req.destroy(); resolve({ tooLarge: true }); return; }
      if (size > BODY_LIMIT) { chunks = null; return; }
      chunks.push(c);
    });
    req.on('end', () => resolve(chunks ? { text: Buffer.concat(chunks).toString('utf8') } : { tooLarge: true }));
    req.on('error', () => resolve({ text: '' }));
  });
}

const TOO_LARGE = { err: '请求内容太大' };
const CLOSE = { Connection: 'close' };

// What a browser page may send to a route that changes state: JSON, from an
// allowed origin. A cross-origin form or text/plain POST needs no preflight,
// so the browser would deliver it; this is where it stops.
function refusedSender(req, allowed) {
  if (req.method === 'GET' || req.method === 'HEAD' || req.method === 'OPTIONS') return null;
  const origin = req.headers.origin;
  if (origin !== undefined && !allowed.has(origin)) return { status: 403, body: { err: '请求来源不被允许' } };
  const type = String(req.headers['content-type'] || '').split(';')[0].trim().toLowerCase();
  if (type !== 'application/json') return { status: 415, body: { err: '请求内容必须是 JSON（application/json）' } };
  return null;
}

function parseJson(text) {
  if (!text) return { body: undefined };
  try {
    return { body: JSON.parse(text) };
  } catch (_) {
    return { bodyError: true };
  }
}

function corsHeaders(origin, allowed) {
  return origin && allowed.has(origin) ? { 'Access-Control-Allow-Origin': origin, Vary: 'Origin' } : { Vary: 'Origin' };
}

function preflight(req, res, allowed) {
  const origin = req.headers.origin;
  if (!origin || !allowed.has(origin)) { res.writeHead(403, { Vary: 'Origin' }).end(); return; }
  res.writeHead(204, Object.assign(corsHeaders(origin, allowed), {
    'Access-Control-Allow-Methods': 'GET, POST',
    'Access-Control-Allow-Headers': 'Content-Type, Authorization',
    'Access-Control-Max-Age': '600',
  }));
  res.end();
}

// The answer to a request a fault rule picked: changed status or body, bad JSON, short results.
function faultyAnswer(rule, answer) {
  if (rule.bad_json) return { status: rule.status || 200, text: '{"results": [oops' };
  if (rule.body !== undefined || rule.status) {
    const body = rule.body !== undefined ? rule.body : answer.body;
    return { status: rule.status || answer.status, text: typeof body === 'string' ? body : JSON.stringify(body), type: rule.content_type };
  }
  if (rule.short_results && answer.body && Array.isArray(answer.body.results)) {
    const results = answer.body.results.slice(0, Math.max(0, answer.body.results.length - rule.short_results));
    return { status: answer.status, text: JSON.stringify(Object.assign({}, answer.body, { results })) };
  }
  return { status: answer.status, text: JSON.stringify(answer.body) };
}

function testRoutes(service, faults) {
  return {
    'POST /__test/faults': (b) => { faults.set(b || {}); return {}; },
    'POST /__test/reset': () => { faults.clear(); return {}; },
    'GET /__test/log': () => ({ log: faults.log() }),
    'GET /__test/sms': (b, q) => ({ code: service.control.lastCode(q.get('phone')) }),
    'POST /__test/version': (b) => { service.control.setVersion(b || {}); return {}; },
    'POST /__test/notices': (b) => { service.control.setNotices(b && b.items); return {}; },
    'POST /__test/disable': (b) => { service.control.setDisabled(b.phone, b.disabled !== false); return {}; },
    'GET /__test/items': (b, q) => ({ items: service.control.items(q.get('phone')) }),
    'GET /__test/reads': () => ({ ids: service.control.reads() }),
  };
}

async function start(options = {}) {
  const faults = createFaults();
  const print = options.print || ((line) => console.log(line));
  const service = createService({ now: faults.now, log: print });
  const allowed = new Set([DESKTOP_ORIGIN].concat(options.allowOrigins || []));
  const tests = options.testMode ? testRoutes(service, faults) : {};
  const serveApp = options.appRoot === null ? null : staticFiles(options.appRoot || path.join(__dirname, '..', 'app'));
  const held = new Set();

  async function api(req, res, url) {
    const read = await readBody(req);
    const cors = corsHeaders(req.headers.origin, allowed);
    if (read.tooLarge) { sendJson(res, 413, TOO_LARGE, Object.assign({}, cors, CLOSE)); return; }
    const entry = { method: req.method, path: url.pathname, query: url.search, bearer: Boolean(req.headers.authorization), at: Date.now() };
    faults.record(entry);
    const rule = faults.pick(req.method, url.pathname);
    if (rule && rule.hang) { entry.status = 'hang'; held.add(res); res.on('close', () => held.delete(res)); return; }
    const parsed = parseJson(read.text);
    // A refusal by status is answered before the service does anything, as a real one refuses.
    const refusedFirst = rule && rule.status >= 400 && !rule.bad_json;
    const answer = refusedFirst ? { status: rule.status, body: {} } : service.handle({ method: req.method, path: url.pathname, query: url.searchParams, headers: req.headers,
      body: parsed.body === undefined ? {} : parsed.body, bodyError: parsed.bodyError });
    const out = rule ? faultyAnswer(rule, answer) : { status: answer.status, text: JSON.stringify(answer.body) };
    entry.status = out.status;
    const send = () => {
      if (res.destroyed) return;
      const headers = out.type ? Object.assign({ 'Content-Type': out.type }, cors) : cors;
      sendJson(res, out.status, out.text, headers);
    };
    if (rule && rule.delay_ms) setTimeout(send, rule.delay_ms); else send();
  }

  // Readable from the allowed pages too, so a test driving the shell's page can fetch its SMS code.
  async function testControl(req, res, url) {
    const cors = corsHeaders(req.headers.origin, allowed);
    const run = tests[req.method + ' ' + url.pathname];
    if (!run) { sendJson(res, 404, { err: '接口不存在' }, cors); return; }
    const read = await readBody(req);
    if (read.tooLarge) { sendJson(res, 413, TOO_LARGE, Object.assign({}, cors, CLOSE)); return; }
    const parsed = parseJson(read.text || '');
    if (parsed.bodyError) { sendJson(res, 400, { err: '请求内容不是有效的 JSON' }, cors); return; }
    sendJson(res, 200, run(parsed.body || {}, url.searchParams), cors);
  }

  function onRequest(req, res) {
    let url;
    try {
      url = new URL(req.url, 'http://x');
    } catch (_) {
      sendJson(res, 400, { err: '请求地址不对' });
      return;
    }
    const isService = url.pathname.startsWith('/api/') || url.pathname.startsWith('/__test/');
    const refusal = isService ? refusedSender(req, allowed) : null;
    if (refusal) {
      const headers = corsHeaders(req.headers.origin, allowed);
      readBody(req).then(() => sendJson(res, refusal.status, refusal.body, headers));
      return;
    }
    if (url.pathname.startsWith('/api/')) {
      if (req.method === 'OPTIONS') { preflight(req, res, allowed); return; }
      api(req, res, url).catch(() => { if (!res.headersSent) sendJson(res, 500, { err: '服务内部错误' }); });
    } else if (url.pathname.startsWith('/__test/')) {
      testControl(req, res, url).catch(() => { if (!res.headersSent) sendJson(res, 500, { err: '服务内部错误' }); });
    } else if (serveApp && (req.method === 'GET' || req.method === 'HEAD')) {
      serveApp(req, res);
    } else {
      sendJson(res, 404, { err: '接口不存在' });
    }
  }

  const cert = options.https ? makeCertificate(HOST) : null;
  const server = cert ? https.createServer({ key: cert.key, cert: cert.cert }, onRequest) : http.createServer(onRequest);
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(options.port === undefined ? 8000 : options.port, HOST, resolve);
  });
  const origin = `${cert ? 'https' : 'http'}://${HOST}:${server.address().port}`;
  // The page this server serves posts to it from its own origin.
  allowed.add(origin);
  allowed.add(`${cert ? 'https' : 'http'}://localhost:${server.address().port}`);

  function close() {
    for (const res of held) res.destroy();
    server.closeAllConnections();
    return new Promise((resolve) => server.close(() => { if (cert) cert.remove(); resolve(); }));
  }

  return { origin, certFile: cert ? cert.certFile : null, service, faults, close };
}

function parseArgs(argv) {
  const options = { allowOrigins: [] };
  for (let i = 0; i < argv.length; i += 1) {
    const a = argv[i];
    if (a === '--port') options.port = Number(argv[++i]);
    else if (a === '--https') options.https = true;
    else if (a === '--test-mode') options.testMode = true;
    else if (a === '--allow-origin') options.allowOrigins.push(argv[++i]);
    else throw new Error('unknown argument: ' + a);
  }
  if (options.port !== undefined && !(Number.isInteger(options.port) && options.port >= 0 && options.port < 65536)) {
    throw new Error('--port needs a number from 0 to 65535');
  }
  return options;
}

module.exports = { start, parseArgs };

if (require.main === module) {
  let options;
  try {
    options = parseArgs(process.argv.slice(2));
  } catch (e) {
    console.error(e.message);
    process.exit(2);
  }
  start(options).then((s) => {
    console.log(s.origin);
    if (s.certFile) console.log('certificate ' + s.certFile);
    const stop = () => s.close().then(() => process.exit(0));
    process.on('SIGINT', stop);
    process.on('SIGTERM', stop);
  }, (e) => {
    console.error('stand-in could not start: ' + e.message);
    process.exit(1);
  });
}
