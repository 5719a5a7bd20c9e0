// The web build against the desktop build on seeded pictures: the share of
// equal cells and equal pictures, and the time per picture of each.
//
//   node precision.mjs NATIVE_GRIDS WEB_GRIDS.js [COUNT [SEED...]]
//
// Each seed gives COUNT draws (default 250, seeds 1 2 3 4: a thousand).
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const [nativeTool, webTool, countText = '250', ...seedArgs] = process.argv.slice(2);
if (!nativeTool || !webTool) {
  console.error('usage: node precision.mjs NATIVE_GRIDS WEB_GRIDS.js [COUNT [SEED...]]');
  process.exit(2);
}
const count = Number(countText);
const seeds = seedArgs.length ? seedArgs : ['1', '2', '3', '4'];
const cells = 321 * 241;
const recordBytes = 1 + 2 * cells;
const passNames = ['drawable', 'empty', 'faulted'];

function run(command, args) {
  const r = spawnSync(command, args, { encoding: 'utf8', maxBuffer: 1 << 20 });
  if (r.status !== 0) {
    console.error(`${command} ${args.join(' ')} failed (${r.status}): ${r.stderr}`);
    process.exit(1);
  }
  return Number(r.stdout.trim());
}

const dir = mkdtempSync(join(tmpdir(), 'morvanel-precision-'));
let pictures = 0, equalPictures = 0, cellsCompared = 0, equalCells = 0, passDiffer = 0;
let nativeSeconds = 0, webSeconds = 0;
const differing = [];
for (const seed of seeds) {
  const nativeOut = join(dir, `native-${seed}`), webOut = join(dir, `web-${seed}`);
  nativeSeconds += run(nativeTool, [seed, String(count), nativeOut]);
  webSeconds += run('node', ['--no-experimental-fetch', webTool, seed, String(count), webOut]);
  const a = readFileSync(nativeOut), b = readFileSync(webOut);
  for (let k = 0; k < count; ++k) {
    const at = k * recordBytes;
    const passA = a[at], passB = b[at];
    if (passA !== passB) {
      ++passDiffer;
      differing.push(`seed ${seed} draw ${k + 1}: pass ${passNames[passA]} on the desktop, ${passNames[passB]} on the web`);
    }
    // Every draw is compared cell by cell: pictures, empty passes, and the
    // cells a faulted pass leaves (none kept: 0 on both sides).
    ++pictures;
    let same = 0;
    for (let c = 0; c < cells; ++c) {
      const p = at + 1 + 2 * c;
      if (a[p] === b[p] && a[p + 1] === b[p + 1]) ++same;
    }
    cellsCompared += cells;
    equalCells += same;
    if (same === cells) ++equalPictures;
    else differing.push(`seed ${seed} draw ${k + 1}: ${cells - same} cells differ`);
  }
}
rmSync(dir, { recursive: true, force: true });

const draws = count * seeds.length;
const perPicture = (s) => (1000 * s / draws).toFixed(2);
console.log(`draws: ${draws} (seeds ${seeds.join(' ')}, ${count} each); draws compared cell by cell: ${pictures}`);
console.log(`equal cells: ${equalCells} of ${cellsCompared} (${(100 * equalCells / cellsCompared).toFixed(6)} %)`);
console.log(`equal draws: ${equalPictures} of ${pictures}; passes that differ: ${passDiffer}`);
for (const line of differing.slice(0, 20)) console.log(`  ${line}`);
console.log(`time per draw: desktop ${perPicture(nativeSeconds)} ms, web ${perPicture(webSeconds)} ms, ` +
            `ratio ${(webSeconds / nativeSeconds).toFixed(2)}`);
