// A page with nothing to show rests: on a help page and on a paused
// picture the program asks for no animation frames, and the main thread
// is nearly idle (Chrome's TaskDuration over the time measured).
'use strict';

const { test } = require('node:test');
const assert = require('assert');
const h = require('./harness');

const WINDOW_MS = 3000;

// The main thread's share over a window of the page's own time, and the
// animation frames the program was given meanwhile.
async function restingShare(page) {
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  const read = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    const m = Object.fromEntries(metrics.map((x) => [x.name, x.value]));
    return { task: m.TaskDuration, at: m.Timestamp, frames: await page.evaluate(() => window.morvanelPage.frames) };
  };
  const before = await read();
  // The window measured: the page's own timer, so the share is of a known span.
  await page.evaluate((ms) => new Promise((resolve) => setTimeout(resolve, ms)), WINDOW_MS);
  const after = await read();
  await cdp.send('Performance.disable');
  return { share: (after.task - before.task) / (after.at - before.at), frames: after.frames - before.frames };
}

test('the help page and a paused picture ask for no frames and leave the main thread idle', async () => {
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await h.openProgram(session, page, `program=en&clock=${h.CLOCK}`);
    await h.afterBeeps(page, 1);
    const help = await restingShare(page);
    console.log('help page: main thread ' + (100 * help.share).toFixed(2) + ' %, ' + help.frames + ' frames');
    assert.strictEqual(help.frames, 0, 'no frames on the help page');
    assert.ok(help.share <= 0.02, 'main thread on the help page: ' + help.share);

    await h.press(page, 'x');
    await h.afterBeeps(page, 2);
    await h.press(page, 'y', 'p');
    // The pause begins with its beep once the picture is on the screen.
    await page.waitForFunction(() => !document.getElementById('share').disabled && window.morvanelPage.waiting,
                               { timeout: 60000 });
    const paused = await restingShare(page);
    console.log('paused picture: main thread ' + (100 * paused.share).toFixed(2) + ' %, ' + paused.frames + ' frames');
    assert.strictEqual(paused.frames, 0, 'no frames on a paused picture');
    assert.ok(paused.share <= 0.02, 'main thread on a paused picture: ' + paused.share);
  });
});
