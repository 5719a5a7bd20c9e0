// Saving on the page: Ctrl+S and "Save picture" download the screen as
// MORVANEL-NNNN.png, as PrintScreen saves it on the desktop (the picture's
// exact record in its chunk, none on a help page), without the key reaching
// the program; ENTER's save is told in the status line with a small picture
// of what was saved; the viewer says when the file's 5 decimals change the
// picture it saves.
'use strict';

const { test } = require('node:test');
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const h = require('./harness');
const { decodePng } = require('./images');

// The bytes of the download `name` in `dir` once it is complete.
async function downloaded(dir, name, timeoutMs = 30000) {
  const file = path.join(dir, name);
  const until = Date.now() + timeoutMs;
  for (;;) {
    const writing = fs.readdirSync(dir).some((f) => f.endsWith('.crdownload'));
    if (!writing && fs.existsSync(file) && fs.statSync(file).size > 0) return fs.readFileSync(file);
    assert.ok(Date.now() < until, `${name} was downloaded`);
    await h.sleep(100);
  }
}

async function ctrlS(page) {
  await page.keyboard.down('Control');
  await page.keyboard.press('s');
  await page.keyboard.up('Control');
}

async function paused(page) {
  await page.waitForFunction(() => window.morvanelPage.waiting && !document.getElementById('share').disabled,
                             { timeout: 30000 });
}

test('Ctrl+S and Save picture download the screen with its exact record; the program never sees the key', async () => {
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    const dir = h.scratchDir('pictures');
    await h.downloadsTo(page, dir);
    await h.openProgram(session, page, `program=nl&clock=${h.CLOCK}`);
    await h.afterBeeps(page, 1);

    // A help page: the picture of the page, no record.
    const help = await h.screen(page);
    await ctrlS(page);
    const first = decodePng(await downloaded(dir, 'MORVANEL-0001.png'));
    assert.ok(Buffer.from(first.pixels).equals(Buffer.from(help)), 'the help page as it is on the screen');
    assert.strictEqual(first.texts['MORVANEL record'], undefined, 'a help page carries no record');
    assert.strictEqual((await h.tones(page)).length, 1, 'the help page still waits');
    assert.strictEqual(await page.evaluate(() => window.morvanelPage.keysQueued), 0, 'no key for the program');

    await h.press(page, 'x');
    await h.afterBeeps(page, 2);
    await h.press(page, 'y', 'p');
    await paused(page);
    const tones = (await h.tones(page)).length;
    const screen = await h.screen(page);
    await ctrlS(page);
    const bytes = await downloaded(dir, 'MORVANEL-0002.png');
    const picture = decodePng(bytes);
    assert.ok(Buffer.from(picture.pixels).equals(Buffer.from(screen)), 'the paused picture');
    const record = picture.texts['MORVANEL record'];
    assert.match(record || '', /^ {2}1 /, 'the record the picture would be saved as');
    // The record gives this very picture again, on the desktop too.
    const out = path.join(h.scratchDir('render'), 'p.png');
    h.render(['--line', record, '--out', out]);
    assert.ok(Buffer.from(decodePng(fs.readFileSync(out)).pixels).equals(Buffer.from(screen)),
              'morvanel-render draws the picture of its record');
    // Share links to the same record.
    await page.click('#share');
    await page.waitForFunction(() => window.morvanelPage.sharedLink, { timeout: 5000 });
    const link = await page.evaluate(() => window.morvanelPage.sharedLink);
    assert.strictEqual(new URL(link).hash, '#r=' + record.trim().split(/ +/).join(','));

    await page.click('#save-picture');
    assert.ok((await downloaded(dir, 'MORVANEL-0003.png')).equals(bytes), 'the button saves the same file');
    assert.deepStrictEqual(await page.evaluate(() => window.morvanelPage.pictures),
                           ['MORVANEL-0001.png', 'MORVANEL-0002.png', 'MORVANEL-0003.png']);
    assert.strictEqual((await h.tones(page)).length, tones, 'the pause goes on');
    assert.ok(await page.evaluate(() => window.morvanelPage.waiting), 'the pause goes on');
    assert.ok(Buffer.from(await h.screen(page)).equals(Buffer.from(screen)), 'the screen is unchanged');
  });
});

test('ENTER\'s save is told in the status line with a small picture, in the program\'s language', async () => {
  // Both programs keep the one MORVANEL.txt of the browser.
  const cases = [
    { program: 'nl', records: 1, says: 'MORVANEL \u2014 record 1 bewaard' },
    { program: 'en', records: 2, says: 'MORVANEL \u2014 saved record 2' },
  ];
  await h.withBrowser(async (session) => {
    for (const c of cases) {
      const page = await session.newPage();
      await h.openProgram(session, page, `program=${c.program}&clock=${h.CLOCK}`);
      assert.ok(await page.$eval('#saved', (p) => p.hidden), c.program + ': nothing saved yet');
      await h.toHelpPage2(page);
      await h.press(page, 'y', 'Enter');
      await h.waitForRecords(page, c.records);
      await page.waitForFunction((text) => window.morvanelPage.savedNote === text, { timeout: 30000 }, c.says);
      assert.strictEqual(await page.$eval('#saved-note', (p) => p.textContent), c.says);
      assert.ok(await page.$eval('#saved', (p) => !p.hidden), c.program + ': the line is shown');
      const coloured = await page.$eval('#saved-thumb', (t) => {
        const data = t.getContext('2d').getImageData(0, 0, t.width, t.height).data;
        let n = 0;
        for (let k = 0; k < data.length; k += 4) n += data[k] + data[k + 1] + data[k + 2] > 0 ? 1 : 0;
        return n;
      });
      assert.ok(coloured > 0, c.program + ': the thumbnail shows the picture');
      await page.close();
    }
  });
});

test('the viewer says when the record it saves, with 5 decimals, shows another picture', async () => {
  const dir = h.scratchDir('seeded');
  h.render(['--seed', '1', '--count', '30', '--out', dir]);
  // Picture 30 of seed 1 changes much in the file's rounding.
  const exact = decodePng(fs.readFileSync(path.join(dir, '0030.png'))).texts['MORVANEL record'];
  const plain = '12,2,57,8,41,.31234,.06789,47.2500,0.26180,7,1,0,5,3,14,7,0,9,11';
  const cases = [
    { what: 'exact values the file cannot keep', fragment: exact.trim().split(/ +/).join(','), differs: true },
    { what: 'a record of the file', fragment: plain, differs: false },
  ];
  await h.withBrowser(async (session) => {
    for (const c of cases) {
      const page = await session.newPage();
      await page.goto(session.url + '?program=nl#r=' + c.fragment, { waitUntil: 'load' });
      await page.waitForFunction(() => window.morvanelPage.viewer && window.morvanelPage.viewer.state === 'shown',
                                 { timeout: 60000 });
      await page.click('#viewer-save');
      await page.waitForFunction(() => window.morvanelPage.viewer.saved > 0, { timeout: 30000 });
      const said = await page.$eval('#viewer-status', (p) => p.textContent);
      assert.match(said, /^Bewaard als record \d+ van MORVANEL\.txt in deze browser\./, c.what);
      assert.strictEqual(/houdt 5 decimalen/.test(said), c.differs, c.what + ': ' + said);
      await page.close();
    }
  });
});
