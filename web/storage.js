// The parameter file kept in the browser: the program's MORVANEL.txt in its
// file system and the copy the browser keeps, which the pages of this
// browser share. A save brings the program's file in step with the kept
// one and lets the program number and write its record inside one
// read-write transaction on the kept file, which that transaction then
// stores: saves in two pages never write one over the other, and a file
// written only by the programs never repeats a number. A write that fails
// leaves the file in memory and is tried again with the next save. The
// page also reads the kept file back when another page changed it, offers
// it for download, and replaces it with a file the user opens once the
// program's reader has read it through.
import { notice, noticeWithButtons, saveBytes } from './bar.js';
import { announceWrite, changeKept, onWrittenElsewhere, readAside, readKept, writeAside, writeKept } from './kept-store.js';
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
// before there are any), the same as the program's file and as the
// browser keeps, but for what `unkept` says.
/** @type {Uint8Array | null} */
let sessionFile = null;
let loaded = false; // read from the browser's storage once
let sessionOnly = false; // the browser keeps nothing: this session only
let changes = 0; // the times the session's file changed
let unkeptWhy = ''; // why the last write failed, while it did

// What the browser does not keep of the session's file, because a write
// failed: nothing, the bytes the program added at its end (which begin the
// file, header and all, when `fromStart`), or all of it (a replace the
// browser did not keep).
/** @typedef {{ kind: 'none' } | { kind: 'tail', bytes: Uint8Array, fromStart: boolean } | { kind: 'whole' }} Unkept */
/** @type {Unkept} */
let unkept = { kind: 'none' };

/** @type {Promise<unknown>} */
let lastWrite = Promise.resolve();

/**
 * The save whose transaction holds the kept file, while it does.
 * @typedef {object} Save
 * @property {Holder} run
 * @property {(bytes: Uint8Array) => void} put stores the file within the transaction
 * @property {Uint8Array | null} written the program's file once its record is written
 * @property {Unkept} covered what the browser did not keep that the put holds
 * @property {number} changes the changes of the session's file at the put
 */
/** @type {Save | null} */
let saving = null;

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
 * A write that held what `covered` says the browser did not keep, made
 * when the session's file had seen `seen` changes, is kept: what it held
 * is no longer unkept, and the notice of a failed write goes.
 * @param {Unkept} covered
 * @param {number} seen
 */
function keptNow(covered, seen) {
  if (covered.kind === 'tail' && unkept.kind === 'tail' && unkept.bytes !== covered.bytes) {
    // The program added more since: only that is left.
    unkept = { kind: 'tail', bytes: unkept.bytes.subarray(covered.bytes.length), fromStart: false };
  } else if (unkept === covered || (unkept.kind === 'whole' && covered.kind === 'whole' && changes === seen)) {
    unkept = { kind: 'none' };
  }
  if (unkept.kind === 'none') {
    if (page.storage === 'unkept') notice('');
    page.storage = 'kept';
  }
  announceWrite();
}

/**
 * A write failed: says so once, with Download, until one succeeds.
 * @param {unknown} e
 */
function notKept(e) {
  unkeptWhy = reason(e);
  if (page.storage !== 'unkept') {
    noticeWithButtons(words.notKept(unkeptWhy), [{ text: 'Download ' + FILE_NAME, action: download }]);
  }
  page.storage = 'unkept';
}

/**
 * @param {Uint8Array} a
 * @param {Uint8Array} b
 */
function concat(a, b) {
  const both = new Uint8Array(a.length + b.length);
  both.set(a);
  both.set(b, a.length);
  return both;
}

const HEADER_START = Array.from('nr  fig', (c) => c.charCodeAt(0));

/**
 * Where the records of `bytes`, the start of a file, begin: after the
 * header line and the empty line when it starts with them, else at 0 (the
 * classic program writes no header).
 * @param {Uint8Array} bytes
 */
