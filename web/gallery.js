// The gallery: every record of a parameter file as a thumbnail with its
// number, the browser's MORVANEL.txt or a file opened from disk. A file of
// any size: one worker reads it with the program's own record reader, a
// chunk at a time, and hands out the records near the view; a few others
// compute the pictures (gallery-worker.js), so the page stays responsive.
// Only the tiles near the view are in the document (the list is as tall as
// all of them would be), only the pictures near the view are computed, and
// at most KEEP of them are kept: those farthest from the view make way. A
// click on a thumbnail opens the record in the viewer
// (?program=…#r=<record line>). The gallery shows the browser's file as it
// is now: it reads it again when it opens and whenever the program saves it.
import { $, page } from './page-state.js';
import { keptFile, onFileChange } from './storage.js';
import { linkFor } from './viewer.js';
import { words } from './words.js';

const view = $('gallery');
const grid = $('gallery-grid');
const THUMB_WIDTH = 160;
const THUMB_HEIGHT = 120;
// The tile's box (gallery.css): the picture and the number line, framed.
const TILE_WIDTH = THUMB_WIDTH + 4;
const TILE_HEIGHT = THUMB_HEIGHT + 20 + 4;
const COLUMN_PITCH = TILE_WIDTH + 10;
const ROW_PITCH = TILE_HEIGHT + 12;
// Browsers lay out nothing taller than a few million pixels: a longer
// list scrolls through a shorter one, faster.
const MAX_HEIGHT = 4000000;
const IN_FLIGHT = 2; // pictures handed to one worker at a time
const WORKERS = Math.max(1, Math.min(4, (navigator.hardwareConcurrency || 2) - 1));
const PAGE = 100; // records asked of the reading worker at a time
const PAGES_KEPT = 40;
// Thumbnails kept (a few kilobytes each): a file with no more records is
// computed whole, a longer one around the view.
const KEEP = 1500;

// What the tests and the curious can look at.
const state = {
  open: false,
  source: 'browser', // or 'disk'
  name: 'MORVANEL.txt',
  generation: 0,
  total: 0, // records read so far
  reading: false, // the reading worker is not at the end of the file yet
  done: 0, // records with their thumbnail or their mark, kept
  failed: 0, // of these, records without a picture
  error: '', // why reading the file stopped, or why the gallery cannot work
  filling: false, // records on the screen (or, in a short file, any) still without their picture
  started: 0, // performance.now() when the file was handed to the reader, and when the fill ended
  finished: 0,
  firstScreen: 0, // milliseconds from the start to the first screen with all its pictures
  readTime: 0, // milliseconds from the start to the end of the reading
  shown: 0, // tiles in the document
  keep: KEEP, // thumbnails kept at most
  computing: 0, // milliseconds the workers spent in the module on this file's pictures
};

// ---- the workers ----

/** @typedef {{ worker: Worker, busy: number }} WorkerEntry */
/** @typedef {{ labels: string[], lines: string[], records: Uint8Array }} Page */
// A record's thumbnail as a data: URL of its PNG (made by the worker, so
// that the page does nothing with its bytes), or why it has none.
/** @typedef {{ label: string, line: string, url: string | null, failure: string | null }} Thumb */

/** @type {Worker | null} */
let reader = null;
/** @type {WorkerEntry[] | null} */
let workers = null;
let recordSize = 0;
/** @type {Map<number, Page>} */
let pages = new Map(); // by page number, for the records near the view
/** @type {Set<number>} */
let asked = new Set(); // pages asked for and not answered yet
/** @type {Map<number, Thumb>} */
let thumbs = new Map(); // by record index
/** @type {Map<number, Thumb>} */
let previous = new Map(); // the last file's, taken over by records that did not change
/** @type {Set<number>} */
let inFlight = new Set();
let fillFrom = 0; // in a short file, no record before this one is left to compute
let heldTotal = 0; // while a changed file is read again, the list keeps the length it had
/** @type {Uint8Array | null} */
let lastBytes = null; // the bytes shown, to skip a file that has not changed
let browserStale = true; // the browser's file changed since it was read

/**
 * @param {(e: MessageEvent) => void} onMessage
 * @returns {Worker}
 */
