// What the modules of the page share: the program chosen in the address,
// the elements by id, and the page's state, which the tests and the
// curious can read as window.morvanelPage.

/** @typedef {'nl' | 'en' | 'classic'} ProgramName */

/** @type {Record<ProgramName, { script: string, title: string }>} */
export const PROGRAMS = {
  nl: { script: 'morvanel.js', title: 'MORVANEL' },
  en: { script: 'morvanel-en.js', title: 'MORVANEL (English)' },
  classic: { script: 'morvanel-classic.js', title: 'MORVANEL classic' },
};
export const FILE_NAME = 'MORVANEL.txt';
export const WIDTH = 640;
export const HEIGHT = 480;

export const params = new URLSearchParams(location.search);
/** The program the address asks for, as it is written there (null: none). */
export const choice = params.get('program');

/**
 * @param {string | null} name
 * @returns {name is ProgramName}
 */
export function isProgram(name) {
  return name !== null && Object.prototype.hasOwnProperty.call(PROGRAMS, name);
}

/**
 * The element with this id; the page's markup holds every id asked for.
 * @param {string} id
 * @returns {HTMLElement}
 */
export function $(id) {
  return /** @type {HTMLElement} */ (document.getElementById(id));
}

/**
 * @param {string} id
 * @returns {HTMLButtonElement}
 */
export function button(id) {
  return /** @type {HTMLButtonElement} */ (document.getElementById(id));
}

/**
 * @typedef {object} ViewerState
 * @property {string} state 'loading' | 'building' | 'shown' | 'refused'
 * @property {string} line
 * @property {string} problem
 * @property {number} replays
 * @property {number} saved
 * @property {boolean} [saveFailed]
 * @property {boolean} [savedDiffers] the saved record shows another picture than the link
 */

/**
 * @typedef {object} PageState
 * @property {string | null} program
 * @property {boolean} running
 * @property {{ status: number, error: string } | null} ended
 * @property {{ divisor: number, sound: number, silent: number }[]} tones the tones the program queued in this run
 * @property {{ hz: number, start: number, end: number }[]} sounded the notes given to Web Audio
 * @property {string} storage 'unknown', then 'kept' or 'session'
 * @property {number} runs
 * @property {number} saves the program's writes of its file, once the browser kept them or failed to (or the session keeps them)
 * @property {number} savesPending saves begun whose hold on the browser's file has not ended
 * @property {number} records records in the file
 * @property {boolean} waiting the program waits for a key that has not come yet
 * @property {number} keysQueued keys pressed that the program has not taken yet
 * @property {number} frames animation frames the program was given
 * @property {() => Uint8Array | null} parameterFile the file as it is now
 * @property {string} [sharedLink]
 * @property {string} [shareNote] what the page said of the last link shared ('' for nothing)
 * @property {string} [refused] why the last file opened was refused
 * @property {string} [damaged] why the kept file cannot be read, while the page says so
 * @property {string[]} pictures the names of the screen's PNG downloads, in order
 * @property {string} savedNote what the status line last said of a save
 * @property {ViewerState} [viewer]
 * @property {boolean} noticePassing the notice line shows a passing notice
 * @property {number} [noticeMs] how long a passing notice stays (a test may shorten it)
 */

/** @type {PageState} */
export const page = {
  program: choice,
  running: false,
  ended: null,
  tones: [],
  sounded: [],
  storage: 'unknown',
  runs: 0,
  saves: 0,
  savesPending: 0,
  records: 0,
  waiting: false,
  keysQueued: 0,
  frames: 0,
  parameterFile: () => null,
  pictures: [],
  savedNote: '',
  noticePassing: false,
};
window.morvanelPage = page;
