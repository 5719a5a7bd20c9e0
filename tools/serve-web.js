#!/usr/bin/env node
// Serves the web site (build-web/site/) on 127.0.0.1 as any static host would.
//   node tools/serve-web.js [DIR] [PORT]     (PORT 0 picks a free one)
// As a module: serve(dir, port) resolves to { server, url }.
'use strict';

const http = require('http');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.txt': 'text/plain; charset=utf-8',
  '.ico': 'image/x-icon',
  '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json; charset=utf-8',
};
// What is sent compressed to a browser that accepts gzip.
const COMPRESSED = new Set(['.html', '.js', '.css', '.wasm', '.txt', '.svg', '.webmanifest']);

// Answers one request for a file below `root`; any request that names no
// such file gets 400 or 404, never an error that stops the server.
function answer(root, req, res) {
  let pathname;
  try {
    pathname = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
  } catch {
    res.writeHead(400).end();
    return;
  }
  if (pathname.includes('\0')) {
    res.writeHead(400).end();
    return;
  }
  if (pathname.endsWith('/')) pathname += 'index.html';
  const file = path.join(root, path.normalize(pathname));
  // Only files below the served folder.
  if (file !== root && !file.startsWith(root + path.sep)) {
    res.writeHead(403).end();
    return;
  }
  fs.readFile(file, (err, data) => {
    if (err) {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
      return;
    }
    const ext = path.extname(file);
    const headers = {
      'Content-Type': TYPES[ext] || 'application/octet-stream',
      'Cache-Control': 'no-cache',
      Vary: 'Accept-Encoding',
    };
    if (COMPRESSED.has(ext) && /\bgzip\b/.test(String(req.headers['accept-encoding'] || ''))) {
      headers['Content-Encoding'] = 'gzip';
      data = zlib.gzipSync(data);
    }
    res.writeHead(200, headers);
    res.end(req.method === 'HEAD' ? undefined : data);
  });
}

function serve(dir, port) {
  const root = path.resolve(dir);
  const server = http.createServer((req, res) => {
    try {
      answer(root, req, res);
    } catch {
      if (!res.headersSent) res.writeHead(400);
      res.end();
    }
  });
  server.on('clientError', (err, socket) => {
    if (socket.writable) socket.end('HTTP/1.1 400 Bad Request\r\n\r\n');
    else socket.destroy();
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      resolve({ server, url: 'http://127.0.0.1:' + server.address().port + '/' });
    });
  });
}

module.exports = { serve };

if (require.main === module) {
  const dir = process.argv[2] || path.join('build-web', 'site');
  const port = Number(process.argv[3] || process.env.PORT || 8080);
  if (!fs.existsSync(path.join(dir, 'index.html'))) {
    console.error('serve-web: no index.html in ' + dir + ' (run make web first)');
    process.exit(1);
  }
  serve(dir, port).then(
    ({ url }) => console.log('MORVANEL in the browser: ' + url + '  (Ctrl+C stops the server)'),
    (err) => {
      console.error('serve-web: ' + err.message);
      process.exit(1);
    });
}
