#!/usr/bin/env node
// Writes the web site: the files a visitor's browser loads, and nothing of
// the build around them, into one folder that any static host can serve.
//   node tools/make-site.js --out DIR [--stamp FILE] FILE...
// Each FILE lands in DIR under its own name; anything else in DIR is
// removed, so a file the page no longer uses is not published any more.
'use strict';

const fs = require('fs');
const path = require('path');

function fail(message) {
  console.error('make-site: ' + message);
  process.exit(1);
}

function parseArguments(argv) {
  const options = { out: null, stamp: null, files: [] };
  for (let k = 0; k < argv.length; ++k) {
    const a = argv[k];
    if (a === '--out' || a === '--stamp') {
      if (k + 1 >= argv.length) fail(a + ' wants a value');
      options[a.slice(2)] = argv[++k];
    } else if (a.startsWith('--')) {
      fail('unknown option ' + a);
    } else {
      options.files.push(a);
    }
  }
  if (!options.out) fail('--out DIR is missing');
  return options;
}

// The folder holds exactly `files` (by their base names) afterwards.
function copyFiles(out, files) {
  const names = new Set();
  for (const file of files) {
    const name = path.basename(file);
    if (names.has(name)) fail('two files named ' + name);
    names.add(name);
  }
  fs.mkdirSync(out, { recursive: true });
  for (const entry of fs.readdirSync(out)) {
    if (!names.has(entry)) fs.rmSync(path.join(out, entry), { recursive: true, force: true });
  }
  for (const file of files) fs.copyFileSync(file, path.join(out, path.basename(file)));
}

function main() {
  const options = parseArguments(process.argv.slice(2));
  copyFiles(options.out, options.files);
  if (options.stamp) fs.writeFileSync(options.stamp, '');
}

if (require.main === module) main();
