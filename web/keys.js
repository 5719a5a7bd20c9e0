// The keyboard: each keydown becomes the keyboard event the program reads
// (a key text of bytes as on the PC, a character, a modifier tapped alone,
// or the break combination); Tab and the page's own controls stay the
// page's, Alt+Enter toggles full screen and Ctrl+S saves the screen.
import { startSound } from './audio.js';
import { canvas, toggleFullScreen } from './bar.js';

/**
 * A keyboard event for the program.
 * @typedef {{ bytes: number[] } | { codePoint: number } | { modifier: true } | { breakCombination: true }} KeyEvent
 */

/**
 * Where the keys go: whether the program runs and takes keys, and the
 * routine that hands it one.
 * @typedef {object} KeySink
 * @property {() => boolean} running
 * @property {(event: KeyEvent) => void} push
 * @property {() => void} savePicture Ctrl+S
 */

const MODIFIERS = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'Super', 'Hyper',
                           'CapsLock', 'NumLock', 'ScrollLock', 'Fn', 'FnLock', 'Symbol', 'SymbolLock']);
// Keys without a character: character 0 and the scan code, as on the PC.
/** @type {Record<string, number>} */
const EXTENDED = {
  F1: 59, F2: 60, F3: 61, F4: 62, F5: 63, F6: 64, F7: 65, F8: 66, F9: 67, F10: 68, F11: 133, F12: 134,
  ArrowUp: 72, ArrowLeft: 75, ArrowRight: 77, ArrowDown: 80, Home: 71, End: 79, PageUp: 73, PageDown: 81,
  Insert: 82, Delete: 83, Clear: 76,
};
/** @type {Record<string, number>} */
const CONTROL = { Enter: 13, Escape: 27, Backspace: 8, Tab: 9 };
// Keys left to the browser: reload, full screen, its tools.
const BROWSER_KEYS = new Set(['F5', 'F6', 'F7', 'F8', 'F9', 'F10', 'F11', 'F12']);

/**
 * The keyboard event of the program for one keydown, and whether the
 * browser's own action is to be suppressed.
 * @param {KeyboardEvent} e
 * @returns {{ event: KeyEvent | null, suppress: boolean }}
 */
export function keyEvent(e) {
  const key = e.key;
  if (MODIFIERS.has(key)) return { event: null, suppress: key === 'Alt' }; // counted when tapped
  if (key === 'Dead' || key === 'Process' || e.isComposing) return { event: null, suppress: false };
  const altGr = e.getModifierState && e.getModifierState('AltGraph');
  const ctrl = e.ctrlKey && !altGr;
  const alt = e.altKey && !altGr;
  if (ctrl && (key === 'c' || key === 'C' || key === 'Pause' || key === 'Cancel')) {
    return { event: { breakCombination: true }, suppress: true };
  }
  if (key in CONTROL) return { event: { bytes: [CONTROL[key]] }, suppress: true };
  if (key in EXTENDED) return { event: { bytes: [0, EXTENDED[key]] }, suppress: !BROWSER_KEYS.has(key) };
  if ([...key].length === 1) {
    const code = key.toLowerCase().charCodeAt(0);
    const letter = code >= 97 && code <= 122;
    if (e.metaKey) return { event: null, suppress: false };
    if (ctrl && !alt) {
      if (letter) return { event: { bytes: [code - 96] }, suppress: false };
      return { event: { bytes: [0, 0xa0 + (code & 0x1f)] }, suppress: false };
    }
    if (alt) return { event: { bytes: [0, letter ? 0x80 + code - 97 : 0xa0 + (code & 0x1f)] }, suppress: true };
    return { event: { codePoint: /** @type {number} */ (key.codePointAt(0)) }, suppress: true };
  }
  // Any other key without a character: some non-zero scan code.
  return { event: { bytes: [0, 0xc0 + ((e.keyCode || 1) & 0x3f)] }, suppress: false };
}

/**
 * Listens to the document's keys from now on and hands them to `sink`.
 * @param {KeySink} sink
 */
export function installKeys(sink) {
  // A modifier counts as a key going down when it is released without
  // another key having gone down while it was held: a plain tap of Shift
  // ends a wait, while Alt+Enter or Ctrl+C leave no tap of their own.
  /** @type {string | null} */
  let pendingTap = null;

  // Tab and Shift+Tab move the keyboard focus between the screen and the
  // page's buttons and links, as on any page, and a control reached that
  // way takes its keys itself (ENTER or SPACE presses the button). After a
  // click, keys go to the program wherever the focus was left.
  let tabbing = false;
  document.addEventListener('pointerdown', () => {
    tabbing = false;
  }, true);

  /** @param {KeyboardEvent} e */
  function onPageControl(e) {
    return tabbing && e.target !== canvas && e.target instanceof Element &&
           e.target.closest('button, a[href], input, select, textarea') !== null;
  }

  /** @param {KeyboardEvent} e */
  function forThePage(e) {
    if (e.key === 'Tab' && !e.ctrlKey && !e.altKey && !e.metaKey) {
      tabbing = true;
      return true;
    }
    return onPageControl(e);
  }

  document.addEventListener('keydown', (e) => {
    if (!sink.running()) return;
    if (!(e.repeat && e.code === pendingTap)) pendingTap = MODIFIERS.has(e.key) ? e.code : null;
    if (forThePage(e)) return;
    if (e.key === 'Enter' && e.altKey) {
      e.preventDefault();
      toggleFullScreen();
      return;
    }
    // Ctrl+S saves the screen as a picture, instead of the browser saving
    // the page; like PrintScreen on the desktop it never reaches the
    // program (a pause stays a pause).
    if ((e.key === 's' || e.key === 'S') && e.ctrlKey && !e.altKey && !e.metaKey) {
      e.preventDefault();
      sink.savePicture();
      return;
    }
    startSound();
    const r = keyEvent(e);
    if (r.suppress) e.preventDefault();
    if (r.event) sink.push(r.event);
  }, true);

  document.addEventListener('keyup', (e) => {
    const tap = pendingTap !== null && e.code === pendingTap;
    pendingTap = null;
    if (tap && sink.running() && !onPageControl(e)) sink.push({ modifier: true });
  }, true);

  window.addEventListener('blur', () => {
    pendingTap = null;
  });
}
