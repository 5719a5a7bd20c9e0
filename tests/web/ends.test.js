// How a run ends in the page, and files the program cannot read: "Start
// again" starts the program afresh with the parameter file kept; a file
// the program cannot read is refused when opened and, when the kept
// file itself is damaged, the page says so instead of ending every run.
'use strict';

const { test } = require('node:test');
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const h = require('./harness');

const HEADER = 'nr  fig fig2 fr imdl   b     c     ro     bet       modl  irev isw kl :   paletkleuren\r\n\r\n';
// A record cut short: the program cannot read the file through.
const BROKEN = HEADER + '  1   1   2\r\n';

// The kept file as the page's storage holds it, written before the page
// starts.
async function keepFile(page, session, bytes) {
  await page.goto(session.url, { waitUntil: 'load' });
  await page.evaluate((text) => new Promise((resolve, reject) => {
    const open = indexedDB.open('/morvanel', 21);
    open.onupgradeneeded = () => open.result.createObjectStore('FILE_DATA').createIndex('timestamp', 'timestamp');
    open.onsuccess = () => {
      const tx = open.result.transaction('FILE_DATA', 'readwrite');
      const contents = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
      tx.objectStore('FILE_DATA').put({ timestamp: new Date(), mode: 0o100666, contents }, '/morvanel/MORVANEL.txt');
      tx.oncomplete = () => {
        open.result.close();
        resolve();
      };
      tx.onabort = () => reject(tx.error);
    };
    open.onerror = () => reject(open.error);
  }), Buffer.from(bytes, 'latin1').toString('base64'));
}

function keptBytes(page) {
  return page.evaluate(() => Array.from(window.morvanelPage.parameterFile() || []));
}

test('ESC ends on the end screen; Start again runs afresh with the kept file', async () => {
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await h.openProgram(session, page, `program=nl&clock=${h.CLOCK}`);
    await h.saveFirstRecord(page);
    await h.press(page, 'Escape');
    await page.waitForFunction(() => window.morvanelPage.ended !== null, { timeout: 30000 });
    assert.deepStrictEqual(await page.evaluate(() => window.morvanelPage.ended), { status: 0, error: '' });
    const shown = await page.$eval('#ended', (e) => ({ hidden: e.hidden, text: e.innerText }));
    assert.strictEqual(shown.hidden, false);
    assert.ok(shown.text.includes('Het programma is beëindigd.'), shown.text);

    await page.click('#again');
    await page.waitForFunction(() => window.morvanelPage.runs === 2 && window.morvanelPage.running, { timeout: 30000 });
    await h.waitForRecords(page, 1);
  });
});

test('a file the program cannot read is refused when opened and the kept one stays byte for byte', async () => {
  const dir = h.scratchDir('refused');
  const files = [
    { name: 'garbled.txt', bytes: Buffer.from(HEADER + '  1   4  15  37  43 .48889 .11291 75.2129 0.14565     2     0   0   6    12  3\r\n' +
                                              '  2   1   2\r\n', 'latin1'),
      why: /regel 4 houdt op voordat het record compleet is/ },
    { name: 'random.bin', bytes: Buffer.from(Array.from({ length: 4000 }, (_, k) => (k * 7919 + 13) % 256)),
      why: /geen tekstbestand/ },
  ];
  const saved = h.reference('nl', ['1=x', '2=y<ENTER>']).file;
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await h.openProgram(session, page, `program=nl&clock=${h.CLOCK}`);
    await h.saveFirstRecord(page);
    for (const f of files) {
      const fileName = path.join(dir, f.name);
      fs.writeFileSync(fileName, f.bytes);
      await page.evaluate(() => {
        window.morvanelPage.refused = undefined;
      });
      await (await page.$('#picker')).uploadFile(fileName);
      await page.waitForFunction(() => window.morvanelPage.refused !== undefined, { timeout: 30000 });
      const notice = await page.$eval('#notice', (n) => n.textContent);
      assert.ok(notice.startsWith(f.name + ' is niet geopend: '), notice);
      assert.match(notice, f.why);
      assert.doesNotMatch(notice, /Error|undefined|\(reading/, 'words, not a report line');
      assert.strictEqual(page.questions.length, 0, 'nothing asked');
      assert.deepStrictEqual(Buffer.from(await keptBytes(page)), saved, f.name + ': the kept file stays');
      assert.strictEqual(await page.evaluate(() => window.morvanelPage.runs), 1, 'the program kept running');
    }
    // After a reload the kept file is still the program's.
    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => window.morvanelPage.running, { timeout: 30000 });
    assert.deepStrictEqual(Buffer.from(await keptBytes(page)), saved);
  });
});

test('a file that replaced the kept one is undone by Undo', async () => {
  const two = h.reference('nl', ['1=x', '2=y<ENTER><ENTER>']).file;
  const one = h.reference('nl', ['1=x', '2=y<ENTER>']).file;
  const fileName = path.join(h.scratchDir('undo'), 'two.txt');
  fs.writeFileSync(fileName, two);
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await h.openProgram(session, page, `program=nl&clock=${h.CLOCK}`);
    await h.saveFirstRecord(page);
    page.answer = 'accept';
    await (await page.$('#picker')).uploadFile(fileName);
    await page.waitForFunction(() => window.morvanelPage.runs === 2 && window.morvanelPage.running, { timeout: 30000 });
    await h.waitForRecords(page, 2);
    await page.waitForSelector('#notice button');
    assert.match(await page.$eval('#notice', (n) => n.textContent), /two\.txt geopend: 2 records/);
    await page.click('#notice button');
    await page.waitForFunction(() => window.morvanelPage.runs === 3 && window.morvanelPage.running, { timeout: 30000 });
    await h.waitForRecords(page, 1);
    assert.deepStrictEqual(Buffer.from(await keptBytes(page)), one, 'the earlier file is back');
    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => window.morvanelPage.running, { timeout: 30000 });
    assert.deepStrictEqual(Buffer.from(await keptBytes(page)), one, 'and kept');
  });
});

test('a damaged kept file is said, offered for download, and an empty file lets every program run', async () => {
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await keepFile(page, session, BROKEN);
    for (const program of ['nl', 'classic']) {
      await page.goto(session.url + '?program=' + program, { waitUntil: 'load' });
      await page.waitForFunction(() => window.morvanelPage.damaged !== undefined, { timeout: 30000 });
      const text = await page.$eval('#damaged', (d) => d.innerText);
      assert.match(text, /regel 3 houdt op voordat het record compleet is/, program);
      assert.strictEqual(await page.evaluate(() => window.morvanelPage.ended), null, program + ': no end screen');
    }
    const fetch = await h.downloadsTo(page, h.scratchDir('damaged'));
    assert.strictEqual((await fetch('#damaged-download', 'MORVANEL.txt')).toString('latin1'), BROKEN);
    await page.click('#damaged-empty');
    await page.waitForFunction(() => window.morvanelPage.running, { timeout: 30000 });
    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => window.morvanelPage.running, { timeout: 30000 });
    assert.strictEqual(await page.evaluate(() => window.morvanelPage.damaged), undefined);
  });
});