function startWorker(onMessage) {
  const worker = new Worker('gallery-worker.js');
  worker.onmessage = onMessage;
  worker.onerror = (e) => {
    e.preventDefault();
    broken(e.message || 'a worker stopped');
  };
  return worker;
}

function startWorkers() {
  if (workers) return;
  reader = startWorker((e) => heard(e.data));
  workers = [];
  for (let k = 0; k < WORKERS; ++k) {
    /** @type {WorkerEntry} */
    const entry = { worker: startWorker((e) => {
      entry.busy -= 1;
      heard(e.data);
    }), busy: 0 };
    workers.push(entry);
  }
}

/** @param {string} why */
function broken(why) {
  state.error = words.galleryBroken(why);
  state.filling = false;
  state.reading = false;
  showStatus();
}

/** @param {any} m a worker's message */
function heard(m) {
  if (m.type === 'broken') {
    broken(m.error);
    return;
  }
  if (m.generation !== state.generation) return;
  if (m.type === 'read') readSoFar(m);
  else if (m.type === 'page') pageArrived(m);
  else if (m.type === 'thumb') thumbArrived(m);
}

/** @param {{ count: number, finished: boolean, error: string, recordSize: number }} m */
function readSoFar(m) {
  recordSize = m.recordSize;
  // A page cut short by the end of what was read is asked for again.
  for (const [n, p] of pages) if (p.labels.length < PAGE && n * PAGE + p.labels.length < m.count) pages.delete(n);
  state.total = m.count;
  state.reading = !m.finished;
  if (m.finished) state.readTime = performance.now() - state.started;
  if (m.finished && m.error) state.error = state.name + ': ' + m.error;
  update();
}

/** @param {number} n */
function askPage(n) {
  if (pages.has(n) || asked.has(n) || n * PAGE >= state.total || !reader) return;
  asked.add(n);
  reader.postMessage({ type: 'page', generation: state.generation, from: n * PAGE, count: PAGE });
}

/** @param {{ from: number, labels: string[], lines: string[], records: Uint8Array }} m */
function pageArrived(m) {
  const n = m.from / PAGE;
  asked.delete(n);
  pages.set(n, { labels: m.labels, lines: m.lines, records: m.records });
  // Records as they were in the last file keep their pictures.
  m.labels.forEach((label, k) => {
    const index = m.from + k;
    const old = previous.get(index);
    if (!old) return;
    previous.delete(index);
    if (old.label === label && old.line === m.lines[k] && !thumbs.has(index)) thumbs.set(index, old);
  });
  if (pages.size > PAGES_KEPT) {
    const centre = centreIndex() / PAGE;
    const far = [...pages.keys()].sort((a, b) => Math.abs(b - centre) - Math.abs(a - centre));
    for (const p of far.slice(0, pages.size - PAGES_KEPT)) pages.delete(p);
  }
  update();
}

/**
 * The record at `index` when its page is here.
 * @param {number} index
 */
function recordAt(index) {
  const p = pages.get(Math.floor(index / PAGE));
  const k = index % PAGE;
  if (!p || k >= p.labels.length) return null;
  return { label: p.labels[k], line: p.lines[k], bytes: p.records.subarray(k * recordSize, (k + 1) * recordSize) };
}

/** @param {{ index: number, ms: number, url?: string, failure?: string }} m */
function thumbArrived(m) {
  inFlight.delete(m.index);
  state.computing += m.ms;
  const record = recordAt(m.index);
  if (!thumbs.has(m.index) && record) {
    thumbs.set(m.index, { label: record.label, line: record.line, url: m.url || null,
                          failure: m.url ? null : m.failure || words.notComputed() });
    if (thumbs.size + previous.size > KEEP + 50) forgetFarThumbs();
  }
  // The worker gets its next picture at once, not a frame later.
  if (lastLayout) dispatch(lastLayout);
  update();
}

