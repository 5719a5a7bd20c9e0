// The site without a network: after one visit the service worker holds the
// site's files, so that with the server gone a reload shows the program and
// a shared picture's link its picture; it keeps the site's own files and
// nothing else. A new build is a new worker with a cache of its own: the
// page says a new version is ready, takes it when asked, and the old cache
// goes.
//
// Chromium's offline emulation does not reliably cover the worker's own
// requests, so "off line" here is the test's server stopped.
'use strict';

const { test } = require('node:test');
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const h = require('./harness');
const { decodePng } = require('./images');
const { stamp } = require(path.join(h.REPO, 'tools', 'make-site.js'));

const WORKER_SOURCE = path.join(h.REPO, 'web', 'service-worker.js');
const RECORD = '  6   3  57  47  30 .51631 .50361 17.8016 0.35835    13     0   0  10     7  6  9  5 12 15 11  3 10  2 14 ';

// Once the service worker is active and its cache filled: the names of the
// caches and the addresses the site's cache holds.
async function cached(page) {
  return page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    const names = await caches.keys();
    const held = [];
    for (const name of names) {
      for (const r of await (await caches.open(name)).keys()) held.push(r.url);
    }
    return { names, held: held.sort() };
  });
}

// The files of a site folder by the addresses the worker keeps them at.
function siteAddresses(dir, url) {
  return fs.readdirSync(dir).filter((f) => f !== 'service-worker.js' && f !== 'preview.png')
    .map((f) => new URL(f === 'index.html' ? './' : f, url).href).sort();
}

test('after one visit, with the server stopped, the programs and a shared picture still open', async () => {
  const scratch = h.scratchDir('offline');
  const png = path.join(scratch, 'record.png');
  h.render(['--line', RECORD, '--out', png]);
  const want = decodePng(fs.readFileSync(png)).pixels;
  const link = 'program=nl#r=' + RECORD.trim().split(/ +/).join(',');
  const file = path.join(scratch, 'disk.txt');
  h.render(['--seed', '1987', '--count', '2', '--params', file]);

  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await h.openProgram(session, page, 'program=nl');
    const first = await cached(page);
    assert.strictEqual(first.names.length, 1, 'one cache');
    assert.match(first.names[0], /^morvanel-site-[0-9a-f]{20}$/);
    assert.deepStrictEqual(first.held, siteAddresses(h.SITE, session.url),
                           'the cache holds the site\'s files, the page under its folder, and nothing else');

    await session.stopServer();
    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => window.morvanelPage && window.morvanelPage.running, { timeout: 30000 });
    for (const query of ['program=en', 'program=classic']) await h.openProgram(session, page, query);

    await page.goto(session.url + '?' + link, { waitUntil: 'load' });
    await page.waitForFunction(() => window.morvanelPage.viewer && window.morvanelPage.viewer.state === 'shown',
                               { timeout: 60000 });
    await h.waitForScreen(page, want, 'the shared picture off line');

    // The gallery's worker and its thumbnail module come from the cache too.
    await h.openProgram(session, page, 'program=nl');
    await page.click('#gallery-button');
    await (await page.$('#gallery-picker')).uploadFile(file);
    await page.waitForFunction(() => [...document.querySelectorAll('#gallery-grid img')]
      .some((i) => i.complete && i.naturalWidth > 0), { timeout: 60000 });
  });
});

test('a new build takes a new cache: the page says so, takes it when asked, and the old cache goes', async () => {
  const site = h.scratchDir('site');
  for (const f of fs.readdirSync(h.SITE)) fs.copyFileSync(path.join(h.SITE, f), path.join(site, f));
  const before = stamp(site, WORKER_SOURCE);
  assert.strictEqual(stamp(site, WORKER_SOURCE), before, 'the same files, the same name');

  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await h.openProgram(session, page, 'program=en');
    assert.deepStrictEqual((await cached(page)).names, ['morvanel-site-' + before]);
    // A second tab of the site, served by the same worker.
    const other = await session.newPage();
    await h.openProgram(session, other, 'program=nl');

    // A new build: one page file changed.
    fs.appendFileSync(path.join(site, 'morvanel-page.css'), '\n/* the next build */\n');
    const after = stamp(site, WORKER_SOURCE);
    assert.notStrictEqual(after, before, 'a changed file, a new name');

    await page.bringToFront();
    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => /new version/.test(document.getElementById('notice').textContent),
                               { timeout: 60000 });
    // Until it is taken, the page runs the build it started with.
    assert.deepStrictEqual((await cached(page)).names.sort(), ['morvanel-site-' + after, 'morvanel-site-' + before].sort());
    await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#notice button')]);
    await page.waitForFunction(() => window.morvanelPage && window.morvanelPage.running, { timeout: 30000 });
    assert.deepStrictEqual((await cached(page)).names, ['morvanel-site-' + after], 'the old cache is gone');
    const css = await page.evaluate(async () => (await fetch('morvanel-page.css')).text());
    assert.match(css, /the next build/, 'the page is the new build');

    // The other tab, now served by the new worker, offers the reload in its
    // own language, which loads the new build there too.
    await other.bringToFront();
    await other.waitForFunction(() => /nieuwe versie/.test(document.getElementById('notice').textContent),
                                { timeout: 30000 });
    await Promise.all([other.waitForNavigation({ waitUntil: 'load' }), other.click('#notice button')]);
    await other.waitForFunction(() => window.morvanelPage && window.morvanelPage.running, { timeout: 30000 });
    assert.match(await other.evaluate(async () => (await fetch('morvanel-page.css')).text()), /the next build/);
  }, { site });
});
