// The parameter file kept in the browser: the program's MORVANEL.txt in its
// file system, written through to IndexedDB after every save, read back
// when the page comes into view, offered for download, and replaced by a
// file the user opens.
import { notice, saveBytes } from './bar.js';
import { FILE_NAME, page } from './page-state.js';
import { checkFile } from './program-module.js';

export const STORE = '/morvanel';
export const FILE_PATH = STORE + '/' + FILE_NAME;

/**
 * The run of the program whose file system holds the file.
 * @typedef {{ mod: MorvanelModule, stopped: () => boolean }} Holder
 */

/** @type {Holder | null} */
let holder = null;

// The file as the browser keeps it: the latest bytes of this session (null
// before there are any), written through to IndexedDB.
/** @type {Uint8Array | null} */
let sessionFile = null;
let storageNoticeShown = false;
/** @type {Promise<void>} */
let syncChain = Promise.resolve();
let writes = 0; // the program's writes of the file in this page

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
function storageRefused(why) {
  page.storage = 'session';
  if (storageNoticeShown) return;
  storageNoticeShown = true;
  notice('This browser does not let the page keep ' + FILE_NAME + ' (' + why + '). ' +
         'It is kept for this session only: use "Download ' + FILE_NAME + '" to keep your records.');
}

/**
 * @param {MorvanelModule} mod
 * @param {boolean} populate
 * @returns {Promise<void>}
 */
function syncfs(mod, populate) {
  return new Promise((resolve) => {
    try {
      mod.FS.syncfs(populate, (err) => {
        if (err) storageRefused(err.message || String(err));
        else if (page.storage !== 'session') page.storage = 'kept';
        resolve();
      });
    } catch (e) {
      storageRefused(e instanceof Error ? e.message : String(e));
      resolve();
    }
  });
}

// Writes the session's file out to IndexedDB, one write after the other.
/** @param {MorvanelModule} mod */
function persist(mod) {
  syncChain = syncChain.then(() => (page.storage === 'session' ? undefined : syncfs(mod, false)));
  return syncChain;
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

/**
 * @param {Uint8Array | null} a
 * @param {Uint8Array | null} b
 */
function sameBytes(a, b) {
  return a !== null && b !== null && a.length === b.length && a.every((v, k) => v === b[k]);
}

// Another page of this browser (the viewer's Save, the program in another
// tab) may have added records to the kept file since this page read it,
// and the program's next save would write its own copy over them. When the
// page comes back into view or gets the focus, the copy is read back first,
// after any write of this page still on its way: the program then appends
// to what the others appended, as to a file on disk. A save made while it
// is read back keeps the program's copy.
function readBack() {
  const run = holder;
  if (!run || !page.running || page.storage !== 'kept') return;
  syncChain = syncChain.then(() => new Promise((resolve) => {
    if (run !== holder || run.stopped()) {
      resolve();
      return;
    }
    const before = writes;
    const FS = run.mod.FS;
    FS.syncfs(true, (err) => {
      if (run === holder && !run.stopped()) {
        if (writes !== before && sessionFile) {
          FS.writeFile(FILE_PATH, sessionFile);
        } else if (!err) {
          const bytes = readFile(run.mod);
          if (bytes && !sameBytes(bytes, sessionFile)) {
            sessionFile = bytes;
            fileChanged();
            countRecords(bytes).then((n) => {
              if (sessionFile === bytes) page.records = n;
            });
          }
        }
      }
      resolve();
    });
  }));
}
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'visible') readBack();
});
window.addEventListener('focus', readBack);

// Every time the program closes the file after writing it (a save), the
// bytes become the session's file and go to IndexedDB. The program writes
// through its own file calls; the page, and IndexedDB's copy read back,
// write through FS.writeFile, which is not a save.
/** @param {Holder} run */
function watchSaves(run) {
  const FS = run.mod.FS;
  const close = FS.close;
  const writeFile = FS.writeFile;
  let pageWriting = false;
  FS.writeFile = function (path, data, options) {
    pageWriting = true;
    try {
      writeFile.call(this, path, data, options);
    } finally {
      pageWriting = false;
    }
  };
  FS.close = function (stream) {
    const result = close.call(this, stream);
    if (!pageWriting && !run.stopped() && stream && stream.path === FILE_PATH && (stream.flags & 3) !== 0) {
      writes += 1;
      const bytes = readFile(run.mod);
      sessionFile = bytes;
      fileChanged();
      persist(run.mod)
        .then(() => countRecords(bytes))
        .then((n) => {
          page.saves += 1;
          page.records = n;
        });
    }
    return result;
  };
}

/**
 * Gives a new run of the program the file: the kept one read from
 * IndexedDB the first time, the session's file after that (it is the
 * newest). Resolves once the file is in the run's file system.
 * @param {Holder} run
 * @returns {Promise<void>}
 */
export function attach(run) {
  const mod = run.mod;
  mod.FS.mkdir(STORE);
  mod.FS.mount(mod.FS.filesystems.IDBFS, {}, STORE);
  const first = sessionFile === null;
  return (page.storage === 'session' ? Promise.resolve() : syncfs(mod, true)).then(() => {
    if (run.stopped()) return;
    if (!first && sessionFile) {
      // The session's file is the newest: it replaces what was read back.
      mod.FS.writeFile(FILE_PATH, sessionFile);
      persist(mod);
    } else {
      sessionFile = readFile(mod);
    }
    const bytes = sessionFile;
    countRecords(bytes).then((n) => {
      if (sessionFile === bytes) page.records = n;
    });
    mod.FS.chdir(STORE);
    watchSaves(run);
    holder = run;
  });
}

export function download() {
  const bytes = (holder && readFile(holder.mod)) || sessionFile;
  if (!bytes) {
    notice('There is no ' + FILE_NAME + ' yet: ENTER after a picture saves the first record.');
    return;
  }
  saveBytes(bytes, FILE_NAME, 'text/plain');
}

/**
 * Replaces the kept file with the one the user opened, after asking when
 * the kept one holds records, and starts the program afresh with it.
 * @param {File | undefined} file
 * @param {() => Promise<void>} restart
 */
export function openFile(file, restart) {
  if (!file) return;
  const reader = new FileReader();
  reader.onerror = () => notice('Could not read ' + file.name + '.');
  reader.onload = () => {
    const bytes = new Uint8Array(/** @type {ArrayBuffer} */ (reader.result));
    const kept = (holder && readFile(holder.mod)) || sessionFile;
    Promise.all([countRecords(kept), countRecords(bytes)]).then(([keptRecords, n]) => {
      if (keptRecords > 0 && !window.confirm(
          'Replace the ' + keptRecords + (keptRecords === 1 ? ' record' : ' records') + ' kept in this browser with ' +
          file.name + ' (' + n + ' records)?')) {
        return;
      }
      sessionFile = bytes;
      restart().then(() => {
        notice('Opened ' + file.name + ': ' + n + (n === 1 ? ' record' : ' records') +
               '. After the help pages, + plays them as a slideshow.');
      });
    });
  };
  reader.readAsArrayBuffer(file);
}
