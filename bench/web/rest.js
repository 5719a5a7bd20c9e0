// The resting page in headless Chromium: the main thread's share (Chrome's
// TaskDuration over wall time) on the help page and on a paused picture,
// against the goal of at most 2 %. Figures only: node bench/web/rest.js [RUNS]
// (needs build/ and build-web/, as make test does).
'use strict';

const h = require('../../tests/web/harness');
const { restingShare, onHelpPage, toPausedPicture } = require('../../tests/web/resting');

const RUNS = Number(process.argv[2] || 3);

function summary(shares) {
  const sorted = [...shares].sort((a, b) => a - b);
  const pc = (x) => (100 * x).toFixed(2) + ' %';
  return `min ${pc(sorted[0])}, median ${pc(sorted[Math.floor(sorted.length / 2)])} (${shares.length} runs; goal at most 2 %)`;
}

async function main() {
  const help = [];
  const paused = [];
  for (let run = 0; run < RUNS; ++run) {
    await h.withBrowser(async (session) => {
      const page = await onHelpPage(session);
      help.push((await restingShare(page)).share);
      await toPausedPicture(page);
      paused.push((await restingShare(page)).share);
    });
  }
  console.log('resting page, main thread on the help page: ' + summary(help));
  console.log('resting page, main thread on a paused picture: ' + summary(paused));
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
