// The page's gallery in headless Chromium: how long 1 000 seeded records
// take to fill it, and for a file of 200 000 records the time to the
// first screen of pictures, the longest main-thread task while scrolling
// through it, the tiles in the document and the JavaScript heap.
// The worker count is the page's own (4 on a machine of 5 threads or more).
// Figures only, no goals checked: node bench/web/gallery.js [RUNS]
// (needs build/ with morvanel-render and build-web/, as make test does).
'use strict';

const fs = require('fs');
const path = require('path');
const h = require('../../tests/web/harness');
const { writeLongFile } = require('../../tests/web/long-file');

const RUNS = Number(process.argv[2] || 3);

function summary(values, unit, digits = 2) {
  const sorted = [...values].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  return `min ${sorted[0].toFixed(digits)} ${unit}, median ${median.toFixed(digits)} ${unit} (${values.length} runs)`;
}

// A page of the program with the gallery open on a file from disk.
async function galleryOf(session, fileName, total) {
  const page = await session.newPage();
  await h.openProgram(session, page, `program=nl&clock=${h.CLOCK}`);
  await page.click('#gallery-button');
  await page.waitForFunction(() => window.morvanelGallery.open && !window.morvanelGallery.filling);
  // Long tasks (50 ms and more) as Chromium reports them, and the longest
  // gap between the ticks of a 5 ms timer, which any task delays.
  await page.evaluate(() => {
    window.longest = 0;
    window.gap = 0;
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.longest = Math.max(window.longest, e.duration);
    }).observe({ type: 'longtask', buffered: false });
    let last = performance.now();
    setInterval(() => {
      const now = performance.now();
      window.gap = Math.max(window.gap, now - last);
      last = now;
    }, 5);
  });
  await (await page.$('#gallery-picker')).uploadFile(fileName);
  await page.waitForFunction((n) => {
    const g = window.morvanelGallery;
    return g.total === n && !g.reading && !g.filling;
  }, { timeout: 600000, polling: 100 }, total);
  return page;
}

async function heapMegabytes(page) {
  const session = await page.createCDPSession();
  await session.send('Performance.enable');
  await session.send('HeapProfiler.collectGarbage');
  const { metrics } = await session.send('Performance.getMetrics');
  return metrics.find((m) => m.name === 'JSHeapUsedSize').value / 1e6;
}

async function thousand(session, fileName) {
  const page = await galleryOf(session, fileName, 1000);
  const g = await page.evaluate(() => window.morvanelGallery);
  await page.close();
  return { wall: (g.finished - g.started) / 1000, module: g.computing / 1000 };
}

async function long(session, fileName) {
  const page = await galleryOf(session, fileName, 200000);
  const first = await page.evaluate(() => window.morvanelGallery.firstScreen);
  const read = await page.evaluate(() => ({ longest: window.longest, gap: window.gap }));
  await page.evaluate(() => {
    window.longest = 0;
    window.gap = 0;
  });
  // Down through the file a screen at a time for a while, then jumps to
  // the middle and the end, each time until the screen has its pictures.
  for (const to of [...Array(20).keys()].map((k) => ({ screens: k + 1 })).concat([{ part: 0.5 }, { part: 1 }])) {
    await page.evaluate((to) => {
      const view = document.getElementById('gallery');
      view.scrollTop = to.part !== undefined ? to.part * (view.scrollHeight - view.clientHeight)
                                             : to.screens * view.clientHeight;
    }, to);
    await page.waitForFunction(() => !window.morvanelGallery.filling, { timeout: 120000, polling: 50 });
  }
  const scroll = await page.evaluate(() => ({ longest: window.longest, gap: window.gap }));
  const tiles = await page.evaluate(() => document.querySelectorAll('#gallery-grid > li').length);
  const heap = await heapMegabytes(page);
  await page.close();
  return { first, read, scroll, tiles, heap };
}

(async () => {
  const dir = h.scratchDir('gallery-bench');
  const seeded = path.join(dir, 'thousand.txt');
  h.render(['--seed', '1987', '--count', '1000', '--params', seeded]);
  const longName = path.join(dir, 'long.txt');
  writeLongFile(longName, 200000);
  await h.withBrowser(async (session) => {
    const workers = await (async () => {
      const page = await session.newPage();
      const n = await page.evaluate(() => Math.max(1, Math.min(4, (navigator.hardwareConcurrency || 2) - 1)));
      await page.close();
      return n;
    })();
    const fills = [];
    for (let k = 0; k < RUNS; ++k) fills.push(await thousand(session, seeded));
    console.log(`gallery: 1 000 seeded records with ${workers} workers: ${summary(fills.map((f) => f.wall), 's')}`);
    // The rest of the wall time is the page's and the workers' own work.
    console.log(`gallery: of which the workers spent in the engine's module: ` +
                `${summary(fills.map((f) => (100 * f.module) / (workers * f.wall)), '%', 0)} of ${workers} x the wall time`);
    const runs = [];
    for (let k = 0; k < RUNS; ++k) runs.push(await long(session, longName));
    console.log(`gallery: 200 000 records, first screen: ${summary(runs.map((r) => r.first / 1000), 's')}`);
    for (const [what, key] of [['reading', 'read'], ['scrolling', 'scroll']]) {
      console.log(`gallery: 200 000 records, while ${what}: the longest long task (0: none of 50 ms) ` +
                  `${summary(runs.map((r) => r[key].longest), 'ms', 0)}; the longest gap of a 5 ms timer ` +
                  `${summary(runs.map((r) => r[key].gap), 'ms', 0)}`);
    }
    console.log(`gallery: 200 000 records, tiles in the document: ${summary(runs.map((r) => r.tiles), '', 0)}`);
    console.log(`gallery: 200 000 records, JS heap of the page after scrolling: ${summary(runs.map((r) => r.heap), 'MB', 1)}`);
  });
  fs.rmSync(dir, { recursive: true, force: true });
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
