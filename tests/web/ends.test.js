// How a run ends in the page: an error report shows its line on the end
// screen as the desktop writes it, and "Start again" starts the program
// afresh with the parameter file kept.
'use strict';

const { test } = require('node:test');
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const h = require('./harness');

// A record cut short: the start-up, which reads the file through to go on
// with its numbering, cannot read it.
const BROKEN = 'nr  fig fig2 fr imdl   b     c     ro     bet       modl  irev isw kl :   paletkleuren\r\n\r\n' +
               '  1   1   2\r\n';

test('an error report ends on the end screen with its line; Start again runs afresh', async () => {
  const desktop = h.reference('nl', [], { file: BROKEN });
  assert.strictEqual(desktop.status, 1);
  const fileName = path.join(h.scratchDir('broken'), 'MORVANEL.txt');
  fs.writeFileSync(fileName, BROKEN, 'latin1');
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await h.openProgram(session, page, `program=nl&clock=${h.CLOCK}`);
    await (await page.$('#picker')).uploadFile(fileName);
    await page.waitForFunction(() => window.morvanelPage.runs === 2 && window.morvanelPage.ended !== null,
                               { timeout: 30000 });
    const ended = await page.evaluate(() => window.morvanelPage.ended);
    assert.deepStrictEqual(ended, { status: 1, error: desktop.stderr.trim() });
    const shown = await page.$eval('#ended', (e) => ({ hidden: e.hidden, text: e.innerText }));
    assert.strictEqual(shown.hidden, false);
    assert.ok(shown.text.includes('The program has ended.'), shown.text);
    assert.ok(shown.text.includes(desktop.stderr.split('\n')[0]), shown.text);

    await page.click('#again');
    await page.waitForFunction(() => window.morvanelPage.runs === 3 && window.morvanelPage.ended !== null,
                               { timeout: 30000 });
    const again = await page.evaluate(() => ({ records: window.morvanelPage.records, ended: window.morvanelPage.ended }));
    // The program's reader finds no complete record in it.
    assert.deepStrictEqual(again, { records: 0, ended: { status: 1, error: desktop.stderr.trim() } },
                           'the same file, the same end');
  });
});
