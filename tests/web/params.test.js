// The parameter file in the browser: ENTER saves, the record survives a
// reload and the recall dialog shows it, Download gives the bytes the
// desktop program writes, a desktop file opened in the page plays as a
// slideshow, and storage the browser refuses is said once and never loses
// a record.
'use strict';

const { test } = require('node:test');
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const h = require('./harness');

async function download(page) {
  const fetch = await h.downloadsTo(page, h.scratchDir('download'));
  return fetch('#download', 'MORVANEL.txt');
}

test('ENTER saves; the record survives a reload, recall shows it, Download gives the desktop bytes', async () => {
  // The desktop: save the first picture; then, in the same folder, recall 1.
  const saved = h.reference('nl', ['1=x', '2=y<ENTER>']);
  const recalled = h.reference('nl', ['1=x', '2=y-', '30=q', '31=1<ENTER>'], { dir: saved.dir });
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    const query = `program=nl&clock=${h.CLOCK}`;
    await h.openProgram(session, page, query);
    await h.saveFirstRecord(page);
    assert.deepStrictEqual(await download(page), saved.file);

    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => window.morvanelPage.running, { timeout: 30000 });
    await h.toHelpPage2(page);
    await h.press(page, 'y', '-');
    // The recall dialog starts with a beep and a wait for a key.
    await h.afterBeeps(page, 3);
    await h.press(page, 'q');
    await h.untilWaiting(page); // for the number
    await h.press(page, '1', 'Enter');
    await h.waitForScreen(page, recalled.screen, 'the recall dialog with record 1');
    assert.strictEqual(await page.evaluate(() => window.morvanelPage.storage), 'kept');
  });
});

test('a parameter file of the desktop opens in the page and plays as a slideshow', async () => {
  const file = h.reference('nl', ['1=x', '2=y<ENTER><ENTER>']).file;
  const first = h.reference('nl', ['1=x', '2=y+p'], { file });
  const second = h.reference('nl', ['1=x', '2=y+p', '60=qp'], { file });
  const fileName = path.join(h.scratchDir('open'), 'MORVANEL.txt');
  fs.writeFileSync(fileName, file);
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await h.openProgram(session, page, `program=nl&clock=${h.CLOCK}`);
    // A record of the page's own first, so that opening asks.
    await h.saveFirstRecord(page);

    page.answer = 'dismiss';
    await (await page.$('#picker')).uploadFile(fileName);
    await h.until(() => page.questions.length > 0, 'the question before replacing the kept record');
    assert.strictEqual(page.questions.length, 1, 'asked before replacing the kept record');
    assert.match(page.questions[0], /De 1 record in deze browser vervangen door MORVANEL.txt \(2 records\)/);
    assert.strictEqual(await page.evaluate(() => window.morvanelPage.runs), 1, 'kept running');

    page.answer = 'accept';
    await (await page.$('#picker')).uploadFile(fileName);
    await page.waitForFunction(() => window.morvanelPage.runs === 2 && window.morvanelPage.running, { timeout: 30000 });
    await h.toHelpPage2(page);
    await h.press(page, 'y', '+', 'p');
    await h.waitForScreen(page, first.screen, 'record 1 of the slideshow', 30000);
    await h.afterBeeps(page, second.tones.length - 1);
    await h.press(page, 'q', 'p');
    await h.waitForScreen(page, second.screen, 'record 2 of the slideshow', 30000);
    assert.deepStrictEqual(await download(page), file);
  });
});

test('storage the browser refuses is said once; the session keeps every record', async () => {
  const saved = h.reference('nl', ['1=x', '2=y<ENTER><ENTER>']);
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await page.evaluateOnNewDocument(() => {
      IDBFactory.prototype.open = function () {
        throw new DOMException('The user denied permission to access the database.', 'SecurityError');
      };
    });
    await h.openProgram(session, page, `program=nl&clock=${h.CLOCK}`);
    await h.toHelpPage2(page);
    await h.press(page, 'y', 'Enter', 'Enter');
    await h.waitForRecords(page, 2);
    const notice = await page.$eval('#notice', (n) => n.textContent);
    assert.match(notice, /alleen tijdens deze sessie/);
    assert.strictEqual(await page.evaluate(() => window.morvanelPage.storage), 'session');
    const got = await download(page);
    if (process.env.MORVANEL_WEB_DEBUG) console.log(got.toString('latin1'), saved.file.toString('latin1'));
    assert.deepStrictEqual(got, saved.file);
  });
});

test('a parameter file dropped onto the page opens as one picked does', async () => {
  const file = h.reference('nl', ['1=x', '2=y<ENTER><ENTER>']).file;
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await h.openProgram(session, page, `program=nl&clock=${h.CLOCK}`);
    await h.toHelpPage2(page);
    // Dragged over the page, the stage shows that it takes the file.
    await page.evaluate(() => {
      document.dispatchEvent(new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: new DataTransfer() }));
    });
    assert.ok(await page.$eval('#stage', (s) => s.classList.contains('dragging')), 'the stage shows the drag');
    await page.evaluate((text) => {
      const bytes = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
      const data = new DataTransfer();
      data.items.add(new File([bytes], 'MORVANEL.txt', { type: 'text/plain' }));
      document.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: data }));
    }, file.toString('base64'));
    await page.waitForFunction(() => window.morvanelPage.runs === 2 && window.morvanelPage.running, { timeout: 30000 });
    assert.ok(!(await page.$eval('#stage', (s) => s.classList.contains('dragging'))), 'the drag mark is gone');
    assert.strictEqual(page.questions.length, 0, 'nothing to replace, so nothing asked');
    assert.strictEqual(await page.evaluate(() => window.morvanelPage.records), 2);
    assert.deepStrictEqual(await download(page), file);
  });
});
