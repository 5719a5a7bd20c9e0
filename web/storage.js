// The parameter file kept in the browser: the program's MORVANEL.txt in its
// file system, written by the page to the browser's storage after every
// save (and kept in memory when that fails), read back when another page
// of this browser changed it, offered for download, and replaced by a file
// the user opens once the program's reader has read it through.
import { notice, noticeWithButtons, saveBytes } from './bar.js';
import { announceWrite, onWrittenElsewhere, readAside, readKept, writeAside, writeKept } from './kept-store.js';
import { FILE_NAME, page } from './page-state.js';
import { checkFile } from './program-module.js';
import { words } from './words.js';

export const STORE = '/morvanel';
export const FILE_PATH = STORE + '/' + FILE_NAME;

/**
 * The run of the program whose file system holds the file.
 * @typedef {{ mod: MorvanelModule, stopped: () => boolean }} Holder
 */

/** @type {Holder | null} */
let holder = null;

// The file as the page knows it: the latest bytes of this session (null
// before there are any), the same as the browser keeps unless a write
// failed.
/** @type {Uint8Array | null} */
let sessionFile = null;
let loaded = false; // read from the browser's storage once
let sessionOnly = false; // the browser keeps nothing: this session only
/** @type {Promise<unknown>} */
let writeChain = Promise.resolve();
let writes = 0; // the program's saves in this page
let unkeptWhy = ''; // why the last write failed, while it did

/** @type {Set<() => void>} */
const listeners = new Set();

/**
 * Calls `listener` whenever the file may have changed.
 * @param {() => void} listener
 */
export function onFileChange(listener) {
  listeners.add(listener);
}

export function fileChanged() {
  for (const listener of listeners) listener();
}

/** The file as it is now, null before there is one. */
export function keptFile() {
  return sessionFile;
}
page.parameterFile = keptFile;

/** @param {string} why */
function sessionOnlyFromNow(why) {
  if (sessionOnly) return;
  sessionOnly = true;
  page.storage = 'session';
  noticeWithButtons(words.sessionOnly(why), [{ text: 'Download ' + FILE_NAME, action: download }]);
}

/** @param {unknown} e */
function reason(e) {
  return e instanceof Error ? e.message : String(e);
}

/**
 * The kept file: read from the browser's storage the first time, then the
 * session's copy (which is the newest).
 * @returns {Promise<Uint8Array | null>}
 */
export function loadKept() {
  if (loaded) return Promise.resolve(sessionFile);
  return readKept(FILE_PATH).then(
    (bytes) => {
      loaded = true;
      page.storage = 'kept';
      sessionFile = bytes;
      return bytes;
    },
    (e) => {
      loaded = true;
      sessionOnlyFromNow(reason(e));
      return sessionFile;
    });
}

/**
 * Keeps `bytes` as the file: in this session at once, in the browser's
 * storage one write after the other. Resolves to whether the browser kept
 * them; a write that fails says so once, and the next write tries again
 * with the whole file.
 * @param {Uint8Array} bytes
 * @returns {Promise<boolean>}
 */
function keep(bytes) {
  sessionFile = bytes;
  const write = writeChain.then(() => {
    if (sessionOnly) return false;
    return writeKept(FILE_PATH, bytes).then(
      () => {
        if (page.storage === 'unkept') notice('');
        page.storage = 'kept';
        announceWrite();
        return true;
      },
      (e) => {
        unkeptWhy = reason(e);
        if (page.storage !== 'unkept') {
          noticeWithButtons(words.notKept(unkeptWhy), [{ text: 'Download ' + FILE_NAME, action: download }]);
        }
        page.storage = 'unkept';
        return false;
      });
  });
  writeChain = write;
  return write;
}

/** @param {MorvanelModule} mod */
function readFile(mod) {
  try {
    return mod.FS.readFile(FILE_PATH);
  } catch {
    return null;
  }
}

/**
 * @param {Uint8Array | null} bytes
 * @returns {Promise<number>} the records the program reads in `bytes`
 */
function countRecords(bytes) {
  return checkFile(bytes).then((c) => Math.max(0, c.records));
}

/** @param {Uint8Array | null} bytes */
function showCount(bytes) {
  countRecords(bytes).then((n) => {
    if (sessionFile === bytes) page.records = n;
  });
}

/**
 * @param {Uint8Array | null} a
 * @param {Uint8Array | null} b
 */
function sameBytes(a, b) {
  if (a === b) return true;
  return a !== null && b !== null && a.length === b.length && a.every((v, k) => v === b[k]);
}

/**
 * @param {Uint8Array} a
 * @param {Uint8Array} start
 */
function startsWith(a, start) {
  return a.length >= start.length && start.every((v, k) => v === a[k]);
}

// Another page of this browser (the viewer's Save, the program in another
// tab) may have added records to the kept file since this page read it,
// and the program's next save would write its own copy over them. When
// the page comes into view, gets the focus, or hears that another page
// wrote the file, it reads the file back: the program then appends to what
// the others appended, as to a file on disk. Records the program saved
// while it was read back are appended to what was read.
function readBack() {
  const run = holder;
  if (!run || !page.running || sessionOnly) return;
  writeChain = writeChain.then(() => {
    const base = sessionFile;
    const before = writes;
    return readKept(FILE_PATH).then((theirs) => {
      if (run !== holder || run.stopped() || !theirs || sameBytes(theirs, sessionFile)) return;
      let bytes = theirs;
      const mine = sessionFile;
      if (writes !== before && mine && base && startsWith(mine, base) && !startsWith(theirs, mine)) {
        const merged = new Uint8Array(theirs.length + mine.length - base.length);
        merged.set(theirs);
        merged.set(mine.subarray(base.length), theirs.length);
        bytes = merged;
      } else if (writes !== before) {
        return;
      }
      sessionFile = bytes;
      writeFromPage(run.mod, bytes);
      fileChanged();
      showCount(bytes);
      if (bytes !== theirs) keep(bytes);
    }, () => {});
  });
}
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'visible') readBack();
});
window.addEventListener('focus', readBack);
onWrittenElsewhere(readBack);

