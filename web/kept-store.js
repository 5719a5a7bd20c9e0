// The browser's storage of the kept file, written by the page itself: the
// database and the record layout of the file system the viewer's module
// mounts (so both read and write the same MORVANEL.txt), each write
// reported as kept only when its transaction completes, and aborts (a full
// quota), errors and a missing or refusing IndexedDB all reported in words.
// A save reads the stored file and writes it back with its record in one
// read-write transaction, which the browser runs alone among the
// transactions of all its pages on the file: two pages saving at once
// never write one over the other. Copies kept aside (the file an Open
// replaced, a damaged file) live in a database of their own.
import { language } from './words.js';

const DB_NAME = '/morvanel';
const DB_VERSION = 21;
const STORE = 'FILE_DATA';
const ASIDE_DB = 'morvanel-aside';
const ASIDE_STORE = 'copies';
const FILE_MODE = 0o100666; // a regular file that all may read and write

/**
 * A failure of the browser's storage, with its reason in words.
 */
export class StorageFailure extends Error {
  /**
   * @param {string} words
   * @param {boolean} quota the storage is full
   */
  constructor(words, quota = false) {
    super(words);
    this.quota = quota;
  }
}

/**
 * The reason in words for what went wrong, never a JavaScript message.
 * @param {unknown} e
 * @returns {StorageFailure}
 */
function failure(e) {
  if (e instanceof StorageFailure) return e;
  const name = e && typeof e === 'object' && 'name' in e ? String(e.name) : '';
  const nl = language === 'nl';
  if (name === 'QuotaExceededError') {
    return new StorageFailure(nl ? 'de opslag die deze browser de pagina geeft is vol'
                                 : 'the storage this browser gives the page is full', true);
  }
  if (name === 'SecurityError' || name === 'NotAllowedError') {
    return new StorageFailure(nl ? 'de browser staat de pagina geen opslag toe'
                                 : 'the browser does not allow the page to store anything');
  }
  if (name === 'InvalidStateError' || name === 'UnknownError' || name === 'VersionError') {
    return new StorageFailure(nl ? 'de opslag van de browser is niet te gebruiken'
                                 : 'the browser\'s storage cannot be used');
  }
  return new StorageFailure(nl ? 'de opslag van de browser faalde' : 'the browser\'s storage failed');
}

/**
 * @param {string} name
 * @param {number} version
 * @param {(db: IDBDatabase) => void} upgrade
 * @returns {Promise<IDBDatabase>}
 */
function openDatabase(name, version, upgrade) {
  return new Promise((resolve, reject) => {
    /** @type {IDBOpenDBRequest} */
    let request;
    try {
      if (typeof indexedDB === 'undefined' || !indexedDB) {
        reject(new StorageFailure(language === 'nl' ? 'deze browser heeft hier geen opslag voor pagina\'s'
                                                    : 'this browser has no storage for pages here'));
        return;
      }
      request = indexedDB.open(name, version);
    } catch (e) {
      reject(failure(e));
      return;
    }
    request.onupgradeneeded = () => {
      try {
        upgrade(request.result);
      } catch (e) {
        reject(failure(e));
      }
    };
    request.onsuccess = () => {
      const db = request.result;
      // Another page opening a newer version: let it.
      db.onversionchange = () => db.close();
      resolve(db);
    };
    request.onerror = () => reject(failure(request.error));
    request.onblocked = () => reject(failure(null));
  });
}

// Other pages of this browser hear of each write, and read the file back.
const channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel('morvanel-kept-file') : null;

/** Tells the other pages of this browser that the kept file changed. */
export function announceWrite() {
  if (channel) channel.postMessage('written');
}

/**
 * Calls `listener` when another page of this browser changed the kept file.
 * @param {() => void} listener
 */
export function onWrittenElsewhere(listener) {
  if (channel) channel.addEventListener('message', listener);
}

/** @type {Promise<IDBDatabase> | null} */
let fileDb = null;
/** @type {Promise<IDBDatabase> | null} */
let asideDb = null;

function files() {
  if (!fileDb) {
    fileDb = openDatabase(DB_NAME, DB_VERSION, (db) => {
      if (!db.objectStoreNames.contains(STORE)) db.createObjectStore(STORE).createIndex('timestamp', 'timestamp', { unique: false });
    });
    fileDb.catch(() => {
      fileDb = null; // tried again next time
    });
  }
  return fileDb;
}

function aside() {
  if (!asideDb) {
    asideDb = openDatabase(ASIDE_DB, 1, (db) => {
      if (!db.objectStoreNames.contains(ASIDE_STORE)) db.createObjectStore(ASIDE_STORE);
    });
    asideDb.catch(() => {
      asideDb = null;
    });
  }
  return asideDb;
}

