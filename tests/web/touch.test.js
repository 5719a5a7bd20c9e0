// On a phone (a 390 x 844 touch screen at three device pixels per CSS
// pixel) a tap on the screen is a key: it turns both help pages, starts the
// pictures and pauses after one, with the desktop's tones for the same keys.
'use strict';

const { test } = require('node:test');
const assert = require('assert');
const h = require('./harness');

const { PHONE } = h;
const tapScreen = (page) => h.tap(page, '#screen');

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

test('on a phone the screen fills the width, pixelated, with the key bar below', async () => {
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await page.setViewport(PHONE);
    await h.openProgram(session, page, `program=en&clock=${h.CLOCK}`);
    const shown = await page.evaluate(() => {
      const c = document.getElementById('screen').getBoundingClientRect();
      const bar = document.getElementById('key-bar').getBoundingClientRect();
      return { width: c.width, height: c.height, bottom: c.bottom, barTop: bar.top, barBottom: bar.bottom,
               rendering: getComputedStyle(document.getElementById('screen')).imageRendering };
    });
    assert.ok(shown.width >= 0.9 * 390 && shown.width <= 390, `screen ${shown.width} px wide`);
    assert.ok(Math.abs(shown.height * 4 - shown.width * 3) < 1, 'kept 4:3');
    assert.strictEqual(shown.rendering, 'pixelated');
    assert.ok(shown.bottom <= shown.barTop && shown.barBottom <= 844, 'the key bar below it, in view');

    // Held across: the largest 4:3 screen beside the bar, within the room left
    // (measured in whole CSS pixels, so up to one over).
    await page.setViewport({ ...PHONE, width: 844, height: 390 });
    await page.waitForFunction((w) => Math.abs(document.getElementById('screen').getBoundingClientRect().width - w) > 1,
                             {}, shown.width);
    const across = await page.evaluate(() => {
      const c = document.getElementById('screen').getBoundingClientRect();
      const stage = document.getElementById('stage').getBoundingClientRect();
      const bar = document.getElementById('key-bar').getBoundingClientRect();
      return { c: { left: c.left, right: c.right, width: c.width, height: c.height },
               stage: { width: stage.width, height: stage.height }, barLeft: bar.left };
    });
    const room = Math.min(across.stage.width / 640, across.stage.height / 480) * 640;
    assert.ok(across.c.width >= 0.9 * room && across.c.width <= room + 1, JSON.stringify(across));
    assert.ok(across.c.right <= across.barLeft, 'the bar beside the screen');
  });
});
