// Sharing a picture: "Share" after a picture gives a link with the exact
// values of the picture on the screen, whose viewer shows that very picture
// (as morvanel-render draws it), with PNG and GIF downloads of it; in the
// recall dialog the found record is shared as stored, and the viewer saves
// a record in the browser's file exactly as the desktop's ENTER would;
// links written before, with the file's 5 decimals, show what they always
// showed; links that hold no picture say so on the start page.
'use strict';

const { test } = require('node:test');
const assert = require('assert');
const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const h = require('./harness');
const { decodeGif, decodePng } = require('./images');

const RENDER = process.env.MORVANEL_RENDER || path.join(h.REPO, 'build', 'programs', 'morvanel-render');

// What morvanel-render --line makes of a record line: the picture and its GIF.
function rendered(line) {
  const dir = h.scratchDir('render');
  const png = path.join(dir, 'p.png');
  const gif = path.join(dir, 'p.gif');
  const run = spawnSync(RENDER, ['--line', line, '--out', png, '--animate', gif], { encoding: 'latin1' });
  if (run.status !== 0) throw new Error('morvanel-render failed: ' + run.stderr);
  return { picture: decodePng(fs.readFileSync(png)).pixels, gif: fs.readFileSync(gif) };
}

// The last record line of a parameter file.
function lastRecord(file) {
  const lines = file.toString('latin1').split('\r\n').filter((l) => l !== '');
  return lines[lines.length - 1];
}

async function downloads(page) {
  return h.downloadsTo(page, h.scratchDir('download'));
}

async function whenShareable(page) {
  await page.waitForFunction(() => !document.getElementById('share').disabled, { timeout: 30000 });
}

async function share(page) {
  await page.evaluate(() => { window.morvanelPage.sharedLink = ''; });
  await page.click('#share');
  await page.waitForFunction(() => window.morvanelPage.sharedLink, { timeout: 5000 });
  return page.evaluate(() => window.morvanelPage.sharedLink);
}

// The program waits in a pause, its picture offered to Share.
async function paused(page) {
  await page.waitForFunction(() => window.morvanelPage.waiting && !document.getElementById('share').disabled,
                             { timeout: 30000 });
}

// The numbers of a record line, as values (the exact form writes 0.31234
// where the parameter file writes .31234).
function valuesOf(line) {
  return line.trim().split(/[\s,]+/).map(Number);
}

async function viewerShown(page) {
  await page.waitForFunction(() => window.morvanelPage.viewer && window.morvanelPage.viewer.state === 'shown',
                             { timeout: 60000 });
}

test('Share on three paused pictures in turn: each link shows that very picture; PNG and GIF downloads', async () => {
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await page.browserContext().overridePermissions(new URL(session.url).origin,
                                                    ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
    await h.openProgram(session, page, `program=nl&clock=${h.CLOCK}`);
    assert.ok(await page.$eval('#share', (b) => b.disabled), 'nothing to share on the help pages');
    await h.toHelpPage2(page);
    await h.press(page, 'y', 'p');
    const shared = [];
    for (let k = 0; k < 3; ++k) {
      // The first key ends the pause and is dropped; the second pauses on
      // the picture drawn next.
      if (k > 0) await h.press(page, 'q', 'p');
      await paused(page);
      shared.push({ screen: await h.screen(page), link: await share(page) });
    }
    assert.notDeepStrictEqual(shared[0].screen, shared[1].screen, 'three pictures');
    assert.notDeepStrictEqual(shared[1].screen, shared[2].screen, 'three pictures');
    const { link } = shared[2];
    assert.strictEqual(await page.$eval('#share-link a', (a) => a.href), link, 'the link is on the page');
    const note = await page.$eval('#share-link', (p) => p.textContent);
    if (process.env.MORVANEL_WEB_DEBUG) console.log(note);
    assert.strictEqual(await page.evaluate(() => navigator.clipboard.readText()), link, 'and on the clipboard');
    // Short and readable: the record's numbers, separated by commas.
    assert.match(new URL(link).hash, /^#r=[-0-9.,]+$/, 'nothing escaped');

    for (const [k, s] of shared.entries()) {
      const viewer = await session.newPage();
      await viewer.goto(s.link, { waitUntil: 'load' });
      await viewerShown(viewer);
      await h.waitForScreen(viewer, s.screen, `picture ${k + 1} in the viewer`);
      const line = await viewer.$eval('#viewer-line', (p) => p.textContent);
      assert.strictEqual(new URL(s.link).hash, '#r=' + line.trim().split(/ +/).join(','), 'the link holds the line shown');
      if (k < 2) {
        await viewer.close();
        continue;
      }
      // The desktop's render tool draws the same picture of the line.
      const want = rendered(line);
      assert.ok(Buffer.from(want.picture).equals(Buffer.from(s.screen)), 'morvanel-render draws it too');

      const get = await downloads(viewer);
      const png = decodePng(await get('#viewer-png', 'morvanel-0001.png'));
      assert.deepStrictEqual([png.width, png.height], [h.WIDTH, h.HEIGHT]);
      assert.ok(Buffer.from(png.pixels).equals(Buffer.from(s.screen)), 'the PNG is the picture');
      assert.strictEqual(png.texts['MORVANEL record'], line, 'the PNG carries the record');

      const bytes = await get('#viewer-gif', 'morvanel-0001.gif');
      const gif = decodeGif(bytes);
      assert.deepStrictEqual([gif.width, gif.height, gif.loops, gif.colours.length], [h.WIDTH, h.HEIGHT, true, 16]);
      assert.strictEqual(gif.frames.length, 50);
      assert.strictEqual(gif.frames.reduce((sum, f) => sum + f.delay, 0), 500, 'two seconds of build-up, three held');
      assert.ok(Buffer.from(gif.frames[49].screen).equals(Buffer.from(s.screen)), 'the last frame is the picture');
      const painted = gif.frames.map((f) => f.screen.reduce((n, v) => n + (v !== 0), 0));
      assert.ok(painted.every((n, j) => j === 0 || n >= painted[j - 1]) && painted[0] < painted[49], 'it builds up');
      console.log(`GIF of the build-up: ${bytes.length} bytes; ` +
                  (bytes.equals(want.gif) ? 'the same bytes as' : 'other bytes than') + ' morvanel-render\'s');

      // Into a browser without a file of its own yet: the file is made, the record numbered 1.
      await viewer.click('#viewer-save');
      await viewer.waitForFunction(() => window.morvanelPage.viewer.saved === 1, { timeout: 30000 });

      // Replay paints it again from black.
      await viewer.click('#viewer-replay');
      await viewerShown(viewer);
      assert.strictEqual(await viewer.evaluate(() => window.morvanelPage.viewer.replays), 1);
      await h.waitForScreen(viewer, s.screen, 'the replayed picture');
    }
  });
});

