// The gallery: every record of a parameter file as a thumbnail with its
// number, the browser's MORVANEL.txt or a file opened from disk. The
// pictures are computed by a few workers (gallery-worker.js) so the page
// stays responsive while the gallery fills; a click on a thumbnail opens
// the record in the viewer (?program=…#r=<record line>). The gallery shows
// the browser's file as it is now: it reads it again when it opens and
// whenever the program saves it.
import { $, page } from './page-state.js';
import { keptFile, onFileChange } from './storage.js';
import { linkFor } from './viewer.js';

const view = $('gallery');
const THUMB_WIDTH = 160;
const THUMB_HEIGHT = 120;
const IN_FLIGHT = 2; // records handed to one worker at a time
const WORKERS = Math.max(1, Math.min(4, (navigator.hardwareConcurrency || 2) - 1));

// What the tests and the curious can look at.
const state = {
  open: false,
  source: 'browser', // or 'disk'
  name: 'MORVANEL.txt',
  generation: 0,
  total: 0, // records in the file
  done: 0, // records with their thumbnail or their mark
  failed: 0, // records without a picture
  error: '', // why reading the file stopped, or why the gallery cannot work
  filling: false,
  started: 0, // performance.now() when the fill started, and when it ended
  finished: 0,
};

// ---- the workers ----

/** @typedef {{ worker: Worker, busy: number }} WorkerEntry */
/**
 * @typedef {object} Tile
 * @property {string} label
 * @property {string} line
 * @property {HTMLLIElement} element
 * @property {HTMLAnchorElement | null} link
 * @property {HTMLImageElement | null} image
 * @property {string | null} url
 * @property {boolean} done
 * @property {boolean} failed
 */
/** @typedef {{ label: string, line: string }} RecordEntry */

/** @type {WorkerEntry[] | null} */
let workers = null;
/** @type {Set<number>} */
const queue = new Set(); // indices waiting for a worker, in file order
/** @type {Set<number>} */
const visible = new Set(); // indices of the tiles on the screen, which go first
/** @type {Tile[]} */
let tiles = []; // per record
/** @type {Uint8Array | null} */
let lastBytes = null; // the bytes shown, to skip a file that has not changed
let browserStale = true; // the browser's file changed since it was read

function startWorkers() {
  if (workers) return;
  workers = [];
  for (let k = 0; k < WORKERS; ++k) {
    /** @type {WorkerEntry} */
    const entry = { worker: new Worker('gallery-worker.js'), busy: 0 };
    entry.worker.onmessage = (e) => answer(entry, e.data);
    entry.worker.onerror = (e) => {
      e.preventDefault();
      broken(e.message || 'a worker stopped');
    };
    workers.push(entry);
  }
}

/** @param {string} why */
function broken(why) {
  state.error = 'The gallery cannot compute its pictures: ' + why;
  state.filling = false;
  showStatus();
}

/**
 * @param {WorkerEntry} entry
 * @param {any} m the worker's message
 */
function answer(entry, m) {
  if (m.type === 'broken') {
    broken(m.error);
    return;
  }
  if (m.generation !== state.generation) return;
  if (m.type === 'records') {
    if (workers && entry === workers[0]) listRecords(m.records, m.error);
    return;
  }
  if (m.type === 'thumb') {
    entry.busy -= 1;
    showThumb(m);
    dispatch();
  }
}

// The next record to compute: the first one on the screen, else the
// first in the file.
function nextIndex() {
  let next = -1;
  for (const k of visible) if (queue.has(k) && (next < 0 || k < next)) next = k;
  if (next < 0) next = /** @type {number} */ (queue.values().next().value);
  queue.delete(next);
  return next;
}

function dispatch() {
  for (const entry of workers || []) {
    while (entry.busy < IN_FLIGHT && queue.size > 0) {
      entry.busy += 1;
      entry.worker.postMessage({ type: 'make', generation: state.generation, index: nextIndex() });
    }
  }
}

const onScreen = new IntersectionObserver((entries) => {
  for (const e of entries) {
    const k = Number(/** @type {HTMLElement} */ (e.target).dataset.index);
    if (e.isIntersecting) visible.add(k);
    else visible.delete(k);
  }
}, { root: view, rootMargin: '200px' });

// ---- the file shown ----

/**
 * Starts showing `bytes` (null: no file yet); records already shown with
 * the same number and line keep their thumbnails.
 * @param {Uint8Array | null} bytes
 */
function show(bytes) {
  startWorkers();
  const all = /** @type {WorkerEntry[]} */ (workers);
  lastBytes = bytes;
  state.generation += 1;
  state.error = '';
  queue.clear();
  for (const entry of all) entry.busy = 0;
  if (!bytes || bytes.length === 0) {
    listRecords([], '');
    return;
  }
  state.filling = true;
  showStatus();
  for (const entry of all) {
    // Each worker gets its own copy of the file.
    entry.worker.postMessage({ type: 'read', generation: state.generation, bytes: bytes.slice() });
  }
}

/**
 * @param {Uint8Array | null} a
 * @param {Uint8Array | null} b
 */
