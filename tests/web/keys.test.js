// The keys act as on the desktop: the same key script gives the same tones
// in the page as over the headless backend, Web Audio sounds them once the
// first key has started it, ESC ends with the end screen, and the browser's
// own actions stay away from the program's keys, except Tab, which moves
// the focus to the page's buttons.
'use strict';

const { test } = require('node:test');
const assert = require('assert');
const h = require('./harness');

// Typed ahead after the help pages: each is taken by the poll after one
// picture. 'p' pauses; the key that ends the pause comes later.
const COMMANDS = [
  { key: ' ', script: '<SPACE>' },
  { key: 'F1', script: '<F1>' },
  { key: 'F2', script: '<F2>' },
  { key: 'F3', script: '<F3>' },
  { key: 'F4', script: '<F4>' },
  { key: 'k', script: 'k' },
  { key: 'p', script: 'p' },
];

test('SPACE, F1-F4, k, a pause and ESC give the desktop tones', async () => {
  const desktop = h.reference('nl', ['1=x', '2=y', '3=' + COMMANDS.map((c) => c.script).join(''), '200=q', '201=<ESC>']);
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await h.openProgram(session, page, `program=nl&clock=${h.CLOCK}`);
    await h.toHelpPage2(page);
    await h.press(page, 'y', ...COMMANDS.map((c) => c.key));
    // The pause beep is the last tone before the pause ends.
    const beforePause = desktop.tones.length - 1;
    await h.afterBeeps(page, beforePause, 60000);
    // ESC once the pause has taken its key, as on the desktop.
    await h.press(page, 'q');
    await page.waitForFunction(() => window.morvanelPage.keysQueued === 0, { timeout: 30000 });
    await h.press(page, 'Escape');
    await page.waitForFunction(() => window.morvanelPage.ended !== null, { timeout: 30000 });

    const state = await page.evaluate(() => window.morvanelPage);
    assert.deepStrictEqual(state.tones, desktop.tones);
    // Every tone within hearing went to Web Audio, except the beep of help
    // page 1: sound starts with the first key.
    const audible = desktop.tones.slice(1).filter((t) => 1193182 / t.divisor < 20000).length;
    assert.strictEqual(state.sounded.length, audible, 'notes given to Web Audio');
    assert.deepStrictEqual(state.ended, { status: 0, error: '' });
    assert.strictEqual(await page.$eval('#ended', (e) => e.hidden), false, 'the end screen');
    assert.strictEqual(await page.$eval('#error-line', (e) => e.hidden), true, 'no error line');
  });
});

test('the browser does not act on the program keys', async () => {
  const KEYS = ['F1', 'Backspace', ' ', 'Enter', 'Escape', 'ArrowDown', 'PageDown', '/', "'"];
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await h.openProgram(session, page, `program=nl&clock=${h.CLOCK}`);
    const suppressed = await page.evaluate((keys) => {
      return keys.map((key) => {
        const e = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
        document.getElementById('screen').dispatchEvent(e);
        return e.defaultPrevented;
      });
    }, KEYS);
    assert.deepStrictEqual(Object.fromEntries(KEYS.map((k, i) => [k, suppressed[i]])),
                           Object.fromEntries(KEYS.map((k) => [k, true])));
  });
});

test('keyboard only: Tab reaches the buttons, which take ENTER and SPACE; the screen\'s keys go to the program', async () => {
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await h.openProgram(session, page, `program=nl&clock=${h.CLOCK}`);
    const focused = () => page.evaluate(() => document.activeElement.id);
    const back = async (times) => {
      await page.keyboard.down('Shift');
      for (let k = 0; k < times; ++k) await page.keyboard.press('Tab');
      await page.keyboard.up('Shift');
    };
    await h.toHelpPage2(page);
    await h.press(page, 'y');
    await page.waitForFunction(() => !document.getElementById('share').disabled, { timeout: 30000 });
    assert.strictEqual(await focused(), 'screen');
    await back(1);
    assert.strictEqual(await focused(), 'share', 'Shift+Tab from the screen');
    await h.press(page, 'Enter');
    await page.waitForFunction(() => window.morvanelPage.sharedLink, { timeout: 5000 });
    assert.strictEqual(await focused(), 'screen', 'the keys go back to the program');
    // An ENTER given to the program would be taken by its poll after the
    // picture on the screen, which saves it; once the program polls and
    // finds no key, none came.
    await page.waitForFunction(() => window.morvanelPage.waiting, { timeout: 30000 });
    assert.strictEqual(await page.evaluate(() => window.morvanelPage.savedNote), '', 'ENTER on Share saved nothing');
    assert.strictEqual(await page.evaluate(() => window.morvanelPage.records), 0, 'ENTER on Share saved nothing');
    // Past the shared link, Share and Save picture to the gallery's button.
    await back(4);
    assert.strictEqual(await focused(), 'gallery-button');
    await h.press(page, ' ');
    await page.waitForFunction(() => !document.getElementById('gallery').hidden, { timeout: 5000 });
    await h.press(page, 'Escape');
    await page.waitForFunction(() => document.getElementById('gallery').hidden, { timeout: 5000 });
    assert.strictEqual(await focused(), 'screen');
    await h.press(page, 'Enter');
    await h.waitForRecords(page, 1);
    // After a click on a button the keys still go to the program.
    await page.click('#download');
    await h.press(page, 'Enter');
    await h.waitForRecords(page, 2);
    assert.strictEqual(await page.evaluate(() => window.morvanelPage.running), true);
  });
});

test('Alt+Enter switches full screen and is no key; a tap of Shift alone is', async () => {
  // Page 2 looks the same whatever key turned to it.
  const page2 = h.reference('nl', ['1=x']).screen;
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await h.openProgram(session, page, `program=nl&clock=${h.CLOCK}`);
    await h.afterBeeps(page, 1);
    // Help page 1 waits for its key; a key given to the program ends that
    // wait at once.
    await page.waitForFunction(() => window.morvanelPage.waiting, { timeout: 30000 });
    for (const full of [true, false]) {
      await page.keyboard.down('Alt');
      await page.keyboard.press('Enter');
      await page.keyboard.up('Alt');
      await page.waitForFunction((f) => (document.fullscreenElement !== null) === f, { timeout: 5000 }, full);
    }
    assert.strictEqual(await page.evaluate(() => window.morvanelPage.waiting), true, 'Alt+Enter is no key');
    assert.strictEqual((await h.tones(page)).length, 1, 'Alt+Enter left help page 1 waiting');
    await page.keyboard.press('Shift');
    await h.afterBeeps(page, 2);
    await h.waitForScreen(page, page2, 'help page 2 after Shift');
  });
});
