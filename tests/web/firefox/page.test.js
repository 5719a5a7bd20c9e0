// The page in Firefox ESR, driven over WebDriver BiDi: the cases where the
// engines differ (the canvas read back pixel for pixel, key events, the kept
// file in IndexedDB over a reload, downloads, the link's fragment, the
// gallery's worker, a phone-sized viewport), each checked against the
// desktop program or morvanel-render. Chromium runs the full set of web
// tests; this file runs only these in the second engine.
'use strict';

const { test } = require('node:test');
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const h = require('../harness');
const { decodePng } = require('../images');

const missing = h.firefoxMissing();
if (missing) console.log(`${path.basename(__filename)}: Skipped\nskipped: ${missing}`);

function inFirefox(name, body) {
  test(name, { skip: missing || false }, () => h.withBrowser(body, { browser: 'firefox' }));
}

// What morvanel-render --line makes of a record line.
function rendered(line) {
  const dir = h.scratchDir('render');
  const png = path.join(dir, 'p.png');
  h.render(['--line', line, '--out', png]);
  return decodePng(fs.readFileSync(png)).pixels;
}

function records(file) {
  return file.toString('latin1').split('\r\n').slice(2).filter((l) => l !== '');
}

// The gallery's 160 x 120 thumbnail of a 640 x 480 picture: the left half
// of every fourth column and row, the right half mirrored.
function thumbnail(picture) {
  const source = (u, size, full) => (u < size / 2 ? 4 * u : full - 1 - 4 * (size - 1 - u));
  const out = new Uint8Array(160 * 120);
  for (let v = 0; v < 120; ++v) {
    for (let u = 0; u < 160; ++u) out[v * 160 + u] = picture[source(v, 120, h.HEIGHT) * h.WIDTH + source(u, 160, h.WIDTH)];
  }
  return out;
}

inFirefox('help pages of both languages as the desktop draws them', async (session) => {
  console.log('browser: ' + (await session.browser.version()));
  for (const program of ['nl', 'en']) {
    const page1 = h.reference(program, []).screen;
    const page2 = h.reference(program, ['1=x']).screen;
    const page = await session.newPage();
    await h.openProgram(session, page, `program=${program}&clock=${h.CLOCK}`);
    await h.waitForScreen(page, page1, `${program}: help page 1`);
    await h.afterBeeps(page, 1);
    await h.press(page, 'x');
    await h.waitForScreen(page, page2, `${program}: help page 2`);
    await page.close();
  }
});

inFirefox('F1 steps and a key pauses: the paused picture and the tones are the desktop\'s', async (session) => {
  const desktop = h.reference('nl', ['1=x', '2=y<F1>p']);
  const page = await session.newPage();
  await h.openProgram(session, page, `program=nl&clock=${h.CLOCK}`);
  await h.toHelpPage2(page);
  await h.press(page, 'y', 'F1', 'p');
  await h.afterBeeps(page, desktop.tones.length, 60000);
  const shown = await h.waitForScreen(page, desktop.screen, 'the paused picture');
  assert.deepStrictEqual(await h.tones(page), desktop.tones);
  // The desktop's screen is mirror-symmetric; so, then, is the page's.
  let asymmetric = 0;
  for (let r = 0; r < h.HEIGHT; ++r) {
    for (let c = 0; c < h.WIDTH; ++c) {
      const v = shown[r * h.WIDTH + c];
      if (v !== shown[r * h.WIDTH + (h.WIDTH - 1 - c)] || v !== shown[(h.HEIGHT - 1 - r) * h.WIDTH + c]) ++asymmetric;
    }
  }
  assert.strictEqual(asymmetric, 0, 'pixels without their mirror image');
  assert.ok(shown.some((v) => v !== 0), 'a picture was drawn');
});

inFirefox('ENTER saves; the record is kept over a reload, recall shows it, Download gives the desktop bytes', async (session) => {
  const saved = h.reference('nl', ['1=x', '2=y<ENTER>']);
  const recalled = h.reference('nl', ['1=x', '2=y-', '30=q', '31=1<ENTER>'], { dir: saved.dir });
  const page = await session.newPage();
  await h.openProgram(session, page, `program=nl&clock=${h.CLOCK}`);
  await h.toHelpPage2(page);
  await h.press(page, 'y', 'Enter');
  await h.waitForRecords(page, 1);
  const get = await h.downloadsTo(page, null);
  assert.deepStrictEqual(await get('#download', 'MORVANEL.txt'), saved.file);

  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.morvanelPage.running, { timeout: 30000 });
  await h.waitForRecords(page, 1);
  assert.strictEqual(await page.evaluate(() => window.morvanelPage.storage), 'kept');
  assert.deepStrictEqual(Buffer.from(await page.evaluate(() => Array.from(window.morvanelPage.parameterFile()))),
                         saved.file, 'the kept file');
  await h.toHelpPage2(page);
  await h.press(page, 'y', '-');
  await h.afterBeeps(page, 3);
  await h.press(page, 'q');
  await h.untilWaiting(page); // for the number
  await h.press(page, '1', 'Enter');
  await h.waitForScreen(page, recalled.screen, 'the recall dialog with record 1');
});