/**
 * Runs `body` in one transaction; resolves with its result when the
 * transaction completes, rejects when it aborts or fails.
 * @template T
 * @param {Promise<IDBDatabase>} database
 * @param {string} storeName
 * @param {IDBTransactionMode} mode
 * @param {(store: IDBObjectStore) => IDBRequest | null} body
 * @returns {Promise<any>}
 */
function transact(database, storeName, mode, body) {
  return database.then((db) => new Promise((resolve, reject) => {
    /** @type {IDBTransaction} */
    let tx;
    /** @type {IDBRequest | null} */
    let request = null;
    try {
      tx = db.transaction(storeName, mode);
      request = body(tx.objectStore(storeName));
    } catch (e) {
      reject(failure(e));
      return;
    }
    tx.oncomplete = () => resolve(request ? request.result : undefined);
    tx.onabort = () => reject(failure(tx.error || (request && request.error)));
    tx.onerror = (event) => {
      // The abort that follows says why; an error the request reports
      // first is kept in tx.error.
      event.preventDefault();
      try {
        tx.abort();
      } catch {
        // already aborting
      }
    };
  }));
}

/**
 * @param {any} entry a stored entry of the file system's layout
 * @returns {Uint8Array | null}
 */
function contentsOf(entry) {
  if (!entry || !(entry.contents instanceof Uint8Array || entry.contents instanceof ArrayBuffer)) return null;
  return new Uint8Array(entry.contents);
}

/** @param {Uint8Array} bytes */
function entryOf(bytes) {
  return { timestamp: new Date(), mode: FILE_MODE, contents: bytes.slice() };
}

/**
 * The kept file's bytes, or null when there is none.
 * @param {string} path
 * @returns {Promise<Uint8Array | null>}
 */
export function readKept(path) {
  return transact(files(), STORE, 'readonly', (store) => store.get(path)).then(contentsOf);
}

/**
 * Writes the kept file; resolves once the browser has kept it.
 * @param {string} path
 * @param {Uint8Array} bytes
 * @returns {Promise<void>}
 */
export function writeKept(path, bytes) {
  return transact(files(), STORE, 'readwrite', (store) => store.put(entryOf(bytes), path));
}

/**
 * Changes the kept file in one read-write transaction: `change` is called
 * with the stored bytes (null when there are none) and `put`, which
 * replaces them within this same transaction. No other page's transaction
 * on the file comes between the read and the put. `put` can be called for
 * as long as the transaction is active: during `change` and the promise
 * reactions it sets off, until they all have returned to the browser;
 * after that it throws. Resolves once the transaction completes (whatever
 * was put is kept); rejects with what `change` threw, or with a
 * StorageFailure when the transaction aborts or fails.
 * @param {string} path
 * @param {(stored: Uint8Array | null, put: (bytes: Uint8Array) => void) => void} change
 * @returns {Promise<void>}
 */
export function changeKept(path, change) {
  return files().then((db) => new Promise((resolve, reject) => {
    /** @type {IDBTransaction} */
    let tx;
    /** @type {IDBRequest} */
    let get;
    /** @type {unknown} */
    let thrown = null;
    const abort = () => {
      try {
        tx.abort();
      } catch {
        // already over
      }
    };
    try {
      tx = db.transaction(STORE, 'readwrite');
      const store = tx.objectStore(STORE);
      get = store.get(path);
      get.onsuccess = () => {
        try {
          change(contentsOf(get.result), (bytes) => {
            store.put(entryOf(bytes), path);
          });
        } catch (e) {
          thrown = e;
          abort();
        }
      };
    } catch (e) {
      reject(failure(e));
      return;
    }
    tx.oncomplete = () => resolve();
    tx.onabort = () => reject(thrown || failure(tx.error || get.error));
    tx.onerror = (event) => {
      // The abort that follows says why.
      event.preventDefault();
      abort();
    };
  }));
}

/**
 * A copy kept aside under `name` ('previous', 'damaged'), or null.
 * @param {string} name
 * @returns {Promise<Uint8Array | null>}
 */
export function readAside(name) {
  return transact(aside(), ASIDE_STORE, 'readonly', (store) => store.get(name))
    .then((bytes) => (bytes instanceof Uint8Array ? bytes : null));
}

/**
 * Keeps `bytes` aside under `name` (null removes it).
 * @param {string} name
 * @param {Uint8Array | null} bytes
 * @returns {Promise<void>}
 */
export function writeAside(name, bytes) {
  return transact(aside(), ASIDE_STORE, 'readwrite', (store) =>
    (bytes ? store.put(bytes.slice(), name) : store.delete(name)));
}
