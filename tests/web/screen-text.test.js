// What a screen reader gets of the screen: the text the program writes on
// it (the help pages, the top line over a picture, the recall dialog, the
// classic size dialog) mirrored line by line into a visually hidden live
// region, a screen at a time once the screen shows it.
'use strict';

const { test } = require('node:test');
const assert = require('assert');
const h = require('./harness');

// The lines the region says something in.
function lines(page) {
  return page.$$eval('#screen-text > div:not([hidden])', (ds) => ds.map((d) => d.textContent));
}

async function waitForLine(page, line, timeoutMs = 30000) {
  await page.waitForFunction((l) => [...document.querySelectorAll('#screen-text > div:not([hidden])')]
    .some((d) => d.textContent === l), { timeout: timeoutMs }, line);
}

test('the help pages, the top line and the recall dialog reach the live region line by line', async () => {
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await h.openProgram(session, page, `program=nl&clock=${h.CLOCK}`);
    const region = await page.$eval('#screen-text', (r) => ({
      live: r.getAttribute('aria-live'),
      label: r.getAttribute('aria-label'),
      width: r.getBoundingClientRect().width,
    }));
    assert.deepStrictEqual(region, { live: 'polite', label: 'Tekst op het scherm', width: 1 });

    await h.afterBeeps(page, 1);
    assert.deepStrictEqual(await lines(page), ['Welkom in MORVANEL !', '(c) 2026 de MORVANEL-ontwikkelaars',
                                               'Maak zelf uw tapijtdesign !', 'Druk een toets ...']);
    await h.press(page, 'x');
    await h.afterBeeps(page, 2);
    const help = await lines(page);
    assert.strictEqual(help.length, 20, help.join('\n'));
    assert.strictEqual(help[0], 'Spelen met plaatjes: druk op >...');
    assert.strictEqual(help[1], '> SPATIE = om verder plaatjes van dezelfde familie');
    assert.strictEqual(help[5], 'met één eenheid te wijzigen', 'code page 437 letters as Unicode');
    assert.strictEqual(help[19], 'Druk nu een toets om door te gaan, ESCAPE om te stoppen');

    // The first picture is saved; '-' asks for the recall dialog after the
    // next one, which then holds with its top line until a key goes down.
    await h.press(page, 'y', 'Enter');
    await h.waitForRecords(page, 1, 60000);
    await h.press(page, '-');
    await page.evaluate(() => {
      window.morvanelPage.waiting = false;
    });
    await page.waitForFunction(() => window.morvanelPage.waiting, { timeout: 60000 });
    const top = await lines(page);
    assert.strictEqual(top.length, 1, top.join('\n'));
    assert.match(top[0], /^-?\d+ -?\d+ -?\d+ -?\d+$/, 'the top line: fig, fig2, fr and imdl');
    await h.press(page, 'x');
    await waitForLine(page, 'recordnummer kiezen :');
    assert.deepStrictEqual(await lines(page), ['Inlezen records van bestand Morvanel.txt', '> Er zijn 1 plaatjes.',
                                               '> Voer groter getal in om inlezen te stoppen...',
                                               'recordnummer kiezen :']);
    await h.press(page, '1');
    await waitForLine(page, 'recordnummer kiezen : 1');
    await h.press(page, 'Enter');
    await waitForLine(page, '> Druk een toets ...');
    const listed = await lines(page);
    assert.ok(listed.includes('nr fig fig2 fr imdl b c ro bet modl irev isw kl : paletk'), listed.join('\n'));
  });
});

test('Start again: the region says the new run\'s first page, nothing of the run before', async () => {
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await h.openProgram(session, page, `program=en&clock=${h.CLOCK}`);
    await h.afterBeeps(page, 1);
    assert.ok((await lines(page)).includes('Welcome in MORVANEL !'));
    await h.press(page, 'x');
    await h.afterBeeps(page, 2);
    await h.press(page, 'Escape');
    await page.waitForFunction(() => window.morvanelPage.ended !== null, { timeout: 30000 });
    await page.click('#again');
    await page.waitForFunction(() => window.morvanelPage.runs === 2 && window.morvanelPage.tones.length >= 1 &&
                               window.morvanelPage.waiting, { timeout: 30000 });
    assert.deepStrictEqual(await lines(page), ['Welcome in MORVANEL !', '(c) 2026 the MORVANEL developers',
                                               'Make your own morvanel design !', 'Press a key ...']);
  });
});

test('the classic size dialog reaches the live region, with what is typed', async () => {
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    await h.openProgram(session, page, `program=classic&clock=${h.CLOCK}`);
    await h.toHelpPage2(page);
    await h.press(page, 'y');
    await waitForLine(page, 'Aantal pixels hor. (100-640, default=320) ->');
    assert.strictEqual((await lines(page))[0], 'Kies aantal horizontale en vertikale pixels');
    await h.press(page, '2', '0', '0');
    await waitForLine(page, 'Aantal pixels hor. (100-640, default=320) -> 200');
  });
});
