// The gallery: every record of the browser's parameter file as a thumbnail
// with its number, computed off the page's thread; records without a
// picture and a file that cannot be read to its end are marked; a file from
// disk is shown without touching the browser's; the gallery follows the
// browser's file; a click opens the record's viewer link; a file of 200 000
// records is shown a screen at a time, with only the tiles near the view in
// the document; a file that is no parameter file is refused in words.
'use strict';

const { test } = require('node:test');
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const h = require('./harness');
const { decodePng } = require('./images');
const { writeLongFile } = require('./long-file');

const THUMB_WIDTH = 160;
const THUMB_HEIGHT = 120;

// The gallery's reduction of a 640 x 480 picture to 160 x 120: output
// column u of the left half is column 4u, of the right half its mirror
// image 639 - 4 (159 - u); rows likewise.
function thumbnail(picture) {
  const source = (u, size, full) => (u < size / 2 ? 4 * u : full - 1 - 4 * (size - 1 - u));
  const out = new Uint8Array(THUMB_WIDTH * THUMB_HEIGHT);
  for (let v = 0; v < THUMB_HEIGHT; ++v) {
    const row = source(v, THUMB_HEIGHT, h.HEIGHT);
    for (let u = 0; u < THUMB_WIDTH; ++u) out[v * THUMB_WIDTH + u] = picture[row * h.WIDTH + source(u, THUMB_WIDTH, h.WIDTH)];
  }
  return out;
}

// A page of the program with `file` as the browser's parameter file.
async function programWithFile(session, fileName) {
  const page = await session.newPage();
  await h.openProgram(session, page, `program=nl&clock=${h.CLOCK}`);
  await (await page.$('#picker')).uploadFile(fileName);
  await page.waitForFunction(() => window.morvanelPage.runs === 2 && window.morvanelPage.running, { timeout: 30000 });
  return page;
}

async function waitForFill(page, total, timeout = 480000) {
  await page.waitForFunction((n) => {
    const g = window.morvanelGallery;
    return g.total === n && g.done === n && !g.filling;
  }, { timeout, polling: 200 }, total);
}

// The numbers of the record line in a viewer link (#r=...), as values: a
// link writes them in the exact form (0.26028 for the file's .26028).
function numbersOf(link) {
  return decodeURIComponent(link.hash.slice(3)).split(/[\s,]+/).map(Number);
}

function valuesOf(line) {
  return line.trim().split(/ +/).map(Number);
}

// The tiles in the document, in its order; with `visible`, only those
// inside the gallery's view (below its bar).
async function tiles(page, visible = false) {
  return page.$$eval('#gallery-grid > li', (items, visible) => {
    const view = document.getElementById('gallery');
    const top = document.getElementById('gallery-bar').getBoundingClientRect().bottom;
    const bottom = view.getBoundingClientRect().bottom;
    return items.filter((li) => {
      const r = li.getBoundingClientRect();
      return !visible || (r.bottom > top && r.top < bottom);
    }).map((li) => ({
      index: Number(li.dataset.index),
      number: li.querySelector('.number').textContent,
      href: li.querySelector('a') ? li.querySelector('a').getAttribute('href') : null,
      mark: li.querySelector('.mark') ? li.querySelector('.mark').textContent : null,
      rect: (({ left, top, bottom }) => ({ left, top, bottom }))(li.getBoundingClientRect()),
    }));
  }, visible);
}

// Scrolls the gallery (to a share of its length, or by screens) and waits
// until the tiles on the screen have their pictures.
async function scrollGallery(page, to) {
  await page.evaluate((to) => new Promise((resolve) => {
    const view = document.getElementById('gallery');
    view.scrollTop = to.part !== undefined ? to.part * (view.scrollHeight - view.clientHeight)
                                           : view.scrollTop + to.screens * (view.clientHeight - 200);
    // The scroll's event comes before the next frame, in which the gallery
    // places its tiles.
    requestAnimationFrame(() => requestAnimationFrame(resolve));
  }), to);
  await page.waitForFunction(() => !window.morvanelGallery.filling, { timeout: 120000, polling: 50 });
}

// Every tile of the gallery from the top to the end, one screen after the
// other, each with the colour numbers of its picture.
async function everyTile(page) {
  await scrollGallery(page, { part: 0 });
  const seen = new Map();
  for (;;) {
    const shown = await tiles(page, true);
    const colours = await h.pictureColours(page, shown.map((t) => `#gallery-grid > li[data-index="${t.index}"] img`).join(', ') || 'none');
    let c = 0;
    for (const t of shown) seen.set(t.index, { ...t, picture: t.mark === null ? colours[c++] : null });
    const atEnd = await page.evaluate(() => {
      const view = document.getElementById('gallery');
      return view.scrollTop + view.clientHeight >= view.scrollHeight - 1;
    });
    if (atEnd) break;
    await scrollGallery(page, { screens: 1 });
  }
  return [...seen.values()].sort((a, b) => a.index - b.index);
}

