// One run of the program: its module made afresh, the hooks its web
// backend calls (the screen, the keys waiting, the tones, the end), and the
// animation frames that let it show what is due.
import { schedule } from './audio.js';
import { canvas, nextPictureName, saveBytes, savedNote } from './bar.js';
import { installKeyBar, numberWanted } from './key-bar.js';
import { installKeys } from './keys.js';
import { $, page, params, HEIGHT, WIDTH } from './page-state.js';
import { loadFactory } from './program-module.js';
import { clearScreenText, showScreenText } from './screen-text.js';
import { attach, beforeSave, checkKept, downloadDamaged, fileChanged, setDamagedAside } from './storage.js';
import { installTouch } from './touch.js';
import { words } from './words.js';
import { offer } from './viewer.js';

/** @typedef {import('./keys.js').KeyEvent} KeyEvent */

/**
 * What the program's web backend calls (Module.web).
 * @typedef {object} Hooks
 * @property {boolean} stoppedFlag
 * @property {KeyEvent[]} events
 * @property {string[]} errorLines
 * @property {() => number} startSeconds
 * @property {() => boolean} openDisplay
 * @property {() => void} closeDisplay
 * @property {(rgba: Uint8Array) => void} present
 * @property {() => boolean} stopped
 * @property {() => void} keyWanted
 * @property {(asking: boolean) => void} numberWanted
 * @property {(line: string) => void} shareable
 * @property {(text: string) => void} screenText the screen's text rows, once they show
 * @property {() => KeyEvent | undefined} takeEvent
 * @property {(t: import('./audio.js').Tone) => void} tone
 * @property {(status: number) => void} ended
 * @property {() => void} wantFrames
 * @property {(() => void) | null} keyWake ends the program's wait for a key early
 * @property {(bytes: Uint8Array) => void} picturePng
 * @property {() => Promise<void>} beforeSave the program is about to save (resolves once it may)
 * @property {(nr: number, note: string) => void} recordSaved
 */

/** @type {{ mod: MorvanelModule, hooks: Hooks } | null} */
let current = null;

const context = /** @type {CanvasRenderingContext2D} */ (canvas.getContext('2d', { alpha: false }));
const image = context.createImageData(WIDTH, HEIGHT);

function startSeconds() {
  const fixed = Number(params.get('clock'));
  if (params.has('clock') && Number.isFinite(fixed)) return fixed;
  const d = new Date();
  return d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds() + d.getMilliseconds() / 1000;
}

/** @returns {Hooks} */
function makeHooks() {
  /** @type {Hooks} */
  const hooks = {
    stoppedFlag: false,
    keyWake: null,
    events: [],
    errorLines: [],
    startSeconds,
    openDisplay() {
      $('loading').hidden = true;
      $('ended').hidden = true;
      canvas.focus({ preventScroll: true });
      return true;
    },
    closeDisplay() {},
    present(rgba) {
      if (hooks.stoppedFlag) return;
      image.data.set(rgba);
      context.putImageData(image, 0, 0);
    },
    stopped: () => hooks.stoppedFlag,
    keyWanted() {
      if (!hooks.stoppedFlag && hooks.events.length === 0) page.waiting = true;
    },
    // The line input asks for a number: the key bar shows its number pad.
    numberWanted(asking) {
      if (!hooks.stoppedFlag) numberWanted(asking);
    },
    // What the screen says, for a screen reader.
    screenText(text) {
      if (!hooks.stoppedFlag) showScreenText(text);
    },
    // The record line of what the screen shows, for "Share".
    shareable(line) {
      if (!hooks.stoppedFlag) offer(line);
    },
    takeEvent() {
      const event = hooks.events.shift();
      page.keysQueued = hooks.events.length;
      return event;
    },
    tone(t) {
      if (hooks.stoppedFlag) return;
      // A tone is no wait: the program waits again once it next wants a key.
      page.waiting = false;
      page.tones.push({ divisor: t.divisor, sound: t.soundTicks, silent: t.silentTicks });
      schedule(t);
    },
    wantFrames() {
      if (!hooks.stoppedFlag) requestFrames();
    },
    // The screen as a PNG, for Ctrl+S and "Save picture".
    picturePng(bytes) {
      if (hooks.stoppedFlag) return;
      const name = nextPictureName();
      page.pictures.push(name);
      saveBytes(bytes, name, 'image/png');
    },
    // ENTER is about to save: the page holds the kept file from here until
    // the record is written.
    beforeSave: () => beforeSave(hooks.stopped),
    // ENTER saved the picture on the screen; the screen says nothing of it.
    recordSaved(nr, note) {
      if (hooks.stoppedFlag) return;
      page.savedNote = note;
      savedNote(note);
    },
    ended(status) {
      if (hooks.stoppedFlag) return;
      page.running = false;
      page.ended = { status, error: hooks.errorLines.join('\n') };
      const line = $('error-line');
      line.hidden = hooks.errorLines.length === 0;
      line.textContent = hooks.errorLines.join('\n');
      $('ended').hidden = false;
      $('again').focus({ preventScroll: true });
    },
  };
  return hooks;
}

