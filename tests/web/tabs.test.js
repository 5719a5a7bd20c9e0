// Pages of one browser share the kept MORVANEL.txt: programs saving in two
// tabs, in turn or at once, and the viewer's Save number their records on
// from each other's, and no save writes over another, as on one disk.
'use strict';

const { test } = require('node:test');
const assert = require('assert');
const h = require('./harness');

const SHARED = '12,2,57,8,41,.31234,.06789,47.2500,0.26180,7,1,0,5,3,14,7,0,9,11';

function numbers(bytes) {
  return Buffer.from(bytes).toString('latin1').split('\r\n').slice(2).filter((l) => l !== '')
    .map((l) => Number(l.trim().split(/\s+/)[0]));
}

// The file as the browser keeps it (what a page opened now starts with).
async function stored(page) {
  return page.evaluate(async () => {
    const { readKept } = await import('./kept-store.js');
    return Array.from((await readKept('/morvanel/MORVANEL.txt')) || []);
  });
}

async function saves(page) {
  return page.evaluate(() => window.morvanelPage.saves);
}

async function savesAbove(page, n) {
  await page.waitForFunction((k) => window.morvanelPage.saves > k, { timeout: 60000 }, n);
}

// ENTER in `page` at once (without waiting for it to read the other tab's
// saves back), until its save is written.
async function saveIn(page) {
  await page.bringToFront();
  const before = await saves(page);
  await h.press(page, 'Enter');
  await savesAbove(page, before);
}

async function programTab(session, program, options = {}) {
  const page = await session.newPage();
  if (options.deaf) {
    // The page never hears that another page wrote the file, and so never
    // reads it back while it stays in the background.
    await page.evaluateOnNewDocument(() => {
      Object.defineProperty(window, 'BroadcastChannel', { value: undefined });
    });
  }
  if (options.holdReads) {
    // While window.holdReads is set, every read-only transaction of the
    // page stays open after its read (one request after the other keeps
    // it busy): a read back of the kept file that has not ended.
    // window.readsHeld counts them.
    await page.evaluateOnNewDocument(() => {
      window.readsHeld = 0;
      const get = IDBObjectStore.prototype.get;
      IDBObjectStore.prototype.get = function (...args) {
        const request = get.apply(this, args);
        if (window.holdReads && this.transaction.mode === 'readonly') {
          const store = this;
          window.readsHeld += 1;
          const busy = () => {
            if (window.holdReads) store.count().onsuccess = busy;
            else window.readsHeld -= 1;
          };
          request.addEventListener('success', busy);
        }
        return request;
      };
    });
  }
  await h.openProgram(session, page, `program=${program}&clock=${h.CLOCK}`);
  await h.toHelpPage2(page);
  await h.press(page, 'y');
  return page;
}

test('two program tabs saving in turn, each at once after the other, number 1, 2, 3, 4', async () => {
  await h.withBrowser(async (session) => {
    const first = await programTab(session, 'nl');
    const second = await programTab(session, 'en');
    await saveIn(first);
    await saveIn(second);
    await saveIn(first);
    await saveIn(second);
    assert.deepStrictEqual(numbers(await stored(first)), [1, 2, 3, 4]);
    // Each tab has the file as it is kept.
    await h.waitForRecords(first, 4);
    await h.waitForRecords(second, 4);
    assert.deepStrictEqual(await first.evaluate(() => Array.from(window.morvanelPage.parameterFile())),
                           await stored(first));
  });
});

test('a tab that has not read the other tab\'s saves back numbers on from them all the same', async () => {
  await h.withBrowser(async (session) => {
    const deaf = await programTab(session, 'nl', { deaf: true });
    const other = await programTab(session, 'en');
    await saveIn(other);
    // ENTER in the background tab, which has the file as it was before.
    const before = await saves(deaf);
    await h.press(deaf, 'Enter');
    await deaf.waitForFunction((n) => window.morvanelPage.saves > n, { timeout: 60000, polling: 100 }, before);
    assert.deepStrictEqual(numbers(await stored(other)), [1, 2]);
    await saveIn(other);
    await saveIn(deaf);
    assert.deepStrictEqual(numbers(await stored(other)), [1, 2, 3, 4]);
  });
});

test('a save while the page is still reading the other tab\'s save back loses nothing', async () => {
  await h.withBrowser(async (session) => {
    const first = await programTab(session, 'nl', { holdReads: true });
    const second = await programTab(session, 'en');
    await first.evaluate(() => {
      window.holdReads = true;
    });
    await saveIn(second);
    // The first tab heard of the save and reads the file back; it has not
    // ended when ENTER comes there, and the save waits for it.
    await first.waitForFunction(() => window.readsHeld > 0, { timeout: 30000 });
    await first.bringToFront();
    const before = await saves(first);
    await h.press(first, 'Enter');
    await first.waitForFunction(() => window.morvanelPage.savesPending === 1, { timeout: 60000 });
    assert.strictEqual(await saves(first), before, 'the save waits');
    await first.evaluate(() => {
      window.holdReads = false;
    });
    await savesAbove(first, before);
    assert.deepStrictEqual(numbers(await stored(first)), [1, 2]);
    assert.deepStrictEqual(await first.evaluate(() => Array.from(window.morvanelPage.parameterFile())),
                           await stored(first), 'the page has the file as it is kept');

    await saveIn(second);
    await saveIn(first);
    assert.deepStrictEqual(numbers(await stored(first)), [1, 2, 3, 4]);
  });
});

test('two program tabs saving at the same time keep every record, numbered on without a repeat', async () => {
  await h.withBrowser(async (session) => {
    const first = await programTab(session, 'nl');
    const second = await programTab(session, 'en');
    const before = await Promise.all([saves(first), saves(second)]);
    // Keys typed while a picture is drawn are taken one a picture.
    await Promise.all([h.press(first, 'Enter', 'Enter', 'Enter'), h.press(second, 'Enter', 'Enter', 'Enter')]);
    // (A tab in the background has no animation frames to poll in.)
    const done = (n) => window.morvanelPage.saves >= n;
    await first.waitForFunction(done, { timeout: 120000, polling: 100 }, before[0] + 3);
    await second.waitForFunction(done, { timeout: 120000, polling: 100 }, before[1] + 3);
    assert.deepStrictEqual(numbers(await stored(first)), [1, 2, 3, 4, 5, 6]);
  });
});

test('the viewer\'s Save in another tab, then ENTER at once in the program\'s tab', async () => {
  await h.withBrowser(async (session) => {
    const page = await programTab(session, 'nl');
    await saveIn(page);

    const viewer = await session.newPage();
    await viewer.goto(session.url + '?program=nl#r=' + SHARED, { waitUntil: 'load' });
    await viewer.waitForFunction(() => window.morvanelPage.viewer && window.morvanelPage.viewer.state === 'shown',
                                 { timeout: 60000 });
    await viewer.click('#viewer-save');
    await viewer.waitForFunction(() => window.morvanelPage.viewer.saved === 2, { timeout: 30000 });

    await saveIn(page);
    const kept = await stored(page);
    assert.deepStrictEqual(numbers(kept), [1, 2, 3]);
    const lines = Buffer.from(kept).toString('latin1').split('\r\n');
    assert.strictEqual(lines[3], '  2   2  57   8  41 .31234 .06789 47.2500 0.26180     7     1   0   5     3 14  7  0  9 11 ',
                       'the viewer\'s record');
  });
});