function recordsStart(bytes) {
  if (!HEADER_START.every((c, k) => bytes[k] === c)) return 0;
  let lines = 0;
  for (let k = 0; k < bytes.length; ++k) {
    if (bytes[k] === 10 && ++lines === 2) return k + 1;
  }
  return bytes.length;
}

/**
 * The file this page has, given the kept one: the kept file followed by
 * the records this page saved that the browser does not keep (the header
 * they were written with only where the kept file is empty). With no kept
 * file at all, or one that a replace the browser did not keep was to take
 * the place of, the session's file.
 * @param {Uint8Array | null} stored
 * @returns {Uint8Array | null}
 */
function inStep(stored) {
  if (stored === null || unkept.kind === 'whole') return sessionFile;
  if (unkept.kind === 'none') return stored;
  const tail = unkept.bytes;
  const records = unkept.fromStart ? tail.subarray(recordsStart(tail)) : tail;
  if (stored.length > 0) return concat(stored, records);
  if (unkept.fromStart || !sessionFile) return tail;
  return concat(sessionFile.subarray(0, recordsStart(sessionFile)), records);
}

/**
 * The program added `bytes` to the session's file, at its start when
 * `fromStart`: unkept until a write that holds them is kept.
 * @param {Uint8Array} bytes
 * @param {boolean} fromStart
 */
function addUnkept(bytes, fromStart) {
  if (unkept.kind === 'whole' || bytes.length === 0) return;
  unkept = unkept.kind === 'tail' ? { kind: 'tail', bytes: concat(unkept.bytes, bytes), fromStart: unkept.fromStart }
                                  : { kind: 'tail', bytes, fromStart };
}

/**
 * Keeps `bytes` as the whole file, in place of the kept one: in this
 * session at once, in the browser's storage in one transaction. Resolves
 * to whether the browser kept them; a write that fails says so once, and
 * the next save tries again with the whole file.
 * @param {Uint8Array} bytes
 * @returns {Promise<boolean>}
 */
function keep(bytes) {
  sessionFile = bytes;
  changes += 1;
  if (sessionOnly) return Promise.resolve(false);
  unkept = { kind: 'whole' };
  const covered = unkept;
  const seen = changes;
  const write = writeKept(FILE_PATH, bytes).then(
    () => {
      keptNow(covered, seen);
      return true;
    },
    (e) => {
      notKept(e);
      return false;
    });
  lastWrite = write;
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

/**
 * The session's file becomes `bytes`, which the kept file holds, or would
 * but for a failed write; the program's file follows.
 * @param {Holder} run
 * @param {Uint8Array | null} bytes
 */
function bringInStep(run, bytes) {
  if (!bytes || sameBytes(bytes, sessionFile)) return;
  sessionFile = bytes;
  changes += 1;
  writeFromPage(run.mod, bytes);
  fileChanged();
  showCount(bytes);
}

// Another page of this browser (the viewer's Save, the program in another
// tab) may have changed the kept file: when the page comes into view, gets
// the focus, or hears that another page wrote the file, it reads the file
// back, so that recall, the slideshow and the gallery see those records
// too. (A save does not rely on this: it reads the kept file itself.) A
// read that the session's file changed after, or that a save holds the
// file meanwhile, is left: it is older than what the page has.
function readBack() {
  const run = holder;
  if (!run || !page.running || sessionOnly) return;
  const seen = changes;
  readKept(FILE_PATH).then((stored) => {
    if (run !== holder || run.stopped() || changes !== seen || saving) return;
    bringInStep(run, inStep(stored));
  }, () => {});
}
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'visible') readBack();
});
window.addEventListener('focus', readBack);
onWrittenElsewhere(readBack);

/**
 * The program is about to save: the browser's kept file is read in a
 * transaction of its own, the program's file brought in step with it, and
 * the promise resolved while that transaction is still open. The program
 * then numbers its record from the file and writes it before it waits
 * again, all within the transaction, which stores the file with the
 * record (`written`): no save of another page comes in between.
 * @param {() => boolean} stopped whether the run that asks has been stopped
 * @returns {Promise<void>}
 */
