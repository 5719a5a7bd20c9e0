// On a phone (a 390 x 844 touch screen at three device pixels per CSS
// pixel): Share hands the link to the system's share sheet where there is
// one and puts it on the clipboard otherwise; full screen keeps the key
// bar, which a button of its own there hides and shows.
'use strict';

const { test } = require('node:test');
const assert = require('assert');
const path = require('path');
const h = require('./harness');

const { PHONE, tap } = h;

// The Dutch program on a phone, past both help pages, a picture offered
// to Share.
async function phoneWithPicture(session, setUp) {
  const page = await session.newPage();
  await page.browserContext().overridePermissions(new URL(session.url).origin,
                                                  ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  await page.setViewport(PHONE);
  if (setUp) await page.evaluateOnNewDocument(setUp.script, setUp.arg);
  await h.openProgram(session, page, `program=nl&clock=${h.CLOCK}`);
  await h.afterBeeps(page, 1);
  await tap(page, '#screen');
  await h.afterBeeps(page, 2);
  await tap(page, '#screen');
  await page.waitForFunction(() => !document.getElementById('share').disabled, { timeout: 60000 });
  await page.evaluate(() => navigator.clipboard.writeText('before'));
  return page;
}

// A share sheet that takes the link ('ok'), that the user closes
// ('AbortError') or that refuses ('NotAllowedError').
function sheet(mode) {
  return {
    script: (m) => {
      window.sheetGot = [];
      Object.defineProperty(Navigator.prototype, 'share', {
        configurable: true,
        value(data) {
          window.sheetGot.push(data);
          return m === 'ok' ? Promise.resolve() : Promise.reject(new DOMException('the sheet', m));
        },
      });
    },
    arg: mode,
  };
}
const NO_SHEET = { script: () => { delete Navigator.prototype.share; }, arg: null };

test('Share on a phone: the share sheet where there is one, else the clipboard', async () => {
  const cases = [
    { what: 'a sheet that takes it', setUp: sheet('ok'), sheet: true, note: '(gedeeld)', clipboard: false },
    { what: 'a sheet closed', setUp: sheet('AbortError'), sheet: true, note: '', clipboard: false },
    { what: 'a sheet that refuses', setUp: sheet('NotAllowedError'), sheet: true, note: '(gekopieerd)', clipboard: true },
    { what: 'no sheet', setUp: NO_SHEET, sheet: false, note: '(gekopieerd)', clipboard: true },
  ];
  await h.withBrowser(async (session) => {
    for (const c of cases) {
      const page = await phoneWithPicture(session, c.setUp);
      await page.evaluate(() => { window.morvanelPage.shareNote = undefined; });
      await tap(page, '#share');
      await page.waitForFunction(() => window.morvanelPage.shareNote !== undefined, { timeout: 10000 });
      const got = await page.evaluate(() => ({
        link: window.morvanelPage.sharedLink,
        note: window.morvanelPage.shareNote,
        sheet: window.sheetGot || null,
        shown: document.querySelector('#share-link a').href,
      }));
      assert.strictEqual(got.note, c.note, c.what);
      assert.strictEqual(got.shown, got.link, c.what + ': the link is on the page');
      if (c.sheet) assert.deepStrictEqual(got.sheet, [{ title: 'MORVANEL: een plaatje', url: got.link }], c.what);
      else assert.strictEqual(got.sheet, null, c.what);
      const clipboard = await page.evaluate(() => navigator.clipboard.readText());
      assert.strictEqual(clipboard, c.clipboard ? got.link : 'before', c.what + ': the clipboard');
      await page.close();
    }
  });
});

test('full screen on a phone holds the screen and the key bar, which its own button hides and shows', async () => {
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await page.setViewport(PHONE);
    await h.openProgram(session, page, `program=en&clock=${h.CLOCK}`);
    await h.afterBeeps(page, 1);
    await tap(page, '#screen');
    await h.afterBeeps(page, 2);
    await tap(page, '#screen');
    // The first picture builds up.
    await page.waitForFunction(() => window.morvanelPage.frames > 40, { timeout: 60000 });
    // The phone as the README shows it (docs/web-phone.png comes from here),
    // at half its device pixels.
    if (process.env.MORVANEL_WEB_SHOTS) {
      await page.screenshot({ path: path.join(process.env.MORVANEL_WEB_SHOTS, 'web-phone.png'),
                              clip: { x: 0, y: 0, width: PHONE.width, height: PHONE.height, scale: 0.5 } });
    }

    await tap(page, '#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement && document.fullscreenElement.id === 'room',
                               { timeout: 10000 });
    const layout = () => page.evaluate(() => {
      const box = (id) => {
        const e = document.getElementById(id);
        const r = e.getBoundingClientRect();
        return { shown: !e.hidden && r.width > 0, top: r.top, bottom: r.bottom, width: r.width };
      };
      return { screen: box('screen'), bar: box('key-bar'), toggle: box('room-keys'), height: innerHeight, width: innerWidth };
    });
    const full = await layout();
    assert.ok(full.bar.shown && full.toggle.shown, JSON.stringify(full));
    assert.ok(full.bar.bottom <= full.height + 0.5, 'the whole bar is on the screen: ' + JSON.stringify(full));
    assert.ok(full.screen.bottom <= full.bar.top + 0.5, 'the screen above the bar: ' + JSON.stringify(full));
    assert.ok(full.screen.width >= 0.9 * full.width, 'the screen fills the width: ' + JSON.stringify(full));

    // The bar's keys work there: ENTER saves the picture.
    await tap(page, '#key-commands [data-key="ENTER"]');
    await h.waitForRecords(page, 1, 60000);

    await tap(page, '#room-keys');
    await page.waitForFunction(() => document.getElementById('key-bar').hidden, { timeout: 5000 });
    assert.strictEqual(await page.$eval('#room-keys', (b) => b.getAttribute('aria-pressed')), 'false');
    await tap(page, '#room-keys');
    await page.waitForFunction(() => !document.getElementById('key-bar').hidden, { timeout: 5000 });

    await page.evaluate(() => document.exitFullscreen());
    await page.waitForFunction(() => document.fullscreenElement === null && document.getElementById('room-keys').hidden,
                               { timeout: 10000 });
  });
});