/**
 * The kept file cannot be read by the program: the page says why and
 * offers it for download, or an empty file to start with; the program
 * does not start until then (it would end at once, on every reload).
 * @param {string} why
 */
function showDamaged(why) {
  page.damaged = why;
  $('loading').hidden = true;
  $('damaged').hidden = false;
  $('damaged-why').textContent = words.damaged(why);
  $('damaged-advice').textContent = words.damagedAdvice();
  $('damaged-download').textContent = words.downloadDamaged();
  $('damaged-empty').textContent = words.startEmpty();
  $('damaged-empty').focus({ preventScroll: true });
}

$('damaged-download').addEventListener('click', downloadDamaged);
$('damaged-empty').addEventListener('click', () => {
  setDamagedAside().then(() => {
    page.damaged = undefined;
    $('damaged').hidden = true;
    startProgram();
  });
});

/**
 * Starts the chosen program afresh (the first time, after Open, after
 * "Start again"); a program still running is told to stop.
 * @returns {Promise<void>}
 */
export function startProgram() {
  if (current) current.hooks.stoppedFlag = true;
  current = null;
  page.running = false;
  page.ended = null;
  page.tones = [];
  page.sounded = [];
  // The new run has wanted no key yet and has none of the old run's keys.
  page.waiting = false;
  page.keysQueued = 0;
  numberWanted(false);
  clearScreenText();
  $('ended').hidden = true;
  $('damaged').hidden = true;
  $('loading').hidden = false;
  const hooks = makeHooks();
  return Promise.all([loadFactory(), checkKept()])
    .then(([create, check]) => {
      if (hooks.stoppedFlag) return null;
      if (check.records < 0) {
        showDamaged(check.problem);
        return null;
      }
      return create({
        web: hooks,
        print: (/** @type {string} */ text) => console.log(text),
        printErr: (/** @type {string} */ raw) => {
          // The error report of the program (its line and the lines in
          // words after it) goes on the end screen, without the colours
          // meant for a terminal.
          const text = raw.replace(/\x1b\[[0-9;]*m/g, ''); // eslint-disable-line no-control-regex
          if (/^Error \d+/.test(text) || hooks.errorLines.length > 0) hooks.errorLines.push(text.trim());
          else console.warn(text);
        },
      });
    })
    .then((mod) => {
      if (!mod || hooks.stoppedFlag) return;
      attach({ mod, stopped: () => hooks.stoppedFlag });
      current = { mod, hooks };
      page.running = true;
      page.runs += 1;
      fileChanged();
      mod.callMain([]);
    })
    .catch((e) => {
      $('loading').textContent = words.cannotStart(e instanceof Error ? e.message : String(e));
      console.error(e);
    });
}

// Animation frames only while the program has something to show: a page
// that shows a help page or a finished picture rests.
let framesWanted = false;

function requestFrames() {
  if (framesWanted) return;
  framesWanted = true;
  requestAnimationFrame(frameLoop);
}

function frameLoop() {
  const more = current !== null && page.running && current.mod._mv_web_frame() !== 0;
  page.frames += 1;
  if (more) requestAnimationFrame(frameLoop);
  else framesWanted = false;
}

/**
 * Ctrl+S and "Save picture": the screen as MORVANEL-NNNN.png, carrying the
 * picture's record (none on a help page or in a dialog), as PrintScreen
 * saves it on the desktop.
 */
export function savePicture() {
  if (current && page.running) current.mod._mv_web_save_picture();
}

// Keys go to the program while it runs.
export function startRunning() {
  /** @type {import('./keys.js').KeySink} */
  const sink = {
    running: () => current !== null && page.running,
    savePicture,
    push(event) {
      if (!current) return;
      page.waiting = false;
      current.hooks.events.push(event);
      page.keysQueued = current.hooks.events.length;
      if (current.hooks.keyWake) current.hooks.keyWake();
    },
  };
  installKeys(sink);
  installTouch(sink);
  installKeyBar(sink);
  return startProgram();
}