export function beforeSave(stopped) {
  const run = holder;
  if (!run || stopped() || run.stopped() || sessionOnly) return Promise.resolve();
  page.savesPending += 1;
  return new Promise((wake) => {
    /** @type {Save | null} */
    let save = null;
    changeKept(FILE_PATH, (stored, put) => {
      if (run !== holder || run.stopped()) return;
      bringInStep(run, inStep(stored));
      save = { run, put, written: null, covered: unkept, changes };
      saving = save;
      wake();
    }).then(() => {
      if (save && save.written) keptNow(save.covered, save.changes);
    }, (e) => {
      if (save && save.written) notKept(e);
    }).finally(() => {
      page.savesPending -= 1;
      if (saving === save) saving = null;
      // When the transaction did not get as far, the program saves all the
      // same, and the record is added on its own.
      wake();
      if (save && save.written) {
        page.saves += 1;
        showCount(sessionFile);
      }
    });
  });
}

/**
 * The program wrote its file outside a save's transaction (the header of
 * a new file at its start), or too late for it: the kept file gets its
 * new bytes in a transaction of their own.
 * @param {Holder} run
 */
function addOnItsOwn(run) {
  /** @type {Uint8Array | null} */
  let kept = null;
  /** @type {Unkept} */
  let covered = unkept;
  let seen = changes;
  const write = changeKept(FILE_PATH, (stored, put) => {
    kept = inStep(stored);
    covered = unkept;
    seen = changes;
    if (kept) put(kept);
  }).then(() => {
    keptNow(covered, seen);
    // With what other pages saved meanwhile.
    if (run === holder && !run.stopped() && changes === seen && !saving) bringInStep(run, kept);
  }, notKept).finally(() => {
    page.saves += 1;
    showCount(sessionFile);
  });
  lastWrite = write;
}

// Every time the program closes the file after writing it, the new bytes
// become the session's file and go to the browser's storage: within the
// save's transaction when one holds the file.
/** @param {Holder} run */
function watchSaves(run) {
  const FS = run.mod.FS;
  const close = FS.close;
  FS.close = function (stream) {
    const result = close.call(this, stream);
    if (!pageWriting.has(FS) && !run.stopped() && stream && stream.path === FILE_PATH && (stream.flags & 3) !== 0) {
      const now = readFile(run.mod);
      if (now && !sameBytes(now, sessionFile)) written(run, now);
    }
    return result;
  };
}

/**
 * @param {Holder} run
 * @param {Uint8Array} now the program's file after it wrote it
 */
function written(run, now) {
  const before = sessionFile;
  sessionFile = now;
  changes += 1;
  fileChanged();
  if (sessionOnly) {
    page.saves += 1;
    showCount(now);
    return;
  }
  // The program only appends; what it added is unkept until a write that
  // holds it is kept.
  if (before === null || before.length === 0) addUnkept(now, true);
  else if (startsWith(now, before)) addUnkept(now.subarray(before.length), false);
  else unkept = { kind: 'whole' };
  const save = saving;
  if (save && save.run === run) {
    try {
      save.put(now);
      save.written = now;
      save.covered = unkept;
      save.changes = changes;
      return;
    } catch (e) {
      console.warn('The save\'s transaction ended before its record was written; it is added on its own.', e);
      saving = null;
    }
  }
  addOnItsOwn(run);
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
        .then(() => lastWrite)
        .then(() => {
          const buttons = [{ text: words.undo(), action: () => undo(restart) }];
          if (page.storage === 'unkept') {
            noticeWithButtons(words.opened(file.name, n) + ' ' + words.notKept(unkeptWhy),
                              [...buttons, { text: 'Download ' + FILE_NAME, action: download }]);
          } else {
            noticeWithButtons(words.opened(file.name, n), buttons, { passing: true });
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
      .then(() => notice(words.undone(), { passing: true }));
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
