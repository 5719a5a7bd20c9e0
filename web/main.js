// The page around the programs: the start page, a shared picture's viewer
// (an address with #r=...), or the program the address asks for, with its
// screen on a canvas, the keyboard, the sound, the parameter file kept in
// the browser, the gallery and the end screen.
import { canvas, fit, notice, showStartPage, toggleFullScreen } from './bar.js';
import { setUpGallery } from './gallery.js';
import './install.js';
import { $, PROGRAMS, choice, isProgram } from './page-state.js';
import { savePicture, startProgram, startRunning } from './run.js';
import { download, openFile } from './storage.js';
import { attachShare, show as showViewer, wanted as viewerWanted } from './viewer.js';
import { speakLanguage } from './words.js';

/** @param {import('./page-state.js').ProgramName} program */
function showProgram(program) {
  document.title = PROGRAMS[program].title;
  for (const a of document.querySelectorAll('#programs a')) {
    if (/** @type {HTMLElement} */ (a).dataset.program === program) a.setAttribute('aria-current', 'page');
  }
  $('tools').hidden = false;
  $('stage').hidden = false;
  fit();
  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);
  $('fullscreen').addEventListener('click', toggleFullScreen);
  $('download').addEventListener('click', download);
  $('save-picture').addEventListener('click', () => {
    savePicture();
    canvas.focus({ preventScroll: true }); // the keys stay with the program
  });
  $('open').addEventListener('click', () => $('picker').click());
  $('picker').addEventListener('change', (e) => {
    const picker = /** @type {HTMLInputElement} */ (e.target);
    openFile(picker.files ? picker.files[0] : undefined, startProgram);
    picker.value = '';
  });
  $('again').addEventListener('click', () => startProgram());
  const stage = $('stage');
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    stage.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => stage.classList.remove('dragging'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    stage.classList.remove('dragging');
    if (e.dataTransfer && e.dataTransfer.files.length > 0) openFile(e.dataTransfer.files[0], startProgram);
  });
  canvas.addEventListener('pointerdown', () => canvas.focus({ preventScroll: true }));
  attachShare();
  setUpGallery();
  startRunning();
}

// A page the browser brings back from its back/forward cache holds the file
// as it was when the page was left; another page (the viewer's Save) may
// have written records since, which the next save here would drop. It
// starts afresh instead.
window.addEventListener('pageshow', (e) => {
  if (e.persisted) location.reload();
});

if (viewerWanted()) {
  speakLanguage(true);
  showViewer();
}
else if (isProgram(choice)) {
  speakLanguage();
  showProgram(choice);
}
else {
  // An address that asks for a program there is not: the start page, with
  // a word why (in both of its languages).
  if (choice !== null) {
    notice('Er is geen programma "' + choice + '": kies er hieronder een. / There is no program "' + choice +
           '": choose one below.');
  }
  showStartPage();
}