test('the recall dialog shares the found record; the viewer saves it as the next record; Start', async () => {
  // The desktop's file after the first picture was saved, and as a second
  // ENTER on the same picture leaves it: the record again, numbered 2.
  const once = h.reference('nl', ['1=x', '2=y<ENTER>']).file;
  const record = lastRecord(once);
  assert.match(record, /^  1 /);
  const twice = Buffer.concat([once, Buffer.from(record.replace(/^  1 /, '  2 ') + '\r\n', 'latin1')]);
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await h.openProgram(session, page, `program=nl&clock=${h.CLOCK}`);
    await h.saveFirstRecord(page);
    // Recall on; the dialog starts with a beep and a wait for a key.
    await h.press(page, '-');
    await h.afterBeeps(page, 3);
    await h.press(page, 'q');
    await h.untilWaiting(page); // for the number
    assert.ok(await page.$eval('#share', (b) => b.disabled), 'nothing to share while the dialog asks');
    await h.press(page, '1', 'Enter');
    await whenShareable(page);
    const link = await share(page);
    assert.deepStrictEqual(valuesOf(decodeURIComponent(new URL(link).hash.slice(3))), valuesOf(record),
                           'the record as stored');

    await page.goto(link, { waitUntil: 'load' });
    await viewerShown(page);
    await h.waitForScreen(page, rendered(record).picture, 'the recalled record in the viewer');
    await page.click('#viewer-save');
    await page.waitForFunction(() => window.morvanelPage.viewer.saved === 2, { timeout: 30000 });
    assert.match(await page.$eval('#viewer-status', (p) => p.textContent), /Bewaard als record 2 van MORVANEL\.txt/);

    await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#viewer-start')]);
    await page.waitForFunction(() => window.morvanelPage.running && window.morvanelPage.records === 2,
                               { timeout: 30000 });
    const get = await downloads(page);
    const got = await get('#download', 'MORVANEL.txt');
    if (process.env.MORVANEL_WEB_DEBUG) console.log(JSON.stringify([got.toString('latin1'), twice.toString('latin1')]));
    assert.deepStrictEqual(got, twice, 'the bytes the desktop writes');
  });
});

