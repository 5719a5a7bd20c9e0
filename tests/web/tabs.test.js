// Pages of one browser share the kept MORVANEL.txt: programs saving in turn
// in two tabs number their records on from each other's, as on one disk.
'use strict';

const { test } = require('node:test');
const assert = require('assert');
const h = require('./harness');

function numbers(bytes) {
  return Buffer.from(bytes).toString('latin1').split('\r\n').slice(2).filter((l) => l !== '')
    .map((l) => Number(l.trim().split(/\s+/)[0]));
}

async function saveIn(page, count) {
  await page.bringToFront();
  // The page reads the other tab's save back when it hears of it; the save
  // here comes after that, as a user's would.
  await h.waitForRecords(page, count - 1);
  const saves = await page.evaluate(() => window.morvanelPage.saves);
  await h.press(page, 'Enter');
  await page.waitForFunction((n) => window.morvanelPage.saves > n, { timeout: 30000 }, saves);
  await h.waitForRecords(page, count);
}

test('two program tabs saving in turn number 1, 2, 3, 4', async () => {
  await h.withBrowser(async (session) => {
    const first = await session.newPage();
    await h.openProgram(session, first, `program=nl&clock=${h.CLOCK}`);
    await h.toHelpPage2(first);
    await h.press(first, 'y');
    const second = await session.newPage();
    await h.openProgram(session, second, `program=en&clock=${h.CLOCK}`);
    await h.toHelpPage2(second);
    await h.press(second, 'y');

    await saveIn(first, 1);
    await saveIn(second, 2);
    await saveIn(first, 3);
    await saveIn(second, 4);
    const kept = await first.evaluate(() => Array.from(window.morvanelPage.parameterFile()));
    assert.deepStrictEqual(numbers(kept), [1, 2, 3, 4]);
  });
});
