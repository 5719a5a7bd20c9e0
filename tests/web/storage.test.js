// Storage that fails is never silent and loses no record: a full quota, no
// IndexedDB at all, and a write the browser aborts later each give one
// notice in words, the records stay in the session and download, and the
// next save tries again.
'use strict';

const { test } = require('node:test');
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const h = require('./harness');

async function noticeText(page) {
  return page.$eval('#notice', (n) => n.textContent);
}

function records(bytes) {
  return bytes.toString('latin1').split('\r\n').slice(2).filter((l) => l !== '').length;
}

async function download(page) {
  const fetch = await h.downloadsTo(page, h.scratchDir('download'));
  return fetch('#download', 'MORVANEL.txt');
}

test('without IndexedDB the page keeps the session\'s records and says so, and keeps answering', async () => {
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await page.evaluateOnNewDocument(() => {
      Object.defineProperty(window, 'indexedDB', { value: undefined, configurable: true });
    });
    await h.openProgram(session, page, `program=en&clock=${h.CLOCK}`);
    await h.saveFirstRecord(page);
    const notice = await noticeText(page);
    assert.match(notice, /kept for this session only/);
    assert.match(notice, /this browser has no storage for pages here/);
    assert.doesNotMatch(notice, /undefined|reading|IDBFS/);
    assert.strictEqual(await page.evaluate(() => window.morvanelPage.storage), 'session');
    assert.strictEqual(records(await download(page)), 1);
  });
});

test('a write the browser aborts is said once, kept in the session, and the next save tries again', async () => {
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    // Every write of the file aborts a moment later, until the page's
    // window.letWrites is set.
    await page.evaluateOnNewDocument(() => {
      const put = IDBObjectStore.prototype.put;
      IDBObjectStore.prototype.put = function (...args) {
        const request = put.apply(this, args);
        if (!window.letWrites) {
          Promise.resolve().then(() => {
            try {
              this.transaction.abort();
            } catch {
              // already over
            }
          });
        }
        return request;
      };
    });
    await h.openProgram(session, page, `program=en&clock=${h.CLOCK}`);
    await h.saveFirstRecord(page);
    await page.waitForFunction(() => window.morvanelPage.storage === 'unkept', { timeout: 30000 });
    const notice = await noticeText(page);
    assert.match(notice, /Your last save could not be kept in this browser \(the browser's storage failed\)/);
    assert.strictEqual(records(await download(page)), 1, 'the record is in the session');

    await page.evaluate(() => {
      window.letWrites = true;
    });
    await h.press(page, 'Enter');
    await h.waitForRecords(page, 2);
    await page.waitForFunction(() => window.morvanelPage.storage === 'kept', { timeout: 30000 });
    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => window.morvanelPage.running, { timeout: 30000 });
    await h.waitForRecords(page, 2);
  });
});

test('a full quota: the records stay in the session with Download, and are kept once there is room', async () => {
  // Large in bytes, quick to read: a header line far longer than the quota.
  const one = h.reference('en', ['1=x', '2=y<ENTER>']).file.toString('latin1');
  const big = one.replace('\r\n', ' '.repeat(300000) + '\r\n');
  const fileName = path.join(h.scratchDir('quota'), 'big.txt');
  fs.writeFileSync(fileName, big, 'latin1');
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    const cdp = await page.createCDPSession();
    const origin = new URL(session.url).origin;
    await cdp.send('Storage.overrideQuotaForOrigin', { origin, quotaSize: 20000 });
    await h.openProgram(session, page, `program=en&clock=${h.CLOCK}`);
    // Chromium may keep a first write that goes past the quota (or not);
    // the writes after it find the storage full.
    await (await page.$('#picker')).uploadFile(fileName);
    await page.waitForFunction(() => /^Opened big\.txt/.test(document.getElementById('notice').textContent),
                               { timeout: 30000 });
    await h.toHelpPage2(page);
    const saves = await page.evaluate(() => window.morvanelPage.saves);
    await h.press(page, 'y', 'Enter');
    await page.waitForFunction((n) => window.morvanelPage.saves > n, { timeout: 30000 }, saves);
    assert.strictEqual(await page.evaluate(() => window.morvanelPage.storage), 'unkept');
    assert.match(await noticeText(page), /could not be kept in this browser \(the storage this browser gives the page is full\)/);
    await h.waitForRecords(page, 2);
    assert.strictEqual(records(await download(page)), 2, 'every record is in the session');

    // With room again, the next save keeps them all.
    await cdp.send('Storage.overrideQuotaForOrigin', { origin });
    await h.press(page, 'Enter');
    await h.waitForRecords(page, 3);
    await page.waitForFunction(() => window.morvanelPage.storage === 'kept', { timeout: 30000 });
    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => window.morvanelPage.running, { timeout: 30000 });
    await h.waitForRecords(page, 3);
    const kept = (await download(page)).toString('latin1');
    assert.ok(kept.startsWith(big), 'the file opened, then the two saves');
    assert.deepStrictEqual(kept.slice(big.length).split('\r\n').map((l) => l.slice(0, 3)), ['  2', '  3', '']);
  });
});