// Down to KEEP thumbnails: the last file's first, then those farthest
// from the view.
function forgetFarThumbs() {
  for (const index of previous.keys()) {
    if (thumbs.size + previous.size <= KEEP) break;
    previous.delete(index);
  }
  const excess = thumbs.size + previous.size - KEEP;
  if (excess <= 0) return;
  const centre = centreIndex();
  const far = [...thumbs.keys()].sort((a, b) => Math.abs(b - centre) - Math.abs(a - centre));
  for (const index of far.slice(0, excess)) thumbs.delete(index);
}

// ---- the file shown ----

/**
 * Starts showing `bytes` (null: no file yet); records already shown with
 * the same number and line keep their thumbnails.
 * @param {Uint8Array | File | null} bytes the file's bytes, or the file
 *   itself (the reading worker reads it: the page never holds its bytes)
 * @param {boolean} fresh another file than the one shown: the view goes
 *   back to its top (else it stays where it is while the file is read)
 */
function show(bytes, fresh) {
  startWorkers();
  heldTotal = fresh ? 0 : state.total;
  if (fresh) view.scrollTop = 0;
  lastBytes = bytes instanceof Uint8Array ? bytes : null;
  state.generation += 1;
  state.error = '';
  state.total = 0;
  state.started = performance.now();
  state.finished = 0;
  state.firstScreen = 0;
  state.readTime = 0;
  state.computing = 0;
  for (const [index, t] of thumbs) previous.set(index, t);
  thumbs = new Map();
  pages = new Map();
  asked = new Set();
  inFlight = new Set(); // answers for the last file are dropped
  fillFrom = 0;
  lastLayout = null;
  const size = bytes instanceof File ? bytes.size : bytes ? bytes.length : 0;
  state.reading = size > 0;
  if (size === 0) {
    // Nothing to read.
  } else if (bytes instanceof File) {
    /** @type {Worker} */ (reader).postMessage({ type: 'read', generation: state.generation, file: bytes });
  } else if (bytes) {
    // The reading worker gets its own copy of the file.
    const copy = bytes.slice();
    /** @type {Worker} */ (reader).postMessage({ type: 'read', generation: state.generation, bytes: copy }, [copy.buffer]);
  }
  update();
}

/**
 * @param {Uint8Array | null} a
 * @param {Uint8Array | null} b
 */
