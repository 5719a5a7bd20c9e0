// Both help pages, pixel for pixel as the desktop program's text service
// draws them, at a whole scale on black; the start page offers all three.
'use strict';

const { test } = require('node:test');
const assert = require('assert');
const h = require('./harness');

const LANGUAGES = [
  { program: 'nl', title: 'MORVANEL' },
  { program: 'en', title: 'MORVANEL (English)' },
];

for (const { program, title } of LANGUAGES) {
  test(`help pages of ?program=${program} as the desktop draws them`, async () => {
    const page1 = h.reference(program, []).screen;
    const page2 = h.reference(program, ['1=x']).screen;
    await h.withBrowser(async (session) => {
      const page = await session.newPage();
      await h.openProgram(session, page, `program=${program}&clock=${h.CLOCK}`);
      assert.strictEqual(await page.title(), title);
      await h.waitForScreen(page, page1, 'help page 1');
      await h.afterBeeps(page, 1);
      await h.press(page, 'x');
      await h.waitForScreen(page, page2, 'help page 2');
    });
  });
}

test('the screen is shown at the largest whole scale, 4:3, pixelated', async () => {
  const VIEWPORTS = [
    { width: 1320, height: 1040, scale: 2 },
    { width: 1000, height: 700, scale: 1 },
    { width: 2000, height: 1500, scale: 3 },
  ];
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await h.openProgram(session, page, `program=nl&clock=${h.CLOCK}`);
    for (const v of VIEWPORTS) {
      await page.setViewport({ width: v.width, height: v.height });
      // Once the page has fitted the screen to the new size.
      await page.waitForFunction((w) => document.getElementById('screen').getBoundingClientRect().width === w,
                                 { timeout: 10000 }, 640 * v.scale).catch(() => {});
      const shown = await page.evaluate(() => {
        const c = document.getElementById('screen');
        const r = c.getBoundingClientRect();
        return { width: r.width, height: r.height, rendering: getComputedStyle(c).imageRendering,
                 stage: getComputedStyle(document.getElementById('stage')).backgroundColor };
      });
      assert.deepStrictEqual(shown, { width: 640 * v.scale, height: 480 * v.scale, rendering: 'pixelated',
                                      stage: 'rgb(0, 0, 0)' }, `viewport ${v.width} x ${v.height}`);
    }
  });
});

test('the start page links the three programs', async () => {
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await page.goto(session.url, { waitUntil: 'load' });
    const links = await page.$$eval('#start a', (as) => as.map((a) => a.getAttribute('href')));
    assert.deepStrictEqual(links, ['?program=nl', '?program=en', '?program=classic']);
    assert.strictEqual(await page.$eval('#stage', (s) => s.hidden), true);
    await Promise.all([page.waitForNavigation(), page.click('#start a[href="?program=en"]')]);
    await page.waitForFunction(() => window.morvanelPage.running && window.morvanelPage.program === 'en');
  });
});

test('an address asking for a program there is not says so on the start page', async () => {
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await page.goto(session.url + '?program=xx', { waitUntil: 'load' });
    await page.waitForFunction(() => !document.getElementById('start').hidden, { timeout: 30000 });
    const notice = await page.$eval('#notice', (n) => n.textContent);
    assert.match(notice, /There is no program "xx"/);
    assert.match(notice, /Er is geen programma "xx"/);
  });
});