function sameBytes(a, b) {
  if (a === b) return true;
  if (!a || !b || a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

function showBrowserFile() {
  state.source = 'browser';
  state.name = 'MORVANEL.txt';
  $('gallery-back-to-browser').hidden = true;
  if (page.runs === 0) {
    // The program has not read the file back from the browser's storage
    // yet; 'morvanel-file' comes when it has.
    state.filling = true;
    showStatus();
    return;
  }
  const bytes = keptFile();
  browserStale = false;
  if (sameBytes(bytes, lastBytes) && state.generation > 0) {
    showStatus();
    return;
  }
  show(bytes);
}

/** @param {File | undefined} file */
function showDiskFile(file) {
  if (!file) return;
  const reader = new FileReader();
  reader.onerror = () => {
    state.error = 'Could not read ' + file.name + '.';
    showStatus();
  };
  reader.onload = () => {
    state.source = 'disk';
    state.name = file.name + ' (from disk)';
    $('gallery-back-to-browser').hidden = false;
    show(new Uint8Array(/** @type {ArrayBuffer} */ (reader.result)));
  };
  reader.readAsArrayBuffer(file);
}

// ---- the thumbnails ----

/**
 * @param {RecordEntry} record
 * @param {number} index
 * @returns {Tile}
 */
function makeTile(record, index) {
  const item = document.createElement('li');
  item.className = 'tile waiting';
  const link = document.createElement('a');
  link.href = linkFor(record.line, page.program);
  link.title = 'Record ' + record.label + ': open it in the viewer';
  const image = document.createElement('img');
  image.width = THUMB_WIDTH;
  image.height = THUMB_HEIGHT;
  image.alt = 'Record ' + record.line.trim().replace(/\s+/g, ' ');
  const number = document.createElement('span');
  number.className = 'number';
  number.textContent = record.label;
  link.append(image, number);
  item.append(link);
  item.dataset.index = String(index);
  return { label: record.label, line: record.line, element: item, link, image, url: null, done: false, failed: false };
}

/**
 * @param {RecordEntry[]} records
 * @param {string} error
 */
function listRecords(records, error) {
  const kept = tiles;
  tiles = records.map((record, k) => {
    const old = kept[k];
    if (old && old.done && old.label === record.label && old.line === record.line) {
      old.element.dataset.index = String(k);
      return old;
    }
    return makeTile(record, k);
  });
  const reused = new Set(tiles);
  for (const t of kept) if (!reused.has(t) && t.url) URL.revokeObjectURL(t.url);
  onScreen.disconnect();
  visible.clear();
  $('gallery-grid').replaceChildren(...tiles.map((t) => t.element));
  queue.clear();
  tiles.forEach((t, k) => {
    onScreen.observe(t.element);
    if (!t.done) queue.add(k);
  });
  state.total = tiles.length;
  state.done = tiles.filter((t) => t.done).length;
  state.failed = tiles.filter((t) => t.failed).length;
  state.error = error ? state.name + ': ' + error : '';
  state.started = performance.now();
  state.finished = 0;
  state.filling = queue.size > 0;
  if (!state.filling) state.finished = state.started;
  showStatus();
  dispatch();
}

/** @param {{ index: number, png?: Uint8Array, failure?: string }} m */
function showThumb(m) {
  const tile = tiles[m.index];
  if (!tile || tile.done) return;
  tile.done = true;
  tile.element.classList.remove('waiting');
  if (m.png) {
    tile.url = URL.createObjectURL(new Blob([/** @type {BlobPart} */ (m.png)], { type: 'image/png' }));
    if (tile.image) tile.image.src = tile.url;
  } else {
    // No picture: a mark and the reason instead, and nothing to open.
    tile.failed = true;
    state.failed += 1;
    tile.element.classList.add('failed');
    const mark = document.createElement('span');
    mark.className = 'mark';
    mark.textContent = 'No picture: ' + m.failure;
    const link = /** @type {HTMLAnchorElement} */ (tile.link);
    const number = /** @type {Element} */ (link.querySelector('.number'));
    const inner = document.createElement('div');
    inner.className = 'inner';
    inner.title = 'Record ' + tile.label + ' has no picture: ' + m.failure;
    inner.append(mark, number);
    link.replaceWith(inner);
    tile.link = null;
    tile.image = null;
  }
  state.done += 1;
  if (state.done === state.total) {
    state.filling = false;
    state.finished = performance.now();
  }
  showStatus();
}

// ---- the view ----

let statusQueued = false;

// The status line and the progress bar, at most once per frame.
function showStatus() {
  if (statusQueued) return;
  statusQueued = true;
  requestAnimationFrame(() => {
    statusQueued = false;
    const progress = /** @type {HTMLProgressElement} */ ($('gallery-progress'));
    const records = state.total + (state.total === 1 ? ' record' : ' records');
    let text;
    if (state.filling && state.total === 0) text = 'Reading ' + state.name + '…';
    else if (state.filling) text = state.name + ': computing ' + state.done + ' of ' + records + '…';
    else if (state.total === 0 && state.source === 'browser' && !state.error) {
      text = 'There are no records in MORVANEL.txt yet: ENTER after a picture saves one.';
    } else {
      text = state.name + ': ' + records;
      if (state.failed > 0) text += ', ' + state.failed + ' without a picture';
      text += '.';
      if (state.total > 0) text += ' Click a picture to open it in the viewer.';
    }
    $('gallery-status').textContent = text;
    $('gallery-error').textContent = state.error;
    $('gallery-error').hidden = state.error === '';
    progress.hidden = !state.filling || state.total === 0;
    progress.max = Math.max(1, state.total);
    progress.value = state.done;
  });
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
  else showStatus();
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
