// The page speaks the program's language: its buttons, notices and labels
// are Dutch beside the Dutch and the classic program, English beside the
// English one, and the start page says everything in both.
'use strict';

const { test } = require('node:test');
const assert = require('assert');
const h = require('./harness');

// What the page around a program says, by element.
function texts(page) {
  return page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    return {
      lang: document.documentElement.lang,
      keys: $('keys-button').textContent,
      fullscreen: [$('fullscreen').textContent, $('fullscreen').title],
      open: $('open').textContent,
      savePicture: $('save-picture').textContent,
      gallery: $('gallery-button').textContent,
      screen: $('screen').getAttribute('aria-label'),
      bar: $('key-bar').getAttribute('aria-label'),
      ended: $('ended').textContent.replace(/\s+/g, ' ').trim(),
    };
  });
}

test('the page beside each program speaks its language', async () => {
  const DUTCH = {
    lang: 'nl',
    keys: 'Toetsen',
    fullscreen: ['Volledig scherm', 'Volledig scherm (Alt+Enter)'],
    open: 'Parameterbestand openen…',
    savePicture: 'Plaatje bewaren',
    gallery: 'Galerij',
    screen: 'MORVANEL-scherm',
    bar: 'De toetsen van het programma',
    ended: 'Het programma is beëindigd. Opnieuw beginnen of laad de pagina opnieuw.',
  };
  const cases = [
    { program: 'nl', says: DUTCH, share: 'Delen' },
    { program: 'classic', says: DUTCH, share: null },
    {
      program: 'en',
      says: {
        lang: 'en',
        keys: 'Keys',
        fullscreen: ['Full screen', 'Full screen (Alt+Enter)'],
        open: 'Open a parameter file…',
        savePicture: 'Save picture',
        gallery: 'Gallery',
        screen: 'MORVANEL screen',
        bar: 'The program\'s keys',
        ended: 'The program has ended. Start again or reload the page.',
      },
      share: 'Share',
    },
  ];
  await h.withBrowser(async (session) => {
    for (const c of cases) {
      const page = await session.newPage();
      await h.openProgram(session, page, `program=${c.program}&clock=${h.CLOCK}`);
      assert.deepStrictEqual(await texts(page), c.says, c.program);
      const share = await page.$eval('#share', (b) => (b.hidden ? null : b.textContent));
      assert.strictEqual(share, c.share, c.program);
      await page.close();
    }
  });
});

test('the start page says it in Dutch and in English, each part marked', async () => {
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await page.goto(session.url, { waitUntil: 'load' });
    const dutch = await page.$$eval('#start [lang="nl"]', (es) => es.map((e) => e.textContent.replace(/\s+/g, ' ')));
    assert.ok(dutch.some((t) => t.includes('ENTER bewaart een plaatje')), dutch.join('\n'));
    assert.ok(dutch.some((t) => t.includes('met Nederlandse teksten')), dutch.join('\n'));
    const all = await page.$eval('#start', (s) => s.textContent.replace(/\s+/g, ' '));
    assert.match(all, /ENTER keeps a picture in the parameter file/);
    assert.match(all, /with English texts/);
    assert.strictEqual(await page.evaluate(() => document.documentElement.lang), 'en');
  });
});

test('the screen shows a focus ring when Tab reaches it, none when it is clicked', async () => {
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await h.openProgram(session, page, `program=en&clock=${h.CLOCK}`);
    const ring = () => page.$eval('#screen', (c) => document.activeElement === c && getComputedStyle(c).outlineStyle);
    assert.strictEqual(await ring(), 'none', 'given the focus by the page');
    await page.click('#screen');
    assert.strictEqual(await ring(), 'none', 'clicked');
    await page.click('#download');
    await page.keyboard.press('Tab');
    // From the last button of the bar, Tab goes on to the screen.
    for (let k = 0; k < 10 && (await page.evaluate(() => document.activeElement.id)) !== 'screen'; ++k) {
      await page.keyboard.press('Tab');
    }
    assert.strictEqual(await ring(), 'solid', 'reached by Tab');
  });
});
