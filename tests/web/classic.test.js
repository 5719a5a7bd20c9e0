// The classic program in the page: its size dialog with 200 x 150 places
// the picture where the desktop places it, mirrored about its own centre.
'use strict';

const { test } = require('node:test');
const assert = require('assert');
const h = require('./harness');

// With 200 x 150 the quarters meet between columns 320 and 321 and rows
// 238 and 239; the picture covers columns 121..520 and rows 89..388.
const BOX = { left: 121, right: 520, top: 89, bottom: 388 };

function placement(screen) {
  let outside = 0;
  let inside = 0;
  let asymmetric = 0;
  for (let r = 0; r < h.HEIGHT; ++r) {
    for (let c = 0; c < h.WIDTH; ++c) {
      const v = screen[r * h.WIDTH + c];
      if (c < BOX.left || c > BOX.right || r < BOX.top || r > BOX.bottom) {
        if (v !== 0) ++outside;
        continue;
      }
      if (v !== 0) ++inside;
      if (v !== screen[r * h.WIDTH + (BOX.left + BOX.right - c)] ||
          v !== screen[(BOX.top + BOX.bottom - r) * h.WIDTH + c]) ++asymmetric;
    }
  }
  return { outside, asymmetric, drawn: inside > 0 };
}

test('the size dialog with 200 x 150 places the picture as on the desktop', async () => {
  const desktop = h.reference('classic', ['1=x', '2=y', '3=200<ENTER>150<ENTER>p']);
  const expected = { outside: 0, asymmetric: 0, drawn: true };
  assert.deepStrictEqual(placement(desktop.screen), expected, 'the desktop program');
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await h.openProgram(session, page, `program=classic&clock=${h.CLOCK}`);
    assert.strictEqual(await page.title(), 'MORVANEL classic');
    await h.toHelpPage2(page);
    await h.press(page, 'y', '2', '0', '0', 'Enter', '1', '5', '0', 'Enter', 'p');
    // The pause beep after the first picture.
    await h.afterBeeps(page, 3, 60000);
    assert.deepStrictEqual(placement(await h.screen(page)), expected, 'the page');
  });
});
