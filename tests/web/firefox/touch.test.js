// The page on an emulated phone with a touch screen in Firefox ESR: the
// screen still fits, 4:3, and a tap on it reaches the screen without moving
// the page. Firefox offers touch emulation over WebDriver BiDi only in some
// versions; without it the test says so and is skipped.
'use strict';

const { test } = require('node:test');
const assert = require('assert');
const path = require('path');
const h = require('../harness');

function skipped(t, reason) {
  console.log(`${path.basename(__filename)}: Skipped\nskipped: ${reason}`);
  t.skip(reason);
}

test('a phone with a touch screen: the screen fits and takes a tap', async (t) => {
  const missing = h.firefoxMissing();
  if (missing) return skipped(t, missing);
  const page1 = h.reference('nl', []).screen;
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
    await h.openProgram(session, page, `program=nl&clock=${h.CLOCK}`);
    const touchPoints = await page.evaluate(() => navigator.maxTouchPoints);
    if (touchPoints === 0) {
      return skipped(t, `${await session.browser.version()} offers no touch emulation over WebDriver BiDi ` +
                        '(navigator.maxTouchPoints stays 0)');
    }
    await h.waitForScreen(page, page1, 'help page 1');
    const shown = await page.evaluate(() => {
      const r = document.getElementById('screen').getBoundingClientRect();
      window.touched = 0;
      document.getElementById('screen').addEventListener('touchstart', () => ++window.touched);
      return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, height: r.height };
    });
    assert.ok(shown.left >= 0 && shown.right <= 390 && shown.top >= 0 && shown.bottom <= 844, JSON.stringify(shown));
    assert.ok(Math.abs(shown.width * 3 - shown.height * 4) < 4, `4:3: ${shown.width} x ${shown.height}`);
    await page.touchscreen.tap((shown.left + shown.right) / 2, (shown.top + shown.bottom) / 2);
    await page.waitForFunction(() => window.touched > 0, { timeout: 5000 });
    assert.deepStrictEqual(await page.evaluate(() => [scrollX, scrollY]), [0, 0], 'the page stayed put');
  }, { browser: 'firefox' });
});