inFirefox('a share link shows the picture morvanel-render draws; its PNG download is that picture', async (session) => {
  const record = records(h.reference('nl', ['1=x', '2=y<ENTER>']).file)[0];
  const want = rendered(record);
  const page = await session.newPage();
  await page.goto(session.url + '?program=nl#r=' + record.trim().split(/ +/).join(','), { waitUntil: 'load' });
  await page.waitForFunction(() => window.morvanelPage.viewer && window.morvanelPage.viewer.state === 'shown',
                             { timeout: 60000 });
  await h.waitForScreen(page, want, 'the viewer\'s picture');
  // The viewer writes the link's record in the exact form: the same values.
  const values = (line) => line.trim().split(/ +/).map(Number);
  const line = await page.$eval('#viewer-line', (p) => p.textContent);
  assert.deepStrictEqual(values(line), values(record));
  const get = await h.downloadsTo(page, null);
  const png = decodePng(await get('#viewer-png', 'morvanel-0001.png'));
  assert.deepStrictEqual([png.width, png.height], [h.WIDTH, h.HEIGHT]);
  assert.ok(Buffer.from(png.pixels).equals(Buffer.from(want)), 'the PNG is the picture');
  assert.strictEqual(png.texts['MORVANEL record'], line, 'the PNG carries the record');
});

inFirefox('the gallery of a small file: every record its thumbnail, in order', async (session) => {
  const dir = h.scratchDir('gallery');
  const fileName = path.join(dir, 'MORVANEL.txt');
  h.render(['--seed', '7', '--count', '3', '--params', fileName]);
  h.render(['--file', fileName, '--all', '--out', path.join(dir, 'png')]);
  const page = await session.newPage();
  await h.openProgram(session, page, `program=nl&clock=${h.CLOCK}`);
  await (await page.$('#picker')).uploadFile(fileName);
  await page.waitForFunction(() => window.morvanelPage.runs === 2 && window.morvanelPage.running, { timeout: 30000 });
  await page.click('#gallery-button');
  await page.waitForFunction(() => {
    const g = window.morvanelGallery;
    return g.total === 3 && g.done === 3 && !g.filling;
  }, { timeout: 120000, polling: 200 });
  const numbers = await page.$$eval('#gallery-grid > li .number', (n) => n.map((e) => e.textContent));
  assert.deepStrictEqual(numbers, ['1', '2', '3']);
  const thumbs = await h.pictureColours(page, '#gallery-grid img');
  assert.strictEqual(thumbs.length, 3);
  thumbs.forEach((got, k) => {
    const png = decodePng(fs.readFileSync(path.join(dir, 'png', String(k + 1).padStart(4, '0') + '.png')));
    const d = h.differences(got, thumbnail(png.pixels));
    assert.strictEqual(d.count, 0, `record ${k + 1}: ${d.count} pixels of the thumbnail differ`);
  });
});

inFirefox('at a phone\'s size the screen fits the width, 4:3 and pixelated, without scrolling sideways', async (session) => {
  const page1 = h.reference('nl', []).screen;
  const page = await session.newPage();
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true });
  await h.openProgram(session, page, `program=nl&clock=${h.CLOCK}`);
  await h.waitForScreen(page, page1, 'help page 1');
  const shown = await page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, height: r.height,
             viewport: [innerWidth, innerHeight], ratio: devicePixelRatio,
             scrollWidth: document.documentElement.scrollWidth,
             rendering: getComputedStyle(document.getElementById('screen')).imageRendering };
  });
  assert.deepStrictEqual(shown.viewport, [390, 844]);
  assert.strictEqual(shown.ratio, 3);
  assert.ok(shown.left >= 0 && shown.right <= 390 && shown.top >= 0 && shown.bottom <= 844, JSON.stringify(shown));
  assert.ok(Math.abs(shown.width * 3 - shown.height * 4) < 4, `4:3: ${shown.width} x ${shown.height}`);
  assert.ok(shown.width > 0, 'the screen is shown');
  assert.strictEqual(shown.rendering, 'pixelated');
  assert.ok(shown.scrollWidth <= 390, `the page is ${shown.scrollWidth} px wide`);
});
