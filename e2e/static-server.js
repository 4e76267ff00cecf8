// A static file server for the page on 127.0.0.1 (development and browser tests).
'use strict';
const http = require('node:http');
const { staticFiles } = require('../service-standin/static-files');

function serve(root, port, host = '127.0.0.1') {
  const server = http.createServer(staticFiles(root));
  return new Promise((resolve) => server.listen(port, host, () => resolve(server)));
}

module.exports = { serve };

if (require.main === module) {
  const [root = 'app', port = '8000'] = process.argv.slice(2);
  serve(root, Number(port)).then((s) => {
    console.log(`serving ${root} on http://127.0.0.1:${s.address().port}`);
  });
}
