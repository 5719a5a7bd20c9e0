// A long parameter file for the gallery's tests and benchmark: `count`
// records numbered 1 to count, the small seeded records of the render tool
// over and over (40 designs, most of them with a picture).
'use strict';

const fs = require('fs');
const path = require('path');
const h = require('./harness');

function writeLongFile(fileName, count) {
  const seeded = path.join(path.dirname(fileName), 'designs.txt');
  h.render(['--seed', '11', '--count', '40', '--params', seeded]);
  const lines = fs.readFileSync(seeded, 'latin1').split('\r\n');
  // Each record without its number.
  const designs = lines.slice(2).filter((l) => l.trim()).map((l) => l.trim().split(/ +/).slice(1).join(' '));
  const out = [lines[0], ''];
  for (let k = 1; k <= count; ++k) out.push(k + ' ' + designs[(k - 1) % designs.length]);
  fs.writeFileSync(fileName, out.join('\r\n') + '\r\n', 'latin1');
  return designs;
}

module.exports = { writeLongFile };
