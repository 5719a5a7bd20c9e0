// Sharing a picture: "Share" makes a link that holds the picture's record
// line (the page's address with #r=...), and the viewer that such a link
// opens: the record's picture builds up on the canvas with its record line
// under it, to replay, to download as PNG or GIF (made by morvanel-viewer,
// the render tool's code), to save as the next record of the browser's
// MORVANEL.txt, or to start the program.
//
// The link holds the record's numbers separated by commas (the parameter
// file reads commas as blanks), each URL-encoded: short, readable, and the
// same record, in the exact form the program offers (every real as the
// shortest decimal of the value the picture was computed from). A link written by hand may separate them by any run of
// blanks, tabs and commas (a line copied with its blanks turned into
// commas): each run is one separator, as in Share's own links.
import { canvas, fit, noticeWithDetail, saveBytes, showStartPage } from './bar.js';
import { announceWrite, changeKept } from './kept-store.js';
import { $, button, choice, page, FILE_NAME, HEIGHT, WIDTH } from './page-state.js';
import { touchScreen } from './touch.js';
import { words, wordsWithDetail } from './words.js';

const PREFIX = '#r=';
const BUILD_MS = 2000; // a picture builds up over about two seconds, as in the program
// What a record line never holds: anything but numbers (with the
// overflow marker % and exponents), blanks and commas.
const NOT_IN_A_RECORD = /[^0-9.,+\-%eEdD\s]/u;
// A record line is well under a kilobyte, and the module copies the text it
// is given onto its small stack: a fragment longer than this holds no
// record and never reaches the module.
const LONGEST_FRAGMENT = 8192;
const STORE = '/morvanel';
// The screen's 16 colours as RGBA words (little-endian: A B G R).
const PALETTE = [
  0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
  0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
].map((rgb) => (0xff000000 | ((rgb & 0xff) << 16) | (rgb & 0xff00) | ((rgb >> 16) & 0xff)) >>> 0);

// ---- the link ----

/**
 * The numbers of a record line, whatever separates them.
 * @param {string} line
 */
function numbersOf(line) {
  return String(line).split(/[\s,]+/).filter((n) => n !== '');
}

/** @param {string} line */
export function fragmentFor(line) {
  return PREFIX + numbersOf(line).map(encodeURIComponent).join(',');
}

/**
 * The page's address for `program` with the record in its fragment.
 * @param {string} line
 * @param {string | null} program
 */
export function linkFor(line, program) {
  const url = new URL(location.href);
  url.search = program ? '?program=' + encodeURIComponent(program) : '';
  url.hash = fragmentFor(line);
  return url.href;
}

/**
 * The record line a fragment holds; null when it cannot be decoded.
 * @param {string} hash
 */
function lineOf(hash) {
  try {
    return decodeURIComponent(hash.slice(PREFIX.length).replace(/\+/g, ' '));
  } catch {
    return null;
  }
}

/** Whether the address holds a picture for the viewer. */
export function wanted() {
  return location.hash.startsWith(PREFIX);
}

// The viewer and the page around a program are two states of the page:
// going from one to the other starts it afresh.
let viewing = false;
window.addEventListener('hashchange', () => {
  if (viewing || wanted()) location.reload();
});

// ---- Share, while a program runs ----

let offered = '';

/**
 * The record line of what the screen shows ('' for none): what Share links to.
 * @param {string} line
 */
export function offer(line) {
  offered = line || '';
  button('share').disabled = offered === '';
}

function share() {
  if (!offered) return;
  const link = linkFor(offered, choice);
  page.sharedLink = link;
  const shown = $('share-link');
  shown.textContent = '';
  const a = document.createElement('a');
  a.href = link;
  a.textContent = link;
  a.target = '_blank';
  a.rel = 'noopener';
  shown.append(a);
  shown.hidden = false;
  canvas.focus({ preventScroll: true }); // the keys stay with the program
  const say = (/** @type {string} */ text) => {
    page.shareNote = text;
    if (!text) return;
    const note = document.createElement('span');
    note.className = 'share-note';
    note.textContent = text;
    shown.append(' ', note);
  };
  const copy = () => {
    const copied = navigator.clipboard && navigator.clipboard.writeText(link);
    if (!copied) {
      say(words.copyFromHere());
      return;
    }
    copied.then(() => say(words.copied()), () => say(words.copyFromHere()));
  };
  // A phone hands the link to its share sheet (to a message, a mail, ...);
  // where it has none, or it refuses, the link goes to the clipboard. A
  // sheet the user closed shares nothing, and the link stays shown here.
  if (touchScreen && typeof navigator.share === 'function') {
    navigator.share({ title: words.shareTitle(), url: link }).then(
      () => say(words.shared()),
      (e) => {
        if (e instanceof DOMException && e.name === 'AbortError') say('');
        else copy();
      });
    return;
  }
  copy();
}

// ---- the viewer ----

/** @type {Promise<MorvanelModule> | null} */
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

/**
 * @type {{ mod: MorvanelModule | null, order: Uint32Array, stem: string, line: string, run: number, mounted: boolean }}
 */
const state = {
  mod: null,
  order: new Uint32Array(0), // pixel << 4 | colour, in painting order
  stem: '',
  line: '',
  run: 0,
  mounted: false,
};

/** The viewer's module, once it is loaded. */
function viewerModule() {
  return /** @type {MorvanelModule} */ (state.mod);
}

/** What the tests read of the viewer. */
function viewerState() {
  return /** @type {import('./page-state.js').ViewerState} */ (page.viewer);
}

/** @param {string} text */
function status(text) {
  $('viewer-status').textContent = text;
}

