// The local server of the page answers bad requests with 400 or 404 and
// keeps serving, and compresses text and wasm for a browser that takes
// gzip.
'use strict';

const { test } = require('node:test');
const assert = require('assert');
const fs = require('fs');
const http = require('http');
const path = require('path');
const zlib = require('zlib');
const { serve } = require('../../tools/serve-web.js');

function get(url, headers = {}) {
  return new Promise((resolve, reject) => {
    http.get(url, { headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    }).on('error', reject);
  });
}

test('bad requests get 400 or 404 and the server keeps serving; gzip when accepted', async () => {
  const dir = fs.mkdtempSync(path.join(require('os').tmpdir(), 'morvanel-serve-'));
  const page = '<!DOCTYPE html><title>x</title>' + 'x'.repeat(2000);
  fs.writeFileSync(path.join(dir, 'index.html'), page);
  fs.writeFileSync(path.join(dir, 'a.wasm'), Buffer.alloc(5000, 7));
  const { server, url } = await serve(dir, 0);
  try {
    for (const [bad, statuses] of [['%00', [400]], ['a%00b.js', [400]], ['%E0%A4%A', [400]], ['..%2f..%2fetc%2fpasswd', [403, 404]],
                                   ['missing.js', [404]]]) {
      const r = await get(url + bad);
      assert.ok(statuses.includes(r.status), bad + ': ' + r.status);
    }
    const plain = await get(url);
    assert.strictEqual(plain.status, 200);
    assert.strictEqual(plain.body.toString(), page);
    assert.strictEqual(plain.headers['content-encoding'], undefined);
    for (const [name, bytes] of [['', Buffer.from(page)], ['a.wasm', Buffer.alloc(5000, 7)]]) {
      const packed = await get(url + name, { 'Accept-Encoding': 'gzip, deflate' });
      assert.strictEqual(packed.headers['content-encoding'], 'gzip', name);
      assert.deepStrictEqual(zlib.gunzipSync(packed.body), bytes, name);
    }
  } finally {
    server.close();
  }
});
