// The chosen program's module (morvanel*.js with its .wasm): the factory
// that makes a run of it, and a copy of it of its own that reads parameter
// files through with the program's reader, for the page to check a file
// before it keeps it.
import { PROGRAMS, choice, isProgram } from './page-state.js';

/** @type {Promise<MorvanelFactory> | null} */
let factory = null;

/**
 * The program's module factory, loaded once.
 * @returns {Promise<MorvanelFactory>}
 */
export function loadFactory() {
  if (factory) return factory;
  const name = isProgram(choice) ? choice : 'nl';
  factory = new Promise((resolve, reject) => {
    const s = document.createElement('script');
    s.src = PROGRAMS[name].script;
    s.onload = () => resolve(window.createMorvanel);
    s.onerror = () => reject(new Error('could not load ' + s.src));
    document.head.appendChild(s);
  });
  return factory;
}

/**
 * What the program's reader makes of a file: its records (-1 when it
 * cannot be read to its end), the number of its last record, and why it
 * cannot be read, in the program's words.
 * @typedef {{ records: number, last: number, problem: string }} FileCheck
 */

/** @type {Promise<MorvanelModule> | null} */
let checker = null;
const CHECK_PATH = '/check.txt';

/**
 * Reads `bytes` through as the program reads its file at its start.
 * @param {Uint8Array | null} bytes
 * @returns {Promise<FileCheck>}
 */
export function checkFile(bytes) {
  if (!bytes || bytes.length === 0) return Promise.resolve({ records: 0, last: 0, problem: '' });
  if (!checker) {
    checker = loadFactory().then((create) => create({ print: () => {}, printErr: () => {} }));
  }
  return checker.then((mod) => {
    mod.FS.writeFile(CHECK_PATH, bytes);
    try {
      const records = mod.ccall('mv_web_check_file', 'number', ['string'], [CHECK_PATH]);
      return { records, last: mod._mv_web_check_last(), problem: mod.UTF8ToString(mod._mv_web_check_problem()) };
    } finally {
      mod.FS.unlink(CHECK_PATH);
    }
  });
}
