// Sharing a picture: "Share" makes a link that holds the picture's record
// line (the page's address with #r=...), and the viewer that such a link
// opens: the record's picture builds up on the canvas with its record line
// under it, to replay, to download as PNG or GIF (made by morvanel-viewer,
// the render tool's code), to save as the next record of the browser's
// MORVANEL.txt, or to start the program.
//
// The link holds the record's numbers separated by commas (the parameter
// file reads commas as blanks), each URL-encoded: short, readable, and the
// same record. A link written by hand may separate them by any run of
// blanks, tabs and commas (a line copied with its blanks turned into
// commas): each run is one separator, as in Share's own links. openViewer(line) (also morvanelViewer.open) opens the viewer
// of a record line from elsewhere in the page.
'use strict';

(function () {
  const PREFIX = '#r=';
  const WIDTH = 640;
  const HEIGHT = 480;
  const BUILD_MS = 2000; // a picture builds up over about two seconds, as in the program
  // What a record line never holds: anything but numbers (with the
  // overflow marker % and exponents), blanks and commas.
  const NOT_IN_A_RECORD = /[^0-9.,+\-%eEdD\s]/u;
  const STORE = '/morvanel';
  const FILE_NAME = 'MORVANEL.txt';
  // The screen's 16 colours as RGBA words (little-endian: A B G R).
  const PALETTE = [
    0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
    0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
  ].map((rgb) => (0xff000000 | ((rgb & 0xff) << 16) | (rgb & 0xff00) | ((rgb >> 16) & 0xff)) >>> 0);

  const $ = (id) => document.getElementById(id);

  // ---- the link ----

  // The numbers of a record line, whatever separates them.
  function numbersOf(line) {
    return String(line).split(/[\s,]+/).filter((n) => n !== '');
  }

  function fragmentFor(line) {
    return PREFIX + numbersOf(line).map(encodeURIComponent).join(',');
  }

  // The page's address for `program` with the record in its fragment.
  function linkFor(line, program) {
    const url = new URL(location.href);
    url.search = program ? '?program=' + encodeURIComponent(program) : '';
    url.hash = fragmentFor(line);
    return url.href;
  }

  // The record line a fragment holds; null when it cannot be decoded.
  function lineOf(hash) {
    try {
      return decodeURIComponent(hash.slice(PREFIX.length).replace(/\+/g, ' '));
    } catch (e) {
      return null;
    }
  }

  function wanted() {
    return location.hash.startsWith(PREFIX);
  }

  function open(line) {
    const fragment = fragmentFor(line);
    if (location.hash === fragment) location.reload();
    else location.hash = fragment;
  }

  // The viewer and the page around a program are two states of the page:
  // going from one to the other starts it afresh.
  let viewing = false;
  window.addEventListener('hashchange', () => {
    if (viewing || wanted()) location.reload();
  });

  // ---- Share, while a program runs ----

  let api = null; // what morvanel-page.js hands over
  let offered = '';

  function offer(line) {
    offered = line || '';
    $('share').disabled = offered === '';
  }

  function share() {
    if (!offered) return;
    const link = linkFor(offered, api.choice);
    api.page.sharedLink = link;
    const shown = $('share-link');
    shown.textContent = '';
    const a = document.createElement('a');
    a.href = link;
    a.textContent = link;
    a.target = '_blank';
    a.rel = 'noopener';
    shown.append(a);
    shown.hidden = false;
    api.canvas.focus({ preventScroll: true }); // the keys stay with the program
    const say = (text) => {
      const note = document.createElement('span');
      note.className = 'share-note';
      note.textContent = text;
      shown.append(' ', note);
    };
    const copy = navigator.clipboard && navigator.clipboard.writeText(link);
    if (!copy) {
      say('(copy the link from here)');
      return;
    }
    copy.then(() => say('(copied)'), () => say('(copy the link from here)'));
  }

  // ---- the viewer ----

  let factory = null;
  function loadModule() {
    if (factory) return factory;
    factory = new Promise((resolve, reject) => {
      const s = document.createElement('script');
      s.src = 'morvanel-viewer.js';
      s.onload = () => resolve(window.createMorvanelViewer({ print: () => {}, printErr: () => {} }));
      s.onerror = () => reject(new Error('could not load ' + s.src));
      document.head.appendChild(s);
    });
    return factory;
  }

  const state = {
    mod: null,
    order: null, // Uint32Array: pixel << 4 | colour, in painting order
    stem: '',
    line: '',
    run: 0,
  };

  function status(text) {
    $('viewer-status').textContent = text;
  }

  // The build-up from a black screen, paced by the page's clock.
  function play() {
    const context = api.canvas.getContext('2d', { alpha: false });
    const image = context.createImageData(WIDTH, HEIGHT);
    const pixels = new Uint32Array(image.data.buffer);
    pixels.fill(PALETTE[0]);
    const order = state.order;
    const run = ++state.run;
    let done = 0;
    let start = null;
    api.page.viewer.state = 'building';
    const step = (now) => {
      if (run !== state.run) return;
      if (start === null) start = now;
      const due = Math.min(order.length, Math.floor((order.length * (now - start)) / BUILD_MS));
      for (; done < due; ++done) pixels[order[done] >>> 4] = PALETTE[order[done] & 15];
      context.putImageData(image, 0, 0);
      if (done < order.length) {
        requestAnimationFrame(step);
      } else {
        api.page.viewer.state = 'shown';
        api.page.viewer.replays = run - 1;
      }
    };
    requestAnimationFrame(step);
  }

  function bytesOf(length) {
    if (length <= 0) return null;
    const at = state.mod.ccall('mv_viewer_output', 'number', [], []);
    return state.mod.HEAPU8.slice(at, at + length);
  }

  function downloadPng() {
    const bytes = bytesOf(state.mod.ccall('mv_viewer_png', 'number', [], []));
    if (bytes) api.saveBytes(bytes, 'morvanel-' + state.stem + '.png', 'image/png');
    else status('The PNG could not be made.');
  }

  function downloadGif() {
    status('Making the GIF…');
    // A frame later, so the line above is on the screen while it is made.
    setTimeout(() => {
      const bytes = bytesOf(state.mod.ccall('mv_viewer_gif', 'number', [], []));
      if (!bytes) {
        status('The GIF could not be made: ' + problem() + '.');
        return;
      }
      api.saveBytes(bytes, 'morvanel-' + state.stem + '.gif', 'image/gif');
      status('GIF of the build-up: ' + Math.round(bytes.length / 1024) + ' kB.');
    }, 30);
  }

  function problem() {
    return state.mod.UTF8ToString(state.mod.ccall('mv_viewer_problem', 'number', [], []));
  }

  function syncfs(populate) {
    return new Promise((resolve, reject) => {
      try {
        state.mod.FS.syncfs(populate, (err) => (err ? reject(err) : resolve()));
      } catch (e) {
        reject(e);
      }
    });
  }

  // Appends the record to the browser's MORVANEL.txt as the program's
  // ENTER would, read afresh first so a record saved meanwhile by the
  // program in another tab is kept.
  function save() {
    const button = $('viewer-save');
    button.disabled = true;
    const FS = state.mod.FS;
    if (!state.mounted) {
      FS.mkdir(STORE);
      FS.mount(FS.filesystems.IDBFS, {}, STORE);
      state.mounted = true;
    }
    syncfs(true)
      .then(() => {
        if (!state.mod.ccall('mv_viewer_save', 'number', ['string'], [STORE + '/' + FILE_NAME])) {
          throw new Error(problem());
        }
        return syncfs(false);
      })
      .then(() => {
        const nr = state.mod.ccall('mv_viewer_saved', 'number', [], []);
        api.page.viewer.saved = nr;
        status('Saved as record ' + nr + ' of ' + FILE_NAME + ' in this browser.');
      })
      .catch((e) => {
        api.page.viewer.saveFailed = true;
        status('Could not save in ' + FILE_NAME + ': ' + (e.message || String(e)) + '.');
      })
      .finally(() => {
        button.disabled = false;
      });
  }

  // A link that shows no picture: one line saying why, and the start page.
  function refuse(why) {
    api.page.viewer.state = 'refused';
    api.page.viewer.problem = why;
    $('stage').hidden = true;
    $('viewer').hidden = true;
    api.notice('This link does not show a picture: ' + why + '.');
    api.showStartPage();
  }

  function show() {
    viewing = true;
    api.page.viewer = { state: 'loading', line: '', problem: '', replays: 0, saved: 0 };
    document.title = 'MORVANEL: a shared picture';
    const line = lineOf(location.hash);
    if (line === null) {
      refuse('its record is garbled (not URL-encoded text)');
      return;
    }
    const stray = line.match(NOT_IN_A_RECORD);
    if (stray) {
      refuse('its record is garbled ("' + stray[0] + '" is no part of a number)');
      return;
    }
    $('stage').hidden = false;
    $('viewer').hidden = false;
    $('viewer-start').href = '?program=' + encodeURIComponent(api.choice === 'en' ? 'en' : 'nl');
    api.fit();
    window.addEventListener('resize', api.fit);
    loadModule()
      .then((mod) => {
        state.mod = mod;
        if (!mod.ccall('mv_viewer_open', 'number', ['string'], [numbersOf(line).join(' ')])) {
          refuse(problem());
          return;
        }
        $('loading').hidden = true;
        state.line = mod.UTF8ToString(mod.ccall('mv_viewer_line', 'number', [], []));
        state.stem = mod.UTF8ToString(mod.ccall('mv_viewer_stem', 'number', [], []));
        const at = mod.ccall('mv_viewer_order', 'number', [], []);
        const length = mod.ccall('mv_viewer_order_length', 'number', [], []);
        state.order = mod.HEAPU32.slice(at >>> 2, (at >>> 2) + length);
        api.page.viewer.line = state.line;
        $('viewer-line').textContent = state.line;
        $('viewer-replay').addEventListener('click', play);
        $('viewer-png').addEventListener('click', downloadPng);
        $('viewer-gif').addEventListener('click', downloadGif);
        $('viewer-save').addEventListener('click', save);
        play();
      })
      .catch((e) => refuse('the viewer could not be loaded (' + e.message + ')'));
  }

  function attach(pageApi) {
    api = pageApi;
    if (api.choice === 'nl' || api.choice === 'en') {
      $('share').hidden = false;
      $('share').addEventListener('click', share);
    }
  }

  window.morvanelViewer = { attach, wanted, show, offer, open, linkFor, fragmentFor };
  window.openViewer = open;
})();
