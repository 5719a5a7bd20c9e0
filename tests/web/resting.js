// What a resting page costs: over a span of the page's own time, the main
// thread's share (Chrome's TaskDuration over the time measured) and the
// animation frames the program was given meanwhile. Used by the rest test
// (frames) and by the web benchmark (the share, as a figure).
'use strict';

const h = require('./harness');

const WINDOW_MS = 3000;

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

// The English program's first help page, waiting for a key.
async function onHelpPage(session) {
  const page = await session.newPage();
  await h.openProgram(session, page, `program=en&clock=${h.CLOCK}`);
  await h.afterBeeps(page, 1);
  return page;
}

// From the help page to a picture paused once it is on the screen.
async function toPausedPicture(page) {
  await h.press(page, 'x');
  await h.afterBeeps(page, 2);
  await h.press(page, 'y', 'p');
  // The pause begins with its beep once the picture is on the screen.
  await page.waitForFunction(() => !document.getElementById('share').disabled && window.morvanelPage.waiting,
                             { timeout: 60000 });
}

module.exports = { restingShare, onHelpPage, toPausedPicture };