test('300 records fill the gallery in order, each its picture reduced, while the page keeps answering', async () => {
  const dir = h.scratchDir('gallery');
  const fileName = path.join(dir, 'MORVANEL.txt');
  h.render(['--seed', '1987', '--count', '300', '--params', fileName]);
  h.render(['--file', fileName, '--all', '--out', path.join(dir, 'png')]);
  const lines = fs.readFileSync(fileName, 'latin1').split('\r\n').slice(2, 302);

  await h.withBrowser(async (session) => {
    const page = await programWithFile(session, fileName);
    // A timer on the page, to see that it keeps running while the gallery fills.
    await page.evaluate(() => {
      window.ticks = [];
      setInterval(() => window.ticks.push(performance.now()), 50);
    });
    await page.click('#gallery-button');
    await waitForFill(page, 300);

    const shown = await everyTile(page);
    assert.deepStrictEqual(shown.map((t) => t.number), lines.map((_, k) => String(k + 1)), 'every record, in order');
    shown.forEach((t, k) => {
      assert.strictEqual(t.mark, null, `record ${k + 1} has its picture`);
      const link = new URL(t.href, session.url);
      assert.strictEqual(link.search, '?program=nl');
      assert.ok(link.hash.startsWith('#r='), 'a viewer link');
      assert.deepStrictEqual(numbersOf(link), valuesOf(lines[k]),
                             `the link of record ${k + 1} holds its line`);
      const png = decodePng(fs.readFileSync(path.join(dir, 'png', String(k + 1).padStart(4, '0') + '.png')));
      const d = h.differences(t.picture, thumbnail(png.pixels));
      assert.strictEqual(d.count, 0, `record ${k + 1}: ${d.count} pixels of the thumbnail differ`);
    });

    // The timer ran all through the fill: no long stretch without a tick.
    const { started, finished } = await page.evaluate(() => window.morvanelGallery);
    const ticks = (await page.evaluate(() => window.ticks)).filter((t) => t >= started && t <= finished);
    const times = [started, ...ticks, finished];
    const longest = Math.max(...times.slice(1).map((t, k) => t - times[k]));
    console.log(`300 thumbnails in ${((finished - started) / 1000).toFixed(1)} s; ${ticks.length} ticks, ` +
                `the longest gap ${longest.toFixed(0)} ms`);
    assert.ok(finished - started > 0 && ticks.length > 0, 'the timer ran during the fill');
    // Pictures computed on the page's own thread would stop the timer for
    // most of the fill; a loaded machine only delays single ticks.
    const bound = Math.max(2000, (finished - started) / 4);
    assert.ok(longest < bound, `the page stood still for ${longest.toFixed(0)} ms`);

    // The gallery as the README shows it (docs/web-gallery.png comes from here).
    if (process.env.MORVANEL_WEB_SHOTS) {
      await page.setViewport({ width: 760, height: 460 });
      await scrollGallery(page, { part: 0 });
      await page.screenshot({ path: path.join(process.env.MORVANEL_WEB_SHOTS, 'web-gallery.png') });
    }
  });
});