function sameBytes(a, b) {
  if (a === b) return true;
  if (!a || !b || a.length !== b.length) return false;
  let i = 0;
  if (a.byteOffset % 4 === 0 && b.byteOffset % 4 === 0) {
    // Four bytes at a time: a long file is compared in a few milliseconds.
    const a4 = new Int32Array(a.buffer, a.byteOffset, a.length >> 2);
    const b4 = new Int32Array(b.buffer, b.byteOffset, b.length >> 2);
    for (; i < a4.length; ++i) if (a4[i] !== b4[i]) return false;
    i *= 4;
  }
  for (; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

function showBrowserFile() {
  const fresh = state.source !== 'browser';
  state.source = 'browser';
  state.name = 'MORVANEL.txt';
  $('gallery-back-to-browser').hidden = true;
  if (page.runs === 0) {
    // The program has not read the file back from the browser's storage
    // yet; 'morvanel-file' comes when it has.
    state.reading = true;
    showStatus();
    return;
  }
  const bytes = keptFile();
  browserStale = false;
  if (sameBytes(bytes, lastBytes) && state.generation > 0) {
    showStatus();
    return;
  }
  show(bytes, fresh);
}

/** @param {File | undefined} file */
function showDiskFile(file) {
  if (!file) return;
  state.source = 'disk';
  state.name = words.fromDisk(file.name);
  $('gallery-back-to-browser').hidden = false;
  show(file, true);
}

// ---- the list ----

/**
 * Where the view is: the columns, the rows on the screen (first to last,
 * and with one more above and below: the rows in the document), and how
 * far the tiles are moved from their place in a list too tall to lay out.
 */
function layout() {
  const columns = Math.max(1, Math.floor((grid.clientWidth + COLUMN_PITCH - TILE_WIDTH) / COLUMN_PITCH));
  const extent = state.reading ? Math.max(state.total, heldTotal) : state.total;
  const rows = Math.ceil(extent / columns);
  const full = rows > 0 ? rows * ROW_PITCH - (ROW_PITCH - TILE_HEIGHT) : 0;
  const height = Math.min(full, MAX_HEIGHT);
  const screen = view.clientHeight;
  const top = view.scrollTop - grid.offsetTop; // the top of the view, from the top of the list
  let at = top; // the same in the full list
  if (full > height && top > 0) at = (top * (full - screen)) / Math.max(1, height - screen);
  const first = Math.max(0, Math.floor(at / ROW_PITCH));
  const last = Math.min(rows - 1, Math.floor((at + screen) / ROW_PITCH));
  return { columns, extent, height, shift: top - at, first, last };
}

function centreIndex() {
  const l = layout();
  return Math.floor((l.first + l.last) / 2) * l.columns;
}

/** @type {Map<number, HTMLLIElement>} */
let tileOf = new Map(); // the tiles in the document, by record index
const PICTURES_PER_FRAME = 8;
let picturesLeft = 0; // pictures this frame may still put in
let picturesHeld = false; // pictures wait for the next frame
let lastGeneration = -1;

/**
 * The tile's content for what is known of its record: nothing yet, its
 * number and link, its picture, or the mark of a record without one.
 * @param {HTMLLIElement} item
 * @param {number} index
 */
function fillTile(item, index) {
  const record = recordAt(index);
  const thumb = thumbs.get(index);
  let stage = !record ? 'unknown' : !thumb ? 'waiting' : thumb.url ? 'picture' : 'failed';
  if (stage === 'picture' && item.dataset.stage !== 'picture') {
    // The browser reads a picture's data: URL when it is set: a few in a
    // frame, the others in the next ones.
    if (picturesLeft <= 0) {
      picturesHeld = true;
      stage = 'waiting';
    } else {
      picturesLeft -= 1;
    }
  }
  if (item.dataset.stage === stage) return;
  const image = item.querySelector('img');
  if (stage === 'picture' && item.dataset.stage === 'waiting' && image && thumb && thumb.url) {
    item.dataset.stage = stage;
    item.className = 'tile';
    image.src = thumb.url;
    return;
  }
  item.dataset.stage = stage;
  item.className = 'tile' + (stage === 'picture' ? '' : stage === 'failed' ? ' failed' : ' waiting');
  const number = document.createElement('span');
  number.className = 'number';
  if (!record) {
    const inner = document.createElement('div');
    inner.className = 'inner';
    const blank = document.createElement('span');
    blank.className = 'blank';
    inner.append(blank, number);
    item.replaceChildren(inner);
    return;
  }
  number.textContent = record.label;
  if (thumb && !thumb.url) {
    // No picture: a mark and the reason instead, and nothing to open.
    const mark = document.createElement('span');
    mark.className = 'mark';
    mark.textContent = words.noPicture(thumb.failure || '');
    const inner = document.createElement('div');
    inner.className = 'inner';
    inner.title = words.tileWithout(record.label, thumb.failure || '');
    inner.append(mark, number);
    item.replaceChildren(inner);
    return;
  }
  const link = document.createElement('a');
  link.href = linkFor(record.line, page.program);
  link.title = words.tileLink(record.label);
  const picture = document.createElement('img');
  picture.width = THUMB_WIDTH;
  picture.height = THUMB_HEIGHT;
  picture.decoding = 'async';
  picture.alt = words.tilePicture(record.line.trim().replace(/\s+/g, ' '));
  if (stage === 'picture' && thumb && thumb.url) picture.src = thumb.url;
  link.append(picture, number);
  item.replaceChildren(link);
}

// The tiles of the rows on the screen and one row either side, in the
// document in their order; the others leave it.
function placeTiles() {
  picturesLeft = PICTURES_PER_FRAME;
  picturesHeld = false;
  const l = layout();
  if (grid.style.height !== l.height + 'px') grid.style.height = l.height + 'px';
  if (lastGeneration !== state.generation) {
    lastGeneration = state.generation;
    tileOf = new Map();
    grid.replaceChildren();
  }
  const from = Math.max(0, l.first - 1) * l.columns;
  const to = Math.min(l.extent, (l.last + 2) * l.columns);
  for (const [index, item] of tileOf) {
    if (index < from || index >= to) {
      item.remove();
      tileOf.delete(index);
    }
  }
  /** @type {HTMLLIElement | null} */
  let before = null;
  for (let index = to - 1; index >= from; --index) {
    let item = tileOf.get(index);
    if (!item) {
      item = document.createElement('li');
      item.dataset.index = String(index);
      tileOf.set(index, item);
      grid.insertBefore(item, before);
    }
    const row = Math.floor(index / l.columns);
    const place = `translate(${(index % l.columns) * COLUMN_PITCH}px, ${row * ROW_PITCH + l.shift}px)`;
    // Only what changed, so that a frame restyles only the tiles that moved.
    if (item.style.transform !== place) item.style.transform = place;
    const size = state.reading ? '-1' : String(state.total);
    if (item.getAttribute('aria-setsize') !== size) {
      item.setAttribute('aria-posinset', String(index + 1));
      item.setAttribute('aria-setsize', size);
    }
    fillTile(item, index);
    before = item;
  }
  state.shown = tileOf.size;
  return l;
}

/**
 * The records to compute, best first: those on the screen, then the next
 * two screens, the one before, and in a short file all the others.
 * @param {ReturnType<typeof layout>} l
 */
function* wanted(l) {
  const screen = (l.last - l.first + 1) * l.columns;
  const first = l.first * l.columns;
  const end = Math.min(state.total, first + screen);
  for (let k = first; k < end; ++k) yield k;
  for (let k = end; k < Math.min(state.total, end + 2 * screen); ++k) yield k;
  for (let k = first - 1; k >= Math.max(0, first - screen); --k) yield k;
  if (state.total <= KEEP && !state.reading) {
    while (fillFrom < state.total && thumbs.has(fillFrom)) ++fillFrom;
    for (let k = fillFrom; k < state.total; ++k) yield k;
  }
}

/** @param {ReturnType<typeof layout>} l */
function dispatch(l) {
  if (!workers) return;
  const free = workers.filter((w) => w.busy < IN_FLIGHT);
  if (free.length === 0) return;
  let asking = 0;
  for (const index of wanted(l)) {
    if (thumbs.has(index) || inFlight.has(index)) continue;
    const record = recordAt(index);
    if (!record) {
      askPage(Math.floor(index / PAGE));
      if (++asking > 4) break;
      continue;
    }
    const entry = free.reduce((a, b) => (b.busy < a.busy ? b : a));
    if (entry.busy >= IN_FLIGHT) break;
    entry.busy += 1;
    inFlight.add(index);
    entry.worker.postMessage({ type: 'make', generation: state.generation, index, record: record.bytes.slice() });
  }
}

// Whether every record on the screen has its picture or its mark.
/** @param {ReturnType<typeof layout>} l */
function screenDone(l) {
  const end = Math.min(state.total, (l.last + 1) * l.columns);
  for (let k = l.first * l.columns; k < end; ++k) if (!thumbs.has(k)) return false;
  return true;
}

let updateQueued = false;
/** @type {ReturnType<typeof layout> | null} */
let lastLayout = null; // as the last frame found it

// The tiles, the work and the status line for what is known now, at most
// once per frame.
function update() {
  if (updateQueued) return;
  updateQueued = true;
  requestAnimationFrame(() => {
    updateQueued = false;
    if (!state.open) return;
    const l = placeTiles();
    lastLayout = l;
    dispatch(l);
    const onScreen = screenDone(l);
    if (onScreen && !picturesHeld && state.total > 0 && state.firstScreen === 0) {
      state.firstScreen = performance.now() - state.started;
    }
    state.done = thumbs.size;
    state.failed = 0;
    for (const t of thumbs.values()) if (!t.url) state.failed += 1;
    const whole = state.total <= KEEP;
    const filling = state.reading || !onScreen || picturesHeld || (whole && state.done < state.total);
    if (picturesHeld) update();
    if (state.filling && !filling) state.finished = performance.now();
    state.filling = filling;
    showStatus();
  });
}

// ---- the view ----

// The status line and the progress bar.
function showStatus() {
  const progress = /** @type {HTMLProgressElement} */ ($('gallery-progress'));
  const whole = state.total <= KEEP;
  let text;
  if (state.reading && state.total === 0) text = words.reading(state.name);
  else if (state.reading) text = words.readingSoFar(state.name, state.total);
  else if (state.filling && whole) text = words.computing(state.name, state.done, state.total);
  else if (state.total === 0 && state.source === 'browser' && !state.error) text = words.galleryEmpty();
  else if (!whole) text = words.galleryInView(state.name, state.total);
  else text = words.galleryAll(state.name, state.total, state.failed);
  if ($('gallery-status').textContent !== text) $('gallery-status').textContent = text;
  if ($('gallery-error').textContent !== state.error) $('gallery-error').textContent = state.error;
  $('gallery-error').hidden = state.error === '';
  const hidden = !state.filling || !whole || state.reading || state.total === 0;
  if (progress.hidden !== hidden) progress.hidden = hidden;
  if (!hidden) {
    progress.max = Math.max(1, state.total);
    progress.value = state.done;
  }
}

/**
 * "&gallery" in the address while the gallery is open, so that coming
 * back from the viewer (or a reload) shows the gallery again.
 * @param {boolean} on
 */
function setGalleryInAddress(on) {
  const params = new URLSearchParams(location.search);
  params.delete('gallery');
  let search = params.toString();
  if (on) search += (search ? '&' : '') + 'gallery';
  history.replaceState(history.state, '', location.pathname + (search ? '?' + search : '') + location.hash);
}

function open() {
  if (state.open) return;
  state.open = true;
  view.hidden = false;
  $('stage').hidden = true;
  $('gallery-button').setAttribute('aria-pressed', 'true');
  setGalleryInAddress(true);
  if (state.source === 'browser' && browserStale) showBrowserFile();
  update();
  $('gallery-close').focus({ preventScroll: true });
}

function close() {
  if (!state.open) return;
  state.open = false;
  view.hidden = true;
  $('stage').hidden = false;
  $('gallery-button').setAttribute('aria-pressed', 'false');
  setGalleryInAddress(false);
  // The screen takes its size from the stage, which was hidden.
  window.dispatchEvent(new Event('resize'));
  $('screen').focus({ preventScroll: true });
}


// Keys belong to the gallery while it is open, not to the program behind
// it (the page's own handlers listen on the document, after the window).
/** @param {KeyboardEvent} e */
function ownKeys(e) {
  if (!state.open) return;
  e.stopPropagation();
  if (e.type === 'keydown' && e.key === 'Escape') {
    e.preventDefault();
    close();
  }
}

/** The gallery beside a running program (not on the start page or in the viewer). */
export function setUpGallery() {
  window.morvanelGallery = state;
  // The program saved its file (or started with it): an open gallery of
  // the browser's file shows it at once, a closed one when it is next
  // opened.
  onFileChange(() => {
    browserStale = true;
    if (state.open && state.source === 'browser') showBrowserFile();
  });
  view.addEventListener('scroll', update, { passive: true });
  new ResizeObserver(update).observe(view);
  window.addEventListener('keydown', ownKeys, true);
  window.addEventListener('keyup', ownKeys, true);

  // A file dropped on the open gallery is shown, not put in the browser.
  /** @param {DragEvent} e */
  function ownDrops(e) {
    if (!state.open) return;
    e.stopPropagation();
    e.preventDefault();
    if (e.type === 'drop' && e.dataTransfer && e.dataTransfer.files.length > 0) showDiskFile(e.dataTransfer.files[0]);
  }
  window.addEventListener('dragover', ownDrops, true);
  window.addEventListener('drop', ownDrops, true);

  $('gallery-button').addEventListener('click', () => (state.open ? close() : open()));
  $('gallery-close').addEventListener('click', close);
  $('gallery-open').addEventListener('click', () => $('gallery-picker').click());
  $('gallery-picker').addEventListener('change', (e) => {
    const picker = /** @type {HTMLInputElement} */ (e.target);
    showDiskFile(picker.files ? picker.files[0] : undefined);
    picker.value = '';
  });
  $('gallery-back-to-browser').addEventListener('click', showBrowserFile);
  $('gallery-button').hidden = false;
  if (new URLSearchParams(location.search).has('gallery')) open();
}
