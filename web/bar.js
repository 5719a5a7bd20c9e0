// The bar above the screen and the screen's size: the notice line (with
// its passing notices and report lines in a detail), the downloads the
// page hands to the browser, the screen's focus ring, the fit of the
// canvas and full screen, and the start page.
import { $, page, HEIGHT, WIDTH } from './page-state.js';
import { touchScreen } from './touch.js';
import { wordsWithDetail } from './words.js';

// A passing notice (one that tells what just happened, such as a file
// opened) goes away after a while, or at the user's next action: a key, a
// click or a tap anywhere but on the notice's own buttons.
const PASSING_MS = 20000;
/** @type {ReturnType<typeof setTimeout> | null} */
let passingTimer = null;
let passing = false;

function endPassing() {
  if (passingTimer !== null) clearTimeout(passingTimer);
  passingTimer = null;
  if (passing) $('notice').textContent = '';
  passing = false;
  page.noticePassing = false;
}

/** @param {Event} e */
function nextAction(e) {
  if (!passing) return;
  if (e.target instanceof Element && e.target.closest('#notice')) return;
  // Tab and Shift+Tab only move the focus, perhaps to the notice's Undo.
  if (e instanceof KeyboardEvent && (e.key === 'Tab' || e.key === 'Shift')) return;
  endPassing();
}
document.addEventListener('keydown', nextAction, true);
document.addEventListener('pointerdown', nextAction, true);

/**
 * Shows `text` in the bar's notice line; with `options.passing`, until a
 * while has passed or the user does something.
 * @param {string} text
 * @param {{ passing?: boolean }} [options]
 */
export function notice(text, options = {}) {
  endPassing();
  $('notice').textContent = text;
  if (options.passing) startPassing();
}

function startPassing() {
  passing = true;
  page.noticePassing = true;
  passingTimer = setTimeout(endPassing, page.noticeMs || PASSING_MS);
}

/**
 * Shows `text` in the notice line with buttons after it.
 * @param {string} text
 * @param {{ text: string, action: () => void }[]} buttons
 * @param {{ passing?: boolean }} [options]
 */
export function noticeWithButtons(text, buttons, options = {}) {
  notice(text);
  const line = $('notice');
  for (const b of buttons) {
    const element = document.createElement('button');
    element.type = 'button';
    element.textContent = b.text;
    element.addEventListener('click', b.action);
    line.append(' ', element);
  }
  if (options.passing) startPassing();
}

/**
 * Shows `text` in the notice line, its words first and an internal report
 * line in it in a detail below them.
 * @param {string} text
 */
export function noticeWithDetail(text) {
  notice('');
  wordsWithDetail($('notice'), text);
}

/**
 * Hands `bytes` to the browser as a download named `name`.
 * @param {Uint8Array} bytes
 * @param {string} name
 * @param {string} type
 */
export function saveBytes(bytes, name, type) {
  const url = URL.createObjectURL(new Blob([/** @type {BlobPart} */ (bytes)], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

export const canvas = /** @type {HTMLCanvasElement} */ ($('screen'));

// A ring shows where the keys go when Tab brought them to the screen; not
// when the page gave it the focus itself (at the start, after a button) or
// a click did.
let tabbing = false;
document.addEventListener('keydown', (e) => {
  if (e.key === 'Tab') tabbing = true;
}, true);
document.addEventListener('pointerdown', () => {
  tabbing = false;
  canvas.classList.remove('tabbed');
}, true);
canvas.addEventListener('focus', () => canvas.classList.toggle('tabbed', tabbing));
canvas.addEventListener('blur', () => canvas.classList.remove('tabbed'));

/**
 * The status line of a save, with a small picture of the screen as it is
 * now (the picture saved).
 * @param {string} text
 */
export function savedNote(text) {
  const thumb = /** @type {HTMLCanvasElement} */ ($('saved-thumb'));
  const context = thumb.getContext('2d');
  if (context) {
    context.imageSmoothingQuality = 'high';
    context.drawImage(canvas, 0, 0, thumb.width, thumb.height);
  }
  $('saved-note').textContent = text;
  $('saved').hidden = false;
}

// Downloads of the screen are numbered as PrintScreen numbers its files,
// from the number after the last one this browser was given.
const PICTURE_COUNTER = 'morvanel-next-picture';
let nextPicture = 1;
try {
  nextPicture = Math.max(1, Math.floor(Number(localStorage.getItem(PICTURE_COUNTER)) || 1));
} catch {
  // No storage: numbered from 1 in this page.
}

/** The name of the next download of the screen: MORVANEL-0001.png, ... */
export function nextPictureName() {
  const name = 'MORVANEL-' + String(nextPicture).padStart(4, '0') + '.png';
  nextPicture += 1;
  try {
    localStorage.setItem(PICTURE_COUNTER, String(nextPicture));
  } catch {
    // The number is kept for this page only.
  }
  return name;
}

/**
 * Device pixels per screen pixel in a room of `w` by `h` device pixels,
 * kept 4:3: the largest whole number that fits; on a touch screen, where
 * that fills less than 90 % of what fits, the fractional scale that fills
 * it (drawn pixelated, so the text stays sharp enough to read).
 * @param {number} w
 * @param {number} h
 * @param {boolean} fill
 */
export function screenScale(w, h, fill) {
  const fits = Math.min(w / WIDTH, h / HEIGHT);
  const whole = Math.floor(fits);
  if (whole >= 1 && (!fill || whole >= 0.9 * fits)) return whole;
  return Math.max(0.25, fits);
}

export function fit() {
  const stage = $('stage');
  const dpr = window.devicePixelRatio || 1;
  const scale = screenScale(stage.clientWidth * dpr, stage.clientHeight * dpr, touchScreen);
  canvas.style.width = (WIDTH * scale) / dpr + 'px';
  canvas.style.height = (HEIGHT * scale) / dpr + 'px';
}

// Full screen holds the screen and the key bar, so a phone keeps its keys.
export function toggleFullScreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen().catch(() => {});
  } else {
    const room = $('room');
    if (room.requestFullscreen) room.requestFullscreen().catch(() => {});
  }
}

export function showStartPage() {
  $('start').hidden = false;
  document.title = 'MORVANEL';
}