test('marks, a read error, a file from disk, following the browser file, Escape, the viewer link and back', async () => {
  const dir = h.scratchDir('gallery');
  const seeded = path.join(dir, 'seeded.txt');
  h.render(['--seed', '7', '--count', '3', '--params', seeded]);
  const [header, empty, first, second, third] = fs.readFileSync(seeded, 'latin1').split('\r\n');
  // Record 2 with kl 0 has no picture; the fourth record ends early.
  const noPicture = second.trim().split(/ +/).slice(0, 12).concat(['0', '5']).join(' ');
  const disk = path.join(dir, 'disk.txt');
  fs.writeFileSync(disk, [header, empty, first, noPicture, third, '4 1 2 3', ''].join('\r\n'), 'latin1');
  const replacement = path.join(dir, 'replacement.txt');
  fs.writeFileSync(replacement, [header, empty, third, first, ''].join('\r\n'), 'latin1');

  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await h.openProgram(session, page, `program=nl&clock=${h.CLOCK}`);
    await h.afterBeeps(page, 1); // help page 1 waits for a key
    await page.click('#gallery-button');
    await page.waitForFunction(() => window.morvanelGallery.open && !window.morvanelGallery.filling);
    assert.match(await page.$eval('#gallery-status', (e) => e.textContent), /nog geen records in MORVANEL\.txt/);
    assert.match(page.url(), /[?&]gallery$/, 'the address keeps the gallery open');

    // A key typed in the gallery is not the program's: one that reached
    // the program would end help page 1's wait at once.
    await page.waitForFunction(() => window.morvanelPage.waiting, { timeout: 30000 });
    await h.press(page, 'x');
    assert.strictEqual(await page.evaluate(() => window.morvanelPage.waiting), true, 'the program did not get the key');
    assert.strictEqual((await h.tones(page)).length, 1, 'the program did not get the key');

    // A file from disk: its records and marks; the browser's file stays.
    const before = await page.evaluate(() => Array.from(window.morvanelPage.parameterFile()));
    await (await page.$('#gallery-picker')).uploadFile(disk);
    await waitForFill(page, 3, 60000);
    const shown = await tiles(page);
    assert.deepStrictEqual(shown.map((t) => t.number), ['1', '2', '3']);
    assert.strictEqual(shown[1].href, null, 'no link for a record without a picture');
    assert.match(shown[1].mark, /kl is 0, below 1/);
    assert.ok(shown[0].href && shown[2].href && !shown[0].mark && !shown[2].mark);
    const error = await page.$eval('#gallery-error', (e) => (e.hidden ? '' : e.textContent));
    assert.match(error, /^disk\.txt \(van schijf\): the 4th record cannot be read; the records after it are left out: record 4 ends/);
    assert.match(await page.$eval('#gallery-status', (e) => e.textContent), /3 records, 1 zonder plaatje/);
    assert.deepStrictEqual(await page.evaluate(() => Array.from(window.morvanelPage.parameterFile())), before);
    assert.strictEqual(await page.evaluate(() => window.morvanelPage.runs), 1, 'the program was left running');

    // Back to the browser's file; Escape returns to the program, which
    // then has the keys again: ENTER after the first picture saves it.
    await page.click('#gallery-back-to-browser');
    await page.waitForFunction(() => window.morvanelGallery.source === 'browser' && window.morvanelGallery.total === 0);
    await h.press(page, 'Escape');
    assert.strictEqual(await page.evaluate(() => window.morvanelGallery.open), false);
    assert.doesNotMatch(page.url(), /gallery/);
    await h.saveFirstRecord(page);
    await page.click('#gallery-button');
    await waitForFill(page, 1, 60000);
    assert.deepStrictEqual((await tiles(page)).map((t) => t.number), ['1'], 'the saved record');

    // Open gallery, new browser file: it follows.
    page.answer = 'accept';
    await (await page.$('#picker')).uploadFile(replacement);
    await waitForFill(page, 2, 60000);
    const followed = await tiles(page);
    assert.deepStrictEqual(followed.map((t) => t.number), ['3', '1']);

    // A click on a thumbnail goes to its viewer link; what the viewer saves
    // is in the gallery on the way back.
    await Promise.all([page.waitForNavigation(), page.click('#gallery-grid > li:nth-child(2) a')]);
    const link = new URL(page.url());
    assert.strictEqual(link.search, '?program=nl');
    assert.deepStrictEqual(numbersOf(link), valuesOf(first));
    await page.waitForSelector('#viewer-save:not([disabled])', { visible: true, timeout: 30000 });
    await page.click('#viewer-save');
    // The last record is numbered 1, so the saved one is 2.
    await page.waitForFunction(() => window.morvanelPage.viewer.saved === 2, { timeout: 30000 });
    await page.goBack();
    await page.waitForFunction(() => window.morvanelGallery && window.morvanelGallery.open, { timeout: 30000 });
    await waitForFill(page, 3, 60000);
    assert.deepStrictEqual((await tiles(page)).map((t) => t.number), ['3', '1', '2']);
  });
});

