// The notice line: "Opened ..." tells what just happened and goes at the
// user's next action or after a while (its own Undo button is no such
// action); a link that shows no picture says why in words first, the
// program's internal report line in a detail under them.
'use strict';

const { test } = require('node:test');
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const h = require('./harness');

const notice = (page) => page.$eval('#notice', (n) => n.textContent);
const gone = () => document.getElementById('notice').textContent === '' && !window.morvanelPage.noticePassing;

// Opens a file of one record (after the first time, in place of the one
// the page keeps): "Opened ...".
async function opened(session, fileName, before) {
  const page = await session.newPage();
  page.answer = 'accept';
  await h.openProgram(session, page, `program=en&clock=${h.CLOCK}`);
  if (before) await page.evaluate(before);
  await (await page.$('#picker')).uploadFile(fileName);
  await page.waitForFunction(() => window.morvanelPage.noticePassing, { timeout: 30000 });
  assert.match(await notice(page), /^Opened one\.txt: 1 record\. /);
  await page.waitForFunction(() => window.morvanelPage.running, { timeout: 30000 });
  return page;
}

test('"Opened ..." goes at the next key, click or tap, or after a while; its Undo is no such action', async () => {
  const fileName = path.join(h.scratchDir('notices'), 'one.txt');
  fs.writeFileSync(fileName, h.reference('en', ['1=x', '2=y<ENTER>']).file);
  await h.withBrowser(async (session) => {
    const actions = [
      { what: 'a key', act: (page) => h.press(page, 'x') },
      { what: 'a click on the screen', act: (page) => page.click('#screen') },
      { what: 'a click on a button', act: (page) => page.click('#keys-button') },
    ];
    for (const a of actions) {
      const page = await opened(session, fileName);
      await a.act(page);
      await page.waitForFunction(gone, { timeout: 5000 });
      await page.close();
    }

    // A while: shortened here to a tenth of a second.
    const waited = await opened(session, fileName, () => {
      window.morvanelPage.noticeMs = 100;
    });
    await waited.waitForFunction(gone, { timeout: 5000 });
    await waited.close();

    // Undo is pressed on the notice, reached by Shift+Tab from the screen;
    // what it says then passes too.
    const page = await opened(session, fileName);
    await page.focus('#screen');
    await page.keyboard.down('Shift');
    for (let k = 0; k < 12 && (await page.evaluate(() => !document.activeElement.closest('#notice'))); ++k) {
      await page.keyboard.press('Tab');
    }
    await page.keyboard.up('Shift');
    assert.strictEqual(await page.evaluate(() => window.morvanelPage.noticePassing), true, 'Tab is no action');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('notice').textContent === 'The earlier MORVANEL.txt is back.',
                               { timeout: 30000 });
    assert.strictEqual(await page.evaluate(() => window.morvanelPage.noticePassing), true);
    await h.press(page, 'x');
    await page.waitForFunction(gone, { timeout: 5000 });
  });
});

test('a link that shows no picture says why in words, the report line in a detail under them', async () => {
  const good = '12,2,57,8,41,.31234,.06789,47.2500,0.26180,7,1,0,5,3,14,7,0,9,11';
  const cases = [
    { fragment: '#r=' + good.replace('12,2,57', '12,99999,57'), words: /: it is not a record: .*overflow/, report: /^Error \d+ at pgm-ctr: \d+$/ },
    { fragment: '#r=' + good.split(',').slice(0, 16).join(','), words: /has 3 of the 6 colour entries/, report: /^Error 62 at pgm-ctr: \d+$/ },
    { fragment: '#r=' + good.replace('57', 'fifty'), words: /is no part of a number/, report: null },
  ];
  await h.withBrowser(async (session) => {
    for (const c of cases) {
      const page = await session.newPage();
      await page.goto(session.url + '?program=en' + c.fragment, { waitUntil: 'load' });
      await page.waitForFunction(() => window.morvanelPage.viewer && window.morvanelPage.viewer.state === 'refused',
                                 { timeout: 30000 });
      const shown = await page.$eval('#notice', (n) => {
        const detail = n.querySelector('details');
        return {
          words: n.firstChild ? n.firstChild.textContent : '',
          open: detail ? detail.open : null,
          report: detail ? detail.querySelector('code').textContent : null,
        };
      });
      assert.match(shown.words, /^This link does not show a picture: /, c.fragment);
      assert.match(shown.words, c.words, c.fragment);
      assert.doesNotMatch(shown.words, /pgm-ctr/, c.fragment);
      if (c.report) {
        assert.match(shown.report, c.report, c.fragment);
        assert.strictEqual(shown.open, false, 'the detail is closed');
      } else {
        assert.strictEqual(shown.report, null, c.fragment);
      }
      await page.close();
    }
  });
});
