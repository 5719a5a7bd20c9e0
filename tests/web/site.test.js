// The site as a browser and a link preview see it: an installable app
// whose manifest speaks the program's language, with the desktop's icons;
// a favicon; a page description and card tags whose preview image is there
// only with the address the site is published at, absolute.
'use strict';

const { test } = require('node:test');
const assert = require('assert');
const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const h = require('./harness');
const { decodePng } = require('./images');

const BUILD = process.env.MORVANEL_WEB_BUILD || path.join(h.REPO, 'build-web');
const MAKE_SITE = path.join(h.REPO, 'tools', 'make-site.js');
const MADE = ['favicon-32.png', 'icon-192.png', 'icon-512.png', 'preview.png', 'service-worker.js'];

async function manifestOf(page) {
  const cdp = await page.createCDPSession();
  const { url, errors, data } = await cdp.send('Page.getAppManifest');
  const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
  await cdp.detach();
  return { url, errors, manifest: data ? JSON.parse(data) : null, installabilityErrors };
}

test('the page installs, its manifest in the program\'s language, with the desktop icons and a favicon', async () => {
  await h.withBrowser(async (session) => {
    const page = await session.newPage();
    const seen = {};
    for (const [query, file, lang] of [['', 'manifest.webmanifest', 'nl'], ['program=nl', 'manifest.webmanifest', 'nl'],
                                       ['program=classic', 'manifest.webmanifest', 'nl'],
                                       ['program=en', 'manifest-en.webmanifest', 'en']]) {
      await page.goto(session.url + '?' + query, { waitUntil: 'load' });
      const got = await manifestOf(page);
      assert.strictEqual(got.url, session.url + file, query);
      assert.deepStrictEqual(got.errors, [], query);
      assert.deepStrictEqual(got.installabilityErrors, [], query + ': installable');
      assert.strictEqual(got.manifest.lang, lang);
      seen[lang] = got.manifest;
    }
    for (const m of Object.values(seen)) {
      assert.strictEqual(m.display, 'standalone');
      assert.strictEqual(new URL(m.start_url, session.url).href, session.url, 'the start page');
      assert.strictEqual(m.theme_color, '#000000');
      assert.strictEqual(m.background_color, '#000000');
      assert.strictEqual(m.short_name, 'MORVANEL');
      assert.ok(m.icons.some((i) => i.purpose === 'maskable'), 'a maskable icon');
    }
    assert.notStrictEqual(seen.nl.name, seen.en.name, 'a name in each language');

    // Each icon is there at the size its entry says.
    const favicon = await page.$eval('link[rel="icon"]', (l) => l.href);
    const icons = [...new Set([...seen.nl.icons.map((i) => [i.src, i.sizes]), [favicon, '32x32']]
      .map((i) => JSON.stringify(i)))].map((i) => JSON.parse(i));
    for (const [src, sizes] of icons) {
      const response = await fetch(new URL(src, session.url));
      assert.strictEqual(response.status, 200, src);
      assert.strictEqual(response.headers.get('content-type'), 'image/png');
      const bytes = Buffer.from(await response.arrayBuffer());
      assert.strictEqual(bytes.toString('latin1', 12, 16), 'IHDR', src);
      assert.strictEqual(bytes.readUInt32BE(16) + 'x' + bytes.readUInt32BE(20), sizes, src);
    }

    // Built without an address: a description and a card, no image.
    const tags = await page.evaluate(() => [...document.querySelectorAll('meta[name], meta[property]')]
      .map((m) => [m.getAttribute('name') || m.getAttribute('property'), m.getAttribute('content')]));
    const named = Object.fromEntries(tags);
    assert.ok(named.description && named['og:title'] && named['og:description']);
    if (!fs.existsSync(path.join(h.SITE, 'preview.png'))) {
      assert.strictEqual(named['twitter:card'], 'summary');
      assert.ok(!('og:image' in named) && !('twitter:image' in named), 'no image without the address');
    }
  });
});

// The site written again into `out` from the built one, with the page's
// own index.html and these options.
function makeSite(out, options) {
  const files = fs.readdirSync(h.SITE).filter((f) => f !== 'index.html' && !MADE.includes(f))
    .map((f) => path.join(h.SITE, f));
  const picture = path.join(BUILD, 'icons', 'picture.png');
  return spawnSync(process.execPath, [MAKE_SITE, '--out', out, '--picture', picture,
                                      '--worker', path.join(h.REPO, 'web', 'service-worker.js'), ...options,
                                      path.join(h.REPO, 'web', 'index.html'), ...files], { encoding: 'utf8' });
}

test('with the address it is published at, the card shows the preview picture by its absolute address', () => {
  const picture = path.join(BUILD, 'icons', 'picture.png');
  const cases = [
    { url: 'https://example.org/morvanel', image: 'https://example.org/morvanel/preview.png' },
    { url: 'https://example.org/a/b/?x=1#y', image: 'https://example.org/a/b/preview.png' },
    { url: 'http://example.org', image: 'http://example.org/preview.png' },
  ];
  for (const c of cases) {
    const out = h.scratchDir('site');
    const run = makeSite(out, ['--preview', picture, '--site-url', c.url]);
    assert.strictEqual(run.status, 0, run.stderr);
    const page = fs.readFileSync(path.join(out, 'index.html'), 'utf8');
    assert.ok(page.includes('<meta property="og:image" content="' + c.image + '">'), c.url);
    assert.ok(page.includes('<meta name="twitter:image" content="' + c.image + '">'), c.url);
    assert.ok(page.includes('<meta name="twitter:card" content="summary_large_image">'), c.url);
    const preview = decodePng(fs.readFileSync(path.join(out, 'preview.png')));
    assert.strictEqual(preview.width, decodePng(fs.readFileSync(picture)).width, 'the picture, compressed');
  }
  // What is not an http(s) address, or would break out of the attribute, is refused.
  for (const url of ['javascript:alert(1)', 'example.org', 'https://user:secret@example.org/',
                     'file:///etc/']) {
    const run = makeSite(h.scratchDir('site'), ['--preview', picture, '--site-url', url]);
    assert.notStrictEqual(run.status, 0, url + ' refused');
    assert.match(run.stderr, /SITE_URL/);
  }
  const quoted = h.scratchDir('site');
  const run = makeSite(quoted, ['--preview', picture, '--site-url', 'https://example.org/"><script>']);
  if (run.status === 0) {
    const page = fs.readFileSync(path.join(quoted, 'index.html'), 'utf8');
    assert.ok(!page.includes('"><script>'), 'the address stays inside its attribute');
  }
});
