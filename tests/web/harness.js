// Shared by the browser tests: a local server for the built page, Debian's
// Chromium (over CDP) or Firefox ESR (over WebDriver BiDi) driven by
// puppeteer-core, the screen read back from the canvas as colour numbers, and
// runs of the desktop program over the headless backend
// (morvanel-web-reference) to compare with.
'use strict';

const assert = require('assert');
const { spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const REPO = path.resolve(__dirname, '..', '..');
const SITE = process.env.MORVANEL_WEB || path.join(REPO, 'build-web', 'site');
const REFERENCE = process.env.MORVANEL_REFERENCE || path.join(REPO, 'build', 'tests', 'web', 'morvanel-web-reference');
const RENDER = process.env.MORVANEL_RENDER || path.join(REPO, 'build', 'programs', 'morvanel-render');
const CHROMIUM = process.env.MORVANEL_CHROMIUM || '/usr/bin/chromium';
const FIREFOX = process.env.MORVANEL_FIREFOX || '/usr/bin/firefox-esr';

const puppeteer = require(path.join(REPO, 'node_modules', 'puppeteer-core'));
const { serve } = require(path.join(REPO, 'tools', 'serve-web.js'));

const WIDTH = 640;
const HEIGHT = 480;
const PALETTE = [
  [0x00, 0x00, 0x00], [0x00, 0x00, 0xaa], [0x00, 0xaa, 0x00], [0x00, 0xaa, 0xaa],
  [0xaa, 0x00, 0x00], [0xaa, 0x00, 0xaa], [0xaa, 0x55, 0x00], [0xaa, 0xaa, 0xaa],
  [0x55, 0x55, 0x55], [0x55, 0x55, 0xff], [0x55, 0xff, 0x55], [0x55, 0xff, 0xff],
  [0xff, 0x55, 0x55], [0xff, 0x55, 0xff], [0xff, 0xff, 0x55], [0xff, 0xff, 0xff],
];
// A canvas pixel whose colour is none of the 16.
const NOT_IN_PALETTE = 255;

// A time of day in the middle of a clock tick, so that the seed the page's
// program takes right after its start is the one the headless run takes.
function clockInTick(tick) {
  return ((tick + 0.5) * 86400) / 1573040;
}
const CLOCK = clockInTick(655440);

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function scratchDir(name) {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'morvanel-web-' + name + '-'));
}

// The desktop program over the headless backend: `script` items are
// "SECONDS=KEYS" (see tests/web/reference.cpp). A parameter file given in
// `file` is laid into the run's folder first.
function reference(program, script, options = {}) {
  const dir = options.dir || scratchDir('reference');
  if (options.file) fs.writeFileSync(path.join(dir, 'MORVANEL.txt'), options.file);
  const run = spawnSync(REFERENCE, [dir, program, String(options.clock ?? CLOCK), ...script], { encoding: 'latin1' });
  if (run.status !== 0) throw new Error('reference run failed (' + run.status + '): ' + run.stderr);
  const fileName = path.join(dir, 'MORVANEL.txt');
  return {
    dir,
    status: Number(run.stdout.trim().split('\n').pop()),
    stderr: run.stderr,
    screen: new Uint8Array(fs.readFileSync(path.join(dir, 'screen.bin'))),
    tones: JSON.parse(fs.readFileSync(path.join(dir, 'tones.json'), 'utf8')),
    file: fs.existsSync(fileName) ? fs.readFileSync(fileName) : null,
  };
}

// The desktop render tool (morvanel-render) with these arguments; fails
// unless it ends with status 0.
function render(args, cwd) {
  const run = spawnSync(RENDER, args, { cwd, encoding: 'latin1' });
  if (run.status !== 0) throw new Error('morvanel-render ' + args.join(' ') + ' failed (' + run.status + '): ' + run.stderr);
  return run.stdout;
}

function launchArgs() {
  const args = ['--disable-background-networking', '--disable-component-update', '--disable-sync',
                '--no-first-run', '--disable-gpu', '--autoplay-policy=user-gesture-required'];
  // Chromium's sandbox needs user namespaces that root does not get here.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return args;
}

// Why Firefox cannot run here, or null when it is installed.
function firefoxMissing() {
  if (fs.existsSync(FIREFOX)) return null;
  return 'Firefox ESR is not installed (' + FIREFOX + ', Debian package firefox-esr)';
}

// Firefox saves downloads without asking, into `dir`.
function firefoxPrefs(dir) {
  return {
    'browser.download.dir': dir,
    'browser.download.folderList': 2,
    'browser.download.useDownloadDir': true,
    'browser.download.always_ask_before_handling_new_types': false,
    'browser.download.start_downloads_in_tmp_dir': false,
    'browser.download.panel.shown': true,
  };
}

async function launch(browser, downloads) {
  if (browser === 'firefox') {
    return puppeteer.launch({ browser: 'firefox', executablePath: FIREFOX, headless: true, timeout: 90000,
                              extraPrefsFirefox: firefoxPrefs(downloads) });
  }
  return puppeteer.launch({ executablePath: CHROMIUM, headless: true, args: launchArgs() });
}

