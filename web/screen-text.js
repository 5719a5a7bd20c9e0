// The text the program writes on the screen, for a screen reader: a
// visually hidden live region that holds the screen's text rows, one line
// each. The program's backend hands over the rows when the screen's text
// has settled (at its next wait, once the screen shows it), and only the
// rows that changed are rewritten, so a reader reads a new page whole and
// a typed digit as its one line.
import { $ } from './page-state.js';

const region = $('screen-text');
/** @type {HTMLElement[]} */
const lines = [];

/**
 * The screen's rows, '\n' between them.
 * @param {string} text
 */
export function showScreenText(text) {
  const rows = text.split('\n');
  while (lines.length < rows.length) {
    const line = document.createElement('div');
    line.hidden = true;
    region.append(line);
    lines.push(line);
  }
  lines.forEach((line, k) => {
    // Runs of blanks say nothing to a reader; the words stay as written.
    const words = (rows[k] || '').trim().replace(/ {2,}/g, ' ');
    if (line.textContent === words) return;
    line.textContent = words;
    line.hidden = words === '';
  });
}

/** The screen's text as the region holds it: its lines that say something. */
export function screenTextLines() {
  return lines.filter((l) => !l.hidden).map((l) => l.textContent || '');
}

/** A new run: nothing on the screen yet. */
export function clearScreenText() {
  showScreenText('');
}
