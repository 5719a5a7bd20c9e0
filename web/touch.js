// Touch as a keyboard: a finger (or pen) going down on the screen is a key
// going down, one the program takes as any key other than its commands:
// it turns a help page, pauses after a picture and ends a pause. The page
// neither scrolls nor zooms under the fingers there.
import { startSound } from './audio.js';
import { $ } from './page-state.js';

// Character 0 and a code that neither the keyboard of the page nor the
// window's gives (those use the codes of the PC's keys, 0x80-0x99 for Alt
// with a letter and 0xa0-0xff for other combinations and keys), so a tap is
// neither a modifier alone, which does not pause, nor a character typed
// into a number prompt.
/** @type {import('./keys.js').KeyEvent} */
export const TAP = { bytes: [0, 0x9f] };

/** A touch screen: the key bar shows at once, and the screen fills its room. */
export const touchScreen = navigator.maxTouchPoints > 0 || window.matchMedia('(pointer: coarse)').matches;

/**
 * Taps on the stage go to `sink` from now on.
 * @param {import('./keys.js').KeySink} sink
 */
export function installTouch(sink) {
  const stage = $('stage');
  stage.addEventListener('pointerdown', (e) => {
    if (e.pointerType === 'mouse' || !e.isPrimary) return;
    if (!(e.target instanceof Element) || e.target.closest('button, a, input, #ended, #damaged')) return;
    if (!sink.running()) return;
    // No mouse events, text selection or scroll gesture after it.
    e.preventDefault();
    startSound();
    sink.push(TAP);
  });
  // A long press opens no menu over the screen.
  stage.addEventListener('contextmenu', (e) => {
    if (e.target === stage || e.target instanceof HTMLCanvasElement) e.preventDefault();
  });
}