// One browser and one server for a test; every console error or warning,
// page error and failed request of any page is a failure at the end.
// options.browser is 'chromium' (the default) or 'firefox'; options.site a
// folder to serve instead of the built site. session.stopServer() stops the
// server for good (the site gone off line).
async function withBrowser(body, options = {}) {
  const name = options.browser || 'chromium';
  const site = options.site || SITE;
  if (!fs.existsSync(path.join(site, 'index.html'))) {
    throw new Error('no page in ' + site + ': run make web first');
  }
  const { server, url } = await serve(site, 0);
  let serving = true;
  const stopServer = () => {
    if (!serving) return Promise.resolve();
    serving = false;
    return new Promise((resolve) => {
      server.close(() => resolve());
      // The browser's open connections too, or they would go on being answered.
      server.closeAllConnections();
    });
  };
  // Firefox is told its download folder at launch, once for all its pages.
  const downloads = name === 'firefox' ? scratchDir('firefox-downloads') : null;
  let browser;
  try {
    browser = await launch(name, downloads);
  } catch (e) {
    await stopServer();
    throw e;
  }
  const problems = [];
  const session = {
    url,
    browser,
    stopServer,
    name,
    problems,
    async newPage() {
      const page = await browser.newPage();
      page.morvanelDownloads = downloads;
      await page.setViewport({ width: 1320, height: 1040 });
      // MORVANEL_WEB_SLOWDOWN=4 runs each page four times slower, as on a
      // busy machine: races between a test and the page show at once.
      if (process.env.MORVANEL_WEB_SLOWDOWN) {
        const cdp = await page.createCDPSession();
        await cdp.send('Emulation.setCPUThrottlingRate', { rate: Number(process.env.MORVANEL_WEB_SLOWDOWN) });
      }
      page.on('console', (m) => {
        if (['error', 'warn', 'warning', 'assert'].includes(m.type())) problems.push(m.type() + ': ' + m.text());
      });
      page.on('pageerror', (e) => problems.push('page error: ' + e.message));
      // MORVANEL_WEB_DEBUG=1 shows everything the page logs.
      if (process.env.MORVANEL_WEB_DEBUG) page.on('console', (m) => console.log('console:', m.text()));
      page.on('requestfailed', (r) => problems.push('request failed: ' + r.url()));
      // A test that expects a question sets page.answer to 'accept' or
      // 'dismiss'; the questions asked are kept in page.questions.
      page.questions = [];
      page.on('dialog', (d) => {
        page.questions.push(d.message());
        if (page.answer === 'accept') d.accept();
        else {
          if (page.answer !== 'dismiss') problems.push('unexpected dialog: ' + d.message());
          d.dismiss();
        }
      });
      return page;
    },
  };
  try {
    await body(session);
  } finally {
    await browser.close();
    await stopServer();
  }
  assert.deepStrictEqual(problems, [], 'the browser reported problems');
}

// Opens the page for a program and waits until the program runs.
async function openProgram(session, page, query) {
  await page.goto(session.url + '?' + query, { waitUntil: 'load' });
  await page.waitForFunction(() => window.morvanelPage && window.morvanelPage.running, { timeout: 30000 });
}

// The canvases or images `selector` finds, each as colour numbers, one per
// pixel (NOT_IN_PALETTE for others), in document order.
async function pictureColours(page, selector) {
  const encoded = await page.evaluate(async (selector, palette, notInPalette) => {
    const lookup = new Map(palette.map((c, i) => [(c[0] << 16) | (c[1] << 8) | c[2], i]));
    const found = [...document.querySelectorAll(selector)];
    await Promise.all(found.map((e) => (e.decode ? e.decode() : null)));
    return found.map((picture) => {
      // Read through a copy, so the page's own canvas stays as the page made it.
      const copy = document.createElement('canvas');
      copy.width = picture.naturalWidth || picture.width;
      copy.height = picture.naturalHeight || picture.height;
      const context = copy.getContext('2d', { willReadFrequently: true });
      context.drawImage(picture, 0, 0);
      const data = context.getImageData(0, 0, copy.width, copy.height).data;
      const out = new Uint8Array(data.length / 4);
      for (let p = 0; p < out.length; ++p) {
        const v = lookup.get((data[4 * p] << 16) | (data[4 * p + 1] << 8) | data[4 * p + 2]);
        out[p] = v === undefined ? notInPalette : v;
      }
      let s = '';
      for (let i = 0; i < out.length; i += 0x8000) s += String.fromCharCode.apply(null, out.subarray(i, i + 0x8000));
      return btoa(s);
    });
  }, selector, PALETTE, NOT_IN_PALETTE);
  return encoded.map((e) => new Uint8Array(Buffer.from(e, 'base64')));
}

// The program's screen as colour numbers.
async function screen(page) {
  return (await pictureColours(page, '#screen'))[0];
}

function differences(a, b) {
  let n = 0;
  let first = -1;
  for (let i = 0; i < a.length; ++i) {
    if (a[i] !== b[i]) {
      if (first < 0) first = i;
      ++n;
    }
  }
  return { count: n, first: first < 0 ? null : { column: first % WIDTH, row: Math.floor(first / WIDTH) } };
}

