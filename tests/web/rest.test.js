// A page with nothing to show rests: on a help page and on a paused
// picture the program asks for no animation frames. (The main thread's
// share is printed here and measured by make bench-web.)
'use strict';

const { test } = require('node:test');
const assert = require('assert');
const h = require('./harness');
const { restingShare, onHelpPage, toPausedPicture } = require('./resting');

const percent = (share) => (100 * share).toFixed(2) + ' %';

test('the help page and a paused picture ask for no animation frames', async () => {
  await h.withBrowser(async (session) => {
    const page = await onHelpPage(session);
    const help = await restingShare(page);
    console.log('help page: main thread ' + percent(help.share) + ', ' + help.frames + ' frames');
    assert.strictEqual(help.frames, 0, 'no frames on the help page');

    await toPausedPicture(page);
    const paused = await restingShare(page);
    console.log('paused picture: main thread ' + percent(paused.share) + ', ' + paused.frames + ' frames');
    assert.strictEqual(paused.frames, 0, 'no frames on a paused picture');
  });
});