test('a link that holds no picture says why on the start page', async () => {
  const good = '12,2,57,8,41,.31234,.06789,47.2500,0.26180,7,1,0,5,3,14,7,0,9,11';
  const cases = [
    { what: 'not URL-encoded', fragment: '#r=12,2,%E0%A4%A', says: /garbled/ },
    { what: 'words', fragment: '#r=' + good.replace('57', 'fifty'), says: /garbled \("f" is no part of a number\)/ },
    { what: 'cut off', fragment: '#r=' + good.split(',').slice(0, 16).join(','), says: /has 3 of the 6 colour entries/ },
    { what: 'no numbers', fragment: '#r=', says: /holds no numbers/ },
    { what: 'a value out of range', fragment: '#r=' + good.replace('12,2,57', '12,99999,57'), says: /overflow/ },
    { what: 'kl of 0', fragment: '#r=' + good.replace(',5,3,14,7,0,9,11', ',0,3'), says: /cannot be computed: kl is 0/ },
    { what: 'no formula', fragment: '#r=' + good.replace('2,57,8,41', '99,99,99,99'), says: /every cell value is 0/ },
    // Over a megabyte: refused before the module sees it.
    { what: 'too long', fragment: '#r=' + good + ',0'.repeat(600000), says: /its record is too long \(1200\d+ characters/ },
  ];
  await h.withBrowser(async (session) => {
    for (const c of cases) {
      const page = await session.newPage();
      await page.goto(session.url + '?program=en' + c.fragment, { waitUntil: 'load' });
      await page.waitForFunction(() => window.morvanelPage.viewer && window.morvanelPage.viewer.state === 'refused',
                                 { timeout: 30000 });
      const notice = await page.$eval('#notice', (n) => n.textContent);
      assert.match(notice, /^This link does not show a picture: /, c.what);
      assert.match(notice, c.says, c.what);
      assert.ok(await page.$eval('#start', (s) => !s.hidden), c.what + ': the start page');
      assert.ok(await page.$eval('#stage', (s) => s.hidden), c.what + ': no screen');
      assert.strictEqual(await page.evaluate(() => window.morvanelPage.running), false, c.what);
      await page.close();
    }
  });
});

test('a record line copied with its blanks opens, whatever the blanks became in the link', async () => {
  const numbers = '12,2,57,8,41,.31234,.06789,47.2500,0.26180,7,1,0,5,3,14,7,0,9,11';
  await h.withBrowser(async (session) => {
    const shown = async (fragment) => {
      const page = await session.newPage();
      await page.goto(session.url + '?program=en' + fragment, { waitUntil: 'load' });
      await page.waitForFunction(() => window.morvanelPage.viewer && ['shown', 'refused'].includes(window.morvanelPage.viewer.state),
                                 { timeout: 60000 });
      const got = await page.evaluate(() => [window.morvanelPage.viewer.state, document.getElementById('notice').textContent]);
      const line = await page.$eval('#viewer-line', (p) => p.textContent);
      await page.close();
      return { state: got[0], notice: got[1], line };
    };
    // The line as the viewer writes it under the picture, blanks and all.
    const plain = await shown('#r=' + numbers);
    assert.strictEqual(plain.state, 'shown', plain.notice);
    const line = plain.line;
    assert.match(line, /^ +12 +2 +57 /);
    const forms = [
      { what: 'every blank a comma', fragment: line.replace(/ /g, ',') },
      { what: 'every blank an encoded comma', fragment: line.replace(/ /g, '%2C') },
      { what: 'tabs', fragment: encodeURIComponent(line.trim().replace(/ +/g, '\t')) },
      { what: 'commas after blanks', fragment: line.trim().replace(/ +/g, ',%20') },
      { what: 'blanks and a line end', fragment: encodeURIComponent(line + '\r\n') },
    ];
    for (const f of forms) {
      const got = await shown('#r=' + f.fragment);
      assert.strictEqual(got.state, 'shown', f.what + ': ' + got.notice);
      assert.strictEqual(got.line, line, f.what);
    }
  });
});

test('a record the viewer saves in another tab is kept when the program there saves next', async () => {
  const shared = '12,2,57,8,41,.31234,.06789,47.2500,0.26180,7,1,0,5,3,14,7,0,9,11';
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await h.openProgram(session, page, `program=nl&clock=${h.CLOCK}`);
    await h.toHelpPage2(page);
    await h.press(page, 'y');
    await whenShareable(page);
    await h.press(page, 'Enter');
    await h.waitForRecords(page, 1);

    const viewer = await session.newPage();
    await viewer.goto(session.url + '?program=nl#r=' + shared, { waitUntil: 'load' });
    await viewerShown(viewer);
    await h.waitForScreen(viewer, rendered(shared.replace(/,/g, ' ')).picture, 'a link with 5 decimals');
    await viewer.click('#viewer-save');
    await viewer.waitForFunction(() => window.morvanelPage.viewer.saved === 2, { timeout: 30000 });
    // The file keeps the parameter file's record line.
    const line = '  2   2  57   8  41 .31234 .06789 47.2500 0.26180     7     1   0   5     3 14  7  0  9 11 ';

    // Back to the program's tab, which saves its picture again.
    await page.bringToFront();
    await h.waitForRecords(page, 2, 10000);
    // The page counts the new record once the browser has kept the file
    // with it, so a page opened then starts with all three.
    await h.press(page, 'Enter');
    await h.waitForRecords(page, 3);
    const fresh = await session.newPage();
    await h.openProgram(session, fresh, 'program=nl');
    const text = Buffer.from(await fresh.evaluate(() => Array.from(window.morvanelPage.parameterFile()))).toString('latin1');
    const records = text.split('\r\n').slice(2).filter((l) => l !== '');
    assert.strictEqual(records.length, 3, text);
    assert.strictEqual(records[1], line, 'the viewer\'s record');
  });
});