// The build-up from a black screen, paced by the page's clock.
function play() {
  const context = /** @type {CanvasRenderingContext2D} */ (canvas.getContext('2d', { alpha: false }));
  const image = context.createImageData(WIDTH, HEIGHT);
  const pixels = new Uint32Array(image.data.buffer);
  pixels.fill(PALETTE[0]);
  const order = state.order;
  const run = ++state.run;
  let done = 0;
  /** @type {number | null} */
  let start = null;
  viewerState().state = 'building';
  const step = (/** @type {number} */ now) => {
    if (run !== state.run) return;
    if (start === null) start = now;
    const due = Math.min(order.length, Math.floor((order.length * (now - start)) / BUILD_MS));
    for (; done < due; ++done) pixels[order[done] >>> 4] = PALETTE[order[done] & 15];
    context.putImageData(image, 0, 0);
    if (done < order.length) {
      requestAnimationFrame(step);
    } else {
      viewerState().state = 'shown';
      viewerState().replays = run - 1;
    }
  };
  requestAnimationFrame(step);
}

/** @param {number} length */
function bytesOf(length) {
  if (length <= 0) return null;
  const mod = viewerModule();
  const at = mod.ccall('mv_viewer_output', 'number', [], []);
  return mod.HEAPU8.slice(at, at + length);
}

function downloadPng() {
  const bytes = bytesOf(viewerModule().ccall('mv_viewer_png', 'number', [], []));
  if (bytes) saveBytes(bytes, 'morvanel-' + state.stem + '.png', 'image/png');
  else status(words.pngFailed());
}

function downloadGif() {
  status(words.makingGif());
  // A frame later, so the line above is on the screen while it is made.
  setTimeout(() => {
    const bytes = bytesOf(viewerModule().ccall('mv_viewer_gif', 'number', [], []));
    if (!bytes) {
      wordsWithDetail($('viewer-status'), words.gifFailed(problem()));
      return;
    }
    saveBytes(bytes, 'morvanel-' + state.stem + '.gif', 'image/gif');
    status(words.gifMade(Math.round(bytes.length / 1024)));
  }, 30);
}

function problem() {
  const mod = viewerModule();
  return mod.UTF8ToString(mod.ccall('mv_viewer_problem', 'number', [], []));
}

const KEPT_PATH = STORE + '/' + FILE_NAME;

// Appends the record to the browser's MORVANEL.txt as the program's
// ENTER would, numbered on from the file as it is kept: read, appended to
// and stored in one transaction, so that no save of another tab comes in
// between.
function save() {
  const saveButton = button('viewer-save');
  saveButton.disabled = true;
  const mod = viewerModule();
  const FS = mod.FS;
  if (!state.mounted) {
    FS.mkdir(STORE);
    state.mounted = true;
  }
  changeKept(KEPT_PATH, (bytes, put) => {
    if (bytes) FS.writeFile(KEPT_PATH, bytes);
    else if (FS.analyzePath(KEPT_PATH).exists) FS.unlink(KEPT_PATH);
    if (!mod.ccall('mv_viewer_save', 'number', ['string'], [KEPT_PATH])) throw new Error(problem());
    put(FS.readFile(KEPT_PATH));
  })
    .then(() => {
      announceWrite();
      const nr = mod.ccall('mv_viewer_saved', 'number', [], []);
      const differs = mod.ccall('mv_viewer_saved_differs', 'number', [], []) !== 0;
      viewerState().saved = nr;
      viewerState().savedDiffers = differs;
      status(words.savedAs(nr) + (differs ? words.savedDiffers() : ''));
    })
    .catch((e) => {
      viewerState().saveFailed = true;
      wordsWithDetail($('viewer-status'), words.notSaved(e instanceof Error ? e.message : String(e)));
    })
    .finally(() => {
      saveButton.disabled = false;
    });
}

/**
 * A link that shows no picture: one line saying why, and the start page.
 * @param {string} why
 */
function refuse(why) {
  viewerState().state = 'refused';
  viewerState().problem = why;
  $('stage').hidden = true;
  $('viewer').hidden = true;
  noticeWithDetail(words.noPictureLink(why));
  showStartPage();
}

/** Shows the picture of the address's record. */
export function show() {
  viewing = true;
  page.viewer = { state: 'loading', line: '', problem: '', replays: 0, saved: 0 };
  document.title = words.viewerTitle();
  if (location.hash.length > LONGEST_FRAGMENT) {
    refuse(words.tooLong(location.hash.length, LONGEST_FRAGMENT));
    return;
  }
  const line = lineOf(location.hash);
  if (line === null) {
    refuse(words.notEncoded());
    return;
  }
  const stray = line.match(NOT_IN_A_RECORD);
  if (stray) {
    refuse(words.strayText(stray[0]));
    return;
  }
  $('stage').hidden = false;
  $('viewer').hidden = false;
  /** @type {HTMLAnchorElement} */ ($('viewer-start')).href = '?program=' + encodeURIComponent(choice === 'en' ? 'en' : 'nl');
  fit();
  window.addEventListener('resize', fit);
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
      viewerState().line = state.line;
      $('viewer-line').textContent = state.line;
      $('viewer-replay').addEventListener('click', play);
      $('viewer-png').addEventListener('click', downloadPng);
      $('viewer-gif').addEventListener('click', downloadGif);
      $('viewer-save').addEventListener('click', save);
      play();
    })
    .catch((e) => refuse(words.viewerNotLoaded(e instanceof Error ? e.message : String(e))));
}

/** Share beside the programs that make pictures with record lines. */
export function attachShare() {
  if (choice === 'nl' || choice === 'en') {
    $('share').hidden = false;
    $('share').addEventListener('click', share);
  }
}
