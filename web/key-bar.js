// The key bar: the program's keys as buttons, named as its help page names
// them, for a screen without a keyboard. It shows on a touch device and
// behind the "Keys" button elsewhere; while the program asks for a number,
// a number pad takes its place. A button pressed is that key going down.
import { startSound } from './audio.js';
import { fit } from './bar.js';
import { $ } from './page-state.js';
import { TAP, touchScreen } from './touch.js';
import { language } from './words.js';

/** @typedef {import('./keys.js').KeyEvent} KeyEvent */

/** @param {string} c @returns {KeyEvent} */
const character = (c) => ({ codePoint: /** @type {number} */ (c.codePointAt(0)) });
/** @param {number} scanCode @returns {KeyEvent} */
const extended = (scanCode) => ({ bytes: [0, scanCode] });
const ENTER = { bytes: [13] };
const ESCAPE = { bytes: [27] };
const BACKSPACE = { bytes: [8] };

/**
 * One button: the key's name as the help page writes it, what it does
 * there in a few words, and the key.
 * @typedef {{ name: string, does: string, key: KeyEvent }} KeyButton
 */

/** @type {Record<import('./words.js').PageLanguage, { keys: KeyButton[], bar: string, pad: string, toggle: string }>} */
const BARS = {
  en: {
    keys: [
      { name: 'SPACE', does: 'same family', key: character(' ') },
      { name: 'F1', does: 'parm 1', key: extended(59) },
      { name: 'F2', does: 'parm 2', key: extended(60) },
      { name: 'F3', does: 'parm 3', key: extended(61) },
      { name: 'F4', does: 'parm 4', key: extended(62) },
      { name: 'ENTER', does: 'save', key: ENTER },
      { name: "'-'", does: 'import', key: character('-') },
      { name: "'+'", does: 'slideshow', key: character('+') },
      { name: "'b'", does: 'elliptic 1', key: character('b') },
      { name: "'c'", does: 'elliptic 2', key: character('c') },
      { name: "'a'", does: 'b & c on/off', key: character('a') },
      { name: "'k'", does: 'colors', key: character('k') },
      { name: 'OTHER', does: 'halt', key: TAP },
      { name: 'ESCAPE', does: 'stop', key: ESCAPE },
    ],
    bar: 'The program\'s keys',
    pad: 'Number pad',
    toggle: 'Keys',
  },
  nl: {
    keys: [
      { name: 'SPATIE', does: 'familie', key: character(' ') },
      { name: 'F1', does: 'parameter 1', key: extended(59) },
      { name: 'F2', does: 'parameter 2', key: extended(60) },
      { name: 'F3', does: 'parameter 3', key: extended(61) },
      { name: 'F4', does: 'parameter 4', key: extended(62) },
      { name: 'ENTER', does: 'saven', key: ENTER },
      { name: "'-'", does: 'oproepen', key: character('-') },
      { name: "'+'", does: 'slideshow', key: character('+') },
      { name: "'b'", does: 'ellips 1', key: character('b') },
      { name: "'c'", does: 'ellips 2', key: character('c') },
      { name: "'a'", does: 'b en c aan/uit', key: character('a') },
      { name: "'k'", does: 'kleuren', key: character('k') },
      { name: 'ANDERE', does: 'stilstaan', key: TAP },
      { name: 'ESCAPE', does: 'stoppen', key: ESCAPE },
    ],
    bar: 'De toetsen van het programma',
    pad: 'Cijfers',
    toggle: 'Toetsen',
  },
};

/** @type {KeyButton[]} */
const PAD = [
  ...'789456123'.split('').map((d) => ({ name: d, does: '', key: character(d) })),
  { name: '0', does: '', key: character('0') },
  { name: '.', does: '', key: character('.') },
  { name: '-', does: '', key: character('-') },
  { name: '⌫', does: 'Backspace', key: BACKSPACE },
  { name: 'ENTER', does: '', key: ENTER },
];

const bar = BARS[language];
let padWanted = false;

/**
 * @param {HTMLElement} row
 * @param {KeyButton[]} buttons
 * @param {import('./keys.js').KeySink} sink
 */
function fill(row, buttons, sink) {
  for (const b of buttons) {
    const element = document.createElement('button');
    element.type = 'button';
    element.dataset.key = b.name;
    if (b.does && b.key !== BACKSPACE) {
      const name = document.createElement('b');
      name.textContent = b.name;
      element.append(name, ' · ' + b.does);
    } else {
      element.textContent = b.name;
      if (b.does) element.setAttribute('aria-label', b.does);
    }
    // The focus stays where it was (on the screen), so that a key typed
    // afterwards goes to the program and not to this button.
    element.addEventListener('pointerdown', (e) => e.preventDefault());
    element.addEventListener('click', () => {
      if (!sink.running()) return;
      startSound();
      sink.push(b.key);
    });
    row.append(element);
  }
}

function showRows() {
  $('key-commands').hidden = padWanted;
  $('number-pad').hidden = !padWanted;
}

/** @param {boolean} shown */
function showBar(shown) {
  $('key-bar').hidden = !shown;
  $('keys-button').setAttribute('aria-pressed', String(shown));
  $('room-keys').setAttribute('aria-pressed', String(shown));
  document.body.classList.toggle('keys-shown', shown);
  fit();
}

/**
 * The program asks for a number (true) or has it (false).
 * @param {boolean} asking
 */
export function numberWanted(asking) {
  padWanted = asking;
  showRows();
}

/**
 * Builds the key bar for `sink`; shown at once on a touch device.
 * @param {import('./keys.js').KeySink} sink
 */
export function installKeyBar(sink) {
  const element = $('key-bar');
  element.setAttribute('aria-label', bar.bar);
  fill($('key-commands'), bar.keys, sink);
  $('number-pad').setAttribute('aria-label', bar.pad);
  fill($('number-pad'), PAD, sink);
  showRows();
  const toggle = $('keys-button');
  toggle.textContent = bar.toggle;
  toggle.hidden = false;
  toggle.addEventListener('click', () => showBar($('key-bar').hidden === true));
  // In full screen the bar's button is out of sight: one of its own in the
  // corner of the screen shows and hides the bar there.
  const inFullScreen = $('room-keys');
  inFullScreen.textContent = bar.toggle;
  inFullScreen.addEventListener('pointerdown', (e) => e.preventDefault());
  inFullScreen.addEventListener('click', () => showBar($('key-bar').hidden === true));
  document.addEventListener('fullscreenchange', () => {
    inFullScreen.hidden = document.fullscreenElement !== $('room');
  });
  showBar(touchScreen);
}