// Waits until the canvas shows exactly `expected`; on time-out the last
// screen is kept for a look and the test fails with where it differs.
async function waitForScreen(page, expected, what, timeoutMs = 20000) {
  const until = Date.now() + timeoutMs;
  let shown;
  for (;;) {
    shown = await screen(page);
    if (differences(shown, expected).count === 0) return shown;
    if (Date.now() > until) break;
    await sleep(100);
  }
  const d = differences(shown, expected);
  const kept = scratchDir('screen');
  fs.writeFileSync(path.join(kept, 'shown.bin'), shown);
  fs.writeFileSync(path.join(kept, 'expected.bin'), expected);
  await page.screenshot({ path: path.join(kept, 'page.png') });
  assert.fail(what + ': ' + d.count + ' pixels differ, the first at column ' + d.first.column + ', row ' +
              d.first.row + ' (screens kept in ' + kept + ')');
}

// Waits until the program has queued at least `count` tones.
async function waitForTones(page, count, timeoutMs = 30000) {
  await page.waitForFunction((n) => window.morvanelPage.tones.length >= n, { timeout: timeoutMs }, count);
}

// A key pressed while a beep holds the program is typed ahead and does not
// end the wait that follows: waits until `count` tones were queued and the
// program then waits for a key.
async function afterBeeps(page, count, timeoutMs = 30000) {
  await page.waitForFunction((n) => window.morvanelPage.tones.length >= n && window.morvanelPage.waiting,
                             { timeout: timeoutMs }, count);
}

// Once the program waits for a key again, having taken the keys pressed
// so far: a dialog that asks for a number after the key that opened it.
async function untilWaiting(page, timeoutMs = 30000) {
  await page.waitForFunction(() => window.morvanelPage.waiting, { timeout: timeoutMs });
}

// Waits until `condition()` (on the test's side) holds.
async function until(condition, what, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  while (!condition()) {
    assert.ok(Date.now() < end, what);
    await sleep(50);
  }
}

// Once the page's parameter file holds `count` records.
async function waitForRecords(page, count, timeoutMs = 30000) {
  await page.waitForFunction((n) => window.morvanelPage.records === n, { timeout: timeoutMs }, count);
}

async function tones(page) {
  return page.evaluate(() => window.morvanelPage.tones);
}

// From the opened page through help page 1 (any key) to help page 2, once
// the program waits there for its key.
async function toHelpPage2(page) {
  await afterBeeps(page, 1);
  await press(page, 'x');
  await afterBeeps(page, 2);
}

// From the first help page to the first picture, kept with ENTER: the page
// then holds a file of one record.
async function saveFirstRecord(page) {
  await toHelpPage2(page);
  await press(page, 'y', 'Enter');
  await waitForRecords(page, 1);
}

// Downloads land in `dir`: lets the browser download into it and gives a
// function that clicks `selector` and returns the bytes of the file `name`
// once it is complete. Chromium reserves the name with an empty file and
// writes into a .crdownload beside it, Firefox into a .part; so the file is
// complete when it is not empty and neither is left. Firefox downloads into
// the folder its session was given at launch instead of `dir`, where a file
// of the same name from an earlier download is first removed.
async function downloadsTo(page, dir) {
  if (page.morvanelDownloads) {
    dir = page.morvanelDownloads;
  } else {
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
  }
  return async (selector, name, timeoutMs = 30000) => {
    const file = path.join(dir, name);
    fs.rmSync(file, { force: true });
    await page.click(selector);
    const until = Date.now() + timeoutMs;
    for (;;) {
      const writing = fs.readdirSync(dir).some((f) => f.endsWith('.crdownload') || f.endsWith('.part'));
      if (!writing && fs.existsSync(file) && fs.statSync(file).size > 0) return fs.readFileSync(file);
      assert.ok(Date.now() < until, `${name} was downloaded`);
      await sleep(100);
    }
  };
}

// Presses keys one after the other: puppeteer key names ('F1', 'Enter',
// 'Escape', 'Space') or single characters.
async function press(page, ...keys) {
  for (const k of keys) await page.keyboard.press(k === ' ' ? 'Space' : k);
}

// A phone as the tests emulate one: a 390 x 844 touch screen at three
// device pixels per CSS pixel.
const PHONE = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

// A tap in the middle of the element `selector`.
async function tap(page, selector) {
  const r = await page.$eval(selector, (e) => {
    const b = e.getBoundingClientRect();
    return { x: b.left + b.width / 2, y: b.top + b.height / 2 };
  });
  await page.touchscreen.tap(r.x, r.y);
}

module.exports = {
  CLOCK, PHONE, HEIGHT, NOT_IN_PALETTE, PALETTE, REPO, SITE, WIDTH,
  afterBeeps, clockInTick, tap, differences, downloadsTo, firefoxMissing, openProgram, press, reference, render,
  pictureColours, saveFirstRecord, scratchDir, screen, sleep, toHelpPage2, tones, until, untilWaiting, waitForRecords, waitForScreen,
  waitForTones, withBrowser,
};
