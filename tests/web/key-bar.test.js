// The key bar of a phone: its buttons are the program's keys, named as the
// help page names them; ENTER keeps the picture being drawn in the file,
// and '-' with the number pad that comes up calls it back.
'use strict';

const { test } = require('node:test');
const assert = require('assert');
const h = require('./harness');

const { PHONE, tap } = h;

const padShown = () => !document.getElementById('number-pad').hidden &&
                       document.getElementById('key-commands').hidden;

test('the key bar saves a picture, and recalls it through the number pad', async () => {
  const saved = h.reference('nl', ['1=x', '2=y', '3=<ENTER>']);
  // ENTER is taken after the first picture, '-' after the second, whose
  // picture then stays until a key goes down; the dialog then asks for the
  // number and lists the record it finds.
  const held = h.reference('nl', ['1=x', '2=y', '3=<ENTER>-']).screen;
  const recalled = h.reference('nl', ['1=x', '2=y', '3=<ENTER>-', '60=x', '61=1<ENTER>']);
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await page.setViewport(PHONE);
    await h.openProgram(session, page, `program=nl&clock=${h.CLOCK}`);
    const names = await page.$$eval('#key-commands button', (bs) => bs.map((b) => b.textContent));
    assert.deepStrictEqual(names.slice(0, 6), ['SPATIE · familie', 'F1 · parameter 1', 'F2 · parameter 2',
                                               'F3 · parameter 3', 'F4 · parameter 4', 'ENTER · saven']);
    assert.ok(names.includes('ESCAPE · stoppen'), 'ESCAPE is on the bar');
    assert.strictEqual(await page.$eval('#key-bar', (b) => b.hidden), false, 'the bar shows on a touch screen');

    await h.afterBeeps(page, 1);
    await tap(page, '#screen');
    await h.afterBeeps(page, 2);
    await tap(page, '#screen');
    await tap(page, '#key-commands [data-key="ENTER"]');
    await tap(page, '#key-commands [data-key="\'-\'"]');
    await h.waitForRecords(page, 1, 60000);
    const file = await page.evaluate(() => new TextDecoder('latin1').decode(window.morvanelPage.parameterFile()));
    assert.strictEqual(file, saved.file.toString('latin1'));

    await h.waitForScreen(page, held, 'the second picture, held', 60000);
    // Once the program waits for the key that ends the hold, a tap.
    await page.evaluate(() => {
      window.morvanelPage.waiting = false;
    });
    await page.waitForFunction(() => window.morvanelPage.waiting, { timeout: 30000 });
    await tap(page, '#screen');
    await page.waitForFunction(padShown, { timeout: 30000 });
    await tap(page, '#number-pad [data-key="1"]');
    await tap(page, '#number-pad [data-key="ENTER"]');
    await h.waitForScreen(page, recalled.screen, 'record 1 recalled', 60000);
    assert.strictEqual(await page.$eval('#number-pad', (p) => p.hidden), true, 'the pad is gone');
  });
});

test('elsewhere the bar waits behind the Keys button', async () => {
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await h.openProgram(session, page, `program=en&clock=${h.CLOCK}`);
    assert.strictEqual(await page.$eval('#key-bar', (b) => b.hidden), true);
    await page.click('#keys-button');
    assert.strictEqual(await page.$eval('#key-bar', (b) => b.hidden), false);
    const enter = await page.$eval('#key-commands [data-key="ENTER"]', (b) => b.textContent);
    assert.strictEqual(enter, 'ENTER · save');
    // A click is the key: the first help page turns.
    const page2 = h.reference('en', ['1=x']).screen;
    await h.afterBeeps(page, 1);
    await page.click('#key-commands [data-key="SPACE"]');
    await h.waitForScreen(page, page2, 'help page 2 after SPACE on the bar');
  });
});
