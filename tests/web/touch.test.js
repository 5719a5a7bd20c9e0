// On a phone (a 390 x 844 touch screen at three device pixels per CSS
// pixel) a tap on the screen is a key: it turns both help pages, starts the
// pictures and pauses after one, with the desktop's tones for the same keys.
'use strict';

const { test } = require('node:test');
const assert = require('assert');
const h = require('./harness');

const PHONE = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

async function tapScreen(page) {
  const r = await page.$eval('#screen', (c) => {
    const b = c.getBoundingClientRect();
    return { x: b.left + b.width / 2, y: b.top + b.height / 2 };
  });
  await page.touchscreen.tap(r.x, r.y);
}

test('taps turn the help pages, start the pictures and pause', async () => {
  const page1 = h.reference('nl', []).screen;
  const page2 = h.reference('nl', ['1=x']).screen;
  // 'p' stands for any key that is no command: the tap.
  const desktop = h.reference('nl', ['1=x', '2=y', '3=p', '200=q', '201=<ESC>']);
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await page.setViewport(PHONE);
    await h.openProgram(session, page, `program=nl&clock=${h.CLOCK}`);
    await h.waitForScreen(page, page1, 'help page 1');
    await h.afterBeeps(page, 1);
    await tapScreen(page);
    await h.waitForScreen(page, page2, 'help page 2 after a tap');
    await h.afterBeeps(page, 2);
    // The second tap starts the pictures, the third is typed ahead and
    // pauses after the first picture.
    await tapScreen(page);
    await tapScreen(page);
    const beforePause = desktop.tones.length - 1;
    await h.afterBeeps(page, beforePause, 60000);
    await tapScreen(page);
    await page.waitForFunction(() => window.morvanelPage.keysQueued === 0, { timeout: 30000 });
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.morvanelPage.ended !== null, { timeout: 30000 });
    const state = await page.evaluate(() => window.morvanelPage);
    assert.deepStrictEqual(state.tones, desktop.tones);
    assert.deepStrictEqual(state.ended, { status: 0, error: '' });
    // Nothing scrolled or zoomed under the fingers.
    const view = await page.evaluate(() => ({ x: window.scrollX, y: window.scrollY, zoom: visualViewport.scale,
                                             action: getComputedStyle(document.getElementById('stage')).touchAction }));
    assert.deepStrictEqual(view, { x: 0, y: 0, zoom: 1, action: 'none' });
  });
});
