// A per-run self-signed certificate for the HTTPS stand-in, made by openssl
// in a private temporary folder that remove() deletes.
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

function makeCertificate(host = '127.0.0.1') {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sm-standin-cert-'));
  const keyFile = path.join(dir, 'key.pem');
  const certFile = path.join(dir, 'cert.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes',
    '-days', '2', '-subj', '/CN=' + host, '-addext', `subjectAltName=IP:${host},DNS:localhost`,
    '-keyout', keyFile, '-out', certFile], { stdio: 'ignore' });
  return {
    certFile,
    key: fs.readFileSync(keyFile),
    cert: fs.readFileSync(certFile),
    remove: () => fs.rmSync(dir, { recursive: true, force: true }),
  };
}

module.exports = { makeCertificate };