/** @type {WeakSet<MorvanelFS>} */
const pageWriting = new WeakSet();

/**
 * Writes the file into the program's file system as the page, which is no
 * save of the program.
 * @param {MorvanelModule} mod
 * @param {Uint8Array} bytes
 */
function writeFromPage(mod, bytes) {
  pageWriting.add(mod.FS);
  try {
    mod.FS.writeFile(FILE_PATH, bytes);
  } finally {
    pageWriting.delete(mod.FS);
  }
}

// Every time the program closes the file after writing it (a save), the
// bytes become the session's file and go to the browser's storage.
/** @param {Holder} run */
function watchSaves(run) {
  const FS = run.mod.FS;
  const close = FS.close;
  FS.close = function (stream) {
    const result = close.call(this, stream);
    if (!pageWriting.has(FS) && !run.stopped() && stream && stream.path === FILE_PATH && (stream.flags & 3) !== 0) {
      writes += 1;
      const bytes = readFile(run.mod);
      if (bytes) {
        fileChanged();
        keep(bytes)
          .then(() => countRecords(bytes))
          .then((n) => {
            page.saves += 1;
            if (sessionFile === bytes) page.records = n;
          });
      }
    }
    return result;
  };
}

/**
 * What the program's reader makes of the kept file.
 * @returns {Promise<import('./program-module.js').FileCheck>}
 */
export function checkKept() {
  return loadKept().then((bytes) => checkFile(bytes));
}

/**
 * Gives a new run of the program the kept file, in a folder of its memory
 * file system.
 * @param {Holder} run
 */
export function attach(run) {
  const FS = run.mod.FS;
  FS.mkdir(STORE);
  if (sessionFile) writeFromPage(run.mod, sessionFile);
  FS.chdir(STORE);
  watchSaves(run);
  holder = run;
  showCount(sessionFile);
}

export function download() {
  const bytes = (holder && readFile(holder.mod)) || sessionFile;
  if (!bytes) {
    notice(words.noFileYet());
    return;
  }
  saveBytes(bytes, FILE_NAME, 'text/plain');
}

/**
 * Replaces the kept file with `bytes`, the one it replaces kept aside
 * under `aside` (when there is one).
 * @param {Uint8Array} bytes
 * @param {string} asideName
 * @returns {Promise<void>}
 */
function replaceKept(bytes, asideName) {
  const old = sessionFile;
  const put = old && old.length > 0 ? writeAside(asideName, old).catch(() => {}) : Promise.resolve();
  return put.then(() => {
    keep(bytes);
  });
}

/**
 * Replaces the kept file with the one the user opened, once the program's
 * reader has read it through (a file it cannot read is refused, and the
 * kept one stays as it is), after asking when the kept one holds records;
 * the replaced one is kept aside for Undo. The program starts afresh.
 * @param {File | undefined} file
 * @param {() => Promise<void>} restart
 */
export function openFile(file, restart) {
  if (!file) return;
  const reader = new FileReader();
  reader.onerror = () => notice(words.cannotRead(file.name));
  reader.onload = () => {
    const bytes = new Uint8Array(/** @type {ArrayBuffer} */ (reader.result));
    Promise.all([loadKept().then(countRecords), checkFile(bytes)]).then(([keptRecords, check]) => {
      // No parameter file holds a NUL byte; the reader would take what
      // comes before an end marker in such a file for the whole of it.
      if (bytes.includes(0)) check = { records: -1, last: 0, problem: words.notText() };
      if (check.records < 0) {
        page.refused = check.problem;
        notice(words.refused(file.name, check.problem));
        return;
      }
      const n = check.records;
      if (keptRecords > 0 && !window.confirm(words.replace(keptRecords, file.name, n))) return;
      replaceKept(bytes, 'previous')
        .then(restart)
        .then(() => writeChain)
        .then(() => {
          const buttons = [{ text: words.undo(), action: () => undo(restart) }];
          if (page.storage === 'unkept') {
            noticeWithButtons(words.opened(file.name, n) + ' ' + words.notKept(unkeptWhy),
                              [...buttons, { text: 'Download ' + FILE_NAME, action: download }]);
          } else {
            noticeWithButtons(words.opened(file.name, n), buttons);
          }
        });
    });
  };
  reader.readAsArrayBuffer(file);
}

/**
 * Puts back the file the last Open replaced.
 * @param {() => Promise<void>} restart
 */
function undo(restart) {
  readAside('previous').then((previous) => {
    if (!previous) return;
    return writeAside('previous', null)
      .then(() => keep(previous))
      .then(restart)
      .then(() => notice(words.undone()));
  }).catch((e) => notice(words.storageFailed(reason(e))));
}

/**
 * The kept file cannot be read by the program: it is kept aside for
 * download, and an empty file takes its place.
 * @returns {Promise<void>}
 */
export function setDamagedAside() {
  const damaged = sessionFile;
  const put = damaged ? writeAside('damaged', damaged).catch(() => {}) : Promise.resolve();
  return put.then(() => {
    keep(new Uint8Array(0));
  });
}

/** Downloads the damaged copy kept aside (or the kept file while it is the damaged one). */
export function downloadDamaged() {
  readAside('damaged').catch(() => null).then((bytes) => {
    const b = bytes || sessionFile;
    if (b) saveBytes(b, FILE_NAME, 'text/plain');
  });
}