test('200 000 records: the first screen at once, any part of the file a scroll away, few tiles in the document', async () => {
  const dir = h.scratchDir('gallery');
  const fileName = path.join(dir, 'long.txt');
  const total = 200000;
  const designs = writeLongFile(fileName, total);

  await h.withBrowser(async (session) => {
    for (const viewport of [{ width: 1280, height: 800 }, { width: 390, height: 844, isMobile: true, hasTouch: true }]) {
      const page = await session.newPage();
      await page.setViewport(viewport);
      await h.openProgram(session, page, `program=nl&clock=${h.CLOCK}`);
      await page.click('#gallery-button');
      await page.waitForFunction(() => window.morvanelGallery.open && !window.morvanelGallery.filling);
      await (await page.$('#gallery-picker')).uploadFile(fileName);
      await page.waitForFunction(() => window.morvanelGallery.firstScreen > 0, { timeout: 120000, polling: 50 });
      await page.waitForFunction((n) => window.morvanelGallery.total === n && !window.morvanelGallery.reading,
                                 { timeout: 120000, polling: 100 }, total);
      const read = await page.evaluate(() => window.morvanelGallery);
      console.log(`${viewport.width} x ${viewport.height}: the first screen of ${total} records in ` +
                  `${(read.firstScreen / 1000).toFixed(2)} s, the whole file read in ${(read.readTime / 1000).toFixed(2)} s`);
      await page.waitForFunction(() => /200000 records; de plaatjes worden berekend zodra ze in beeld komen/
        .test(document.getElementById('gallery-status').textContent), { timeout: 30000 });
      assert.strictEqual(await page.$eval('#gallery-error', (e) => e.hidden), true);

      // At the top, the middle and the end, the tiles on the screen are the
      // records there, in order, row by row, each with its own line.
      for (const part of [0, 0.5, 1]) {
        await scrollGallery(page, { part });
        const shown = await tiles(page, true);
        const where = `${viewport.width} px wide, ${part} of the way`;
        assert.ok(shown.length >= 2, `${where}: tiles on the screen`);
        const start = shown[0].index;
        assert.deepStrictEqual(shown.map((t) => t.number), shown.map((_, k) => String(start + k + 1)), `${where}: records in order`);
        const middle = Math.round(part * total);
        assert.ok(Math.abs(start + shown.length / 2 - middle) <= shown.length, `${where}: record ${start + 1} is on the screen`);
        for (const t of shown) {
          if (t.mark !== null) continue;
          // The line past its number (a link writes one within 16 bits).
          const values = numbersOf(new URL(t.href, session.url)).slice(1);
          assert.deepStrictEqual(values, valuesOf(designs[t.index % designs.length]), `${where}: the line of record ${t.index + 1}`);
        }
        for (let k = 1; k < shown.length; ++k) {
          const [a, b] = [shown[k - 1].rect, shown[k].rect];
          assert.ok(b.top > a.top || (b.top === a.top && b.left > a.left), `${where}: tile ${k} after tile ${k - 1}`);
        }
        if (part === 1) {
          assert.strictEqual(shown[shown.length - 1].number, String(total), 'the last record at the end');
          const bottom = await page.$eval('#gallery', (e) => e.getBoundingClientRect().bottom);
          assert.ok(shown[shown.length - 1].rect.bottom <= bottom, 'the last tile is on the screen');
        }
        const g = await page.evaluate(() => ({ ...window.morvanelGallery, tiles: document.querySelectorAll('#gallery-grid > li').length }));
        assert.ok(g.tiles <= 3 * shown.length + 20, `${where}: ${g.tiles} tiles in the document for ${shown.length} on the screen`);
        assert.ok(g.done <= g.keep, `${where}: ${g.done} thumbnails kept`);
      }
      await page.close();
    }
  });
});

test('a one-line file of 20 MB is refused in words, and one of numbers is shown as the records they make', async () => {
  const dir = h.scratchDir('gallery');
  const digits = path.join(dir, 'digits.txt');
  fs.writeFileSync(digits, '1234567890'.repeat(2000000));
  // The reader takes the numbers of a record from wherever they stand:
  // one line of them is many records, and the last one is cut short.
  const numbers = path.join(dir, 'numbers.txt');
  fs.writeFileSync(numbers, 'nr fig\r\n\r\n' + Array(2000000).fill('7').join(' '));

  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await h.openProgram(session, page, `program=nl&clock=${h.CLOCK}`);
    await page.click('#gallery-button');
    await page.waitForFunction(() => window.morvanelGallery.open && !window.morvanelGallery.filling);

    await (await page.$('#gallery-picker')).uploadFile(digits);
    await page.waitForFunction(() => window.morvanelGallery.name.startsWith('digits') && !window.morvanelGallery.reading &&
                               !window.morvanelGallery.filling, { timeout: 120000, polling: 100 });
    assert.strictEqual(await page.$eval('#gallery-status', (e) => e.textContent), 'digits.txt (van schijf): 0 records.');
    assert.match(await page.$eval('#gallery-error', (e) => e.textContent), /^digits\.txt \(van schijf\): it cannot be read: it ends too early/);
    assert.strictEqual(await page.$$eval('#gallery-grid > li', (items) => items.length), 0);

    await (await page.$('#gallery-picker')).uploadFile(numbers);
    // 2 000 000 numbers, 21 to a record of 7 colours.
    const total = Math.floor(2000000 / 21);
    await page.waitForFunction((n) => window.morvanelGallery.total === n && !window.morvanelGallery.reading &&
                               !window.morvanelGallery.filling, { timeout: 120000, polling: 100 }, total);
    assert.match(await page.$eval('#gallery-error', (e) => e.textContent),
                 new RegExp(`^numbers\\.txt \\(van schijf\\): the ${total + 1}th record cannot be read; the records after it are left out: it ends too early`));
    const shown = await tiles(page, true);
    assert.ok(shown.length > 0 && shown.every((t) => t.number === '7'), 'records numbered 7');
    assert.match(shown[0].mark, /^Geen plaatje: /);
  });
});
