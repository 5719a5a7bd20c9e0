// A picture builds up on the canvas over about two seconds, as on the
// desktop; the finished picture is mirror-symmetric and uses only the 16
// colours; a key typed while it is drawn waits until it is finished.
'use strict';

const { test } = require('node:test');
const assert = require('assert');
const path = require('path');
const h = require('./harness');

test('a picture builds up over about 2 s, symmetric, in the palette', async () => {
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await h.openProgram(session, page, `program=nl&clock=${h.CLOCK}`);
    await h.toHelpPage2(page);
    // The key that ends page 2 starts the first picture; 'p' typed at once
    // is taken after it and pauses on it.
    await h.press(page, 'y', 'p');
    const pressed = Date.now();
    const snapshots = [];
    while ((await h.tones(page)).length < 3 && Date.now() - pressed < 30000) {
      snapshots.push({ at: Date.now(), screen: await h.screen(page) });
      await h.sleep(50);
    }
    assert.strictEqual((await h.tones(page)).length, 3, 'the pause beep');
    const final = await h.screen(page);
    snapshots.push({ at: Date.now(), screen: final });

    // Only the 16 colours, mirrored about both centre lines.
    assert.strictEqual(final.indexOf(h.NOT_IN_PALETTE), -1, 'a colour outside the palette');
    let asymmetric = 0;
    for (let r = 0; r < h.HEIGHT; ++r) {
      for (let c = 0; c < h.WIDTH; ++c) {
        const v = final[r * h.WIDTH + c];
        if (v !== final[r * h.WIDTH + (h.WIDTH - 1 - c)] || v !== final[(h.HEIGHT - 1 - r) * h.WIDTH + c]) ++asymmetric;
      }
    }
    assert.strictEqual(asymmetric, 0, 'pixels without their mirror image');
    assert.ok(final.some((v) => v !== 0), 'a picture was drawn');

    // The share of the picture's coloured pixels already in place, per
    // snapshot: it grows over about 2 s from the first to the last.
    let coloured = 0;
    for (const v of final) if (v !== 0) ++coloured;
    const shares = snapshots.map(({ at, screen }) => {
      let done = 0;
      for (let i = 0; i < screen.length; ++i) if (final[i] !== 0 && screen[i] === final[i]) ++done;
      return { at, share: done / coloured };
    });
    const started = shares.find((s) => s.share > 0.02);
    const finished = shares.find((s) => s.share >= 1);
    assert.ok(started && finished, 'the build-up was seen');
    const seconds = (finished.at - started.at) / 1000;
    const partial = shares.filter((s) => s.share > 0.1 && s.share < 0.9).length;
    console.log(`build-up: ${seconds.toFixed(2)} s, ${partial} snapshots part-way`);
    assert.ok(seconds > 1.5 && seconds < 4.0, `build-up took ${seconds} s`);
    assert.ok(partial >= 5, 'the picture grew in steps');

    // The page as the README shows it (docs/web-page.png comes from here).
    if (process.env.MORVANEL_WEB_SHOTS) {
      await page.setViewport({ width: 760, height: 560 });
      await h.sleep(200);
      await page.screenshot({ path: path.join(process.env.MORVANEL_WEB_SHOTS, 'web-page.png') });
    }
  });
});
