// The page's own texts in the program's language: English beside the
// English program, Dutch beside the Dutch and the classic one; the start
// page (no program) is written in both.
import { choice, isProgram, FILE_NAME } from './page-state.js';

/** @typedef {'en' | 'nl'} PageLanguage */

/** @type {PageLanguage} */
export const language = choice === 'en' ? 'en' : 'nl';

/** @param {number} n */
function records(n) {
  return n + (n === 1 ? ' record' : ' records');
}

const F = FILE_NAME;

// Each text as a function of its values, per language.
const TEXTS = {
  en: {
    /** @param {string} why */
    sessionOnly: (why) => 'This browser does not let the page keep ' + F + ' (' + why + '). ' +
      'It is kept for this session only: use "Download ' + F + '" to keep your records.',
    noStorage: () => 'this browser has no storage for pages here',
    /** @param {string} why */
    notKept: (why) => 'Your last save could not be kept in this browser (' + why + '). ' +
      'Every record is still here for this session, and the next save tries again: use "Download ' + F +
      '" to keep them.',
    quota: () => 'the storage this browser gives the page is full',
    /** @param {string} why */
    storageFailed: (why) => 'the browser\'s storage failed: ' + why,
    /** @param {string} name @param {string} why */
    refused: (name, why) => name + ' was not opened: ' + why + '. ' + F + ' kept in this browser is unchanged.',
    /** @param {string} name @param {number} n */
    opened: (name, n) => 'Opened ' + name + ': ' + records(n) + '. After the help pages, + plays them as a slideshow.',
    /** @param {number} kept @param {string} name @param {number} n */
    replace: (kept, name, n) => 'Replace the ' + records(kept) + ' kept in this browser with ' + name + ' (' +
      records(n) + ')?',
    /** @param {string} name */
    cannotRead: (name) => 'Could not read ' + name + '.',
    undo: () => 'Undo',
    notText: () => 'it is no text file (it holds NUL bytes)',
    undone: () => 'The earlier ' + F + ' is back.',
    /** @param {string} why */
    damaged: (why) => F + ' kept in this browser cannot be read: ' + why + '.',
    damagedAdvice: () => 'Download it to mend it in a text editor, or start with an empty file (the damaged ' +
      'file stays aside in this browser until the next one).',
    downloadDamaged: () => 'Download it',
    startEmpty: () => 'Start with an empty file',
    damagedAside: () => 'The damaged ' + F + ' is kept aside:',
    noFileYet: () => 'There is no ' + F + ' yet: ENTER after a picture saves the first record.',
    newVersion: () => 'A new version of MORVANEL is ready.',
    takeNewVersion: () => 'Reload to use it',
    /** @param {string} why */
    cannotStart: (why) => 'The program could not be started: ' + why,
    copied: () => '(copied)',
    copyFromHere: () => '(copy the link from here)',
    shareTitle: () => 'MORVANEL: a picture',
    shared: () => '(shared)',
    details: () => 'Details',
    /** @param {string} why */
    galleryBroken: (why) => 'The gallery cannot compute its pictures: ' + why,
    notComputed: () => 'it could not be computed',
    /** @param {string} why */
    noPicture: (why) => 'No picture: ' + why,
    /** @param {string} label @param {string} why */
    tileWithout: (label, why) => 'Record ' + label + ' has no picture: ' + why,
    /** @param {string} label */
    tileLink: (label) => 'Record ' + label + ': open it in the viewer',
    /** @param {string} line */
    tilePicture: (line) => 'Record ' + line,
    /** @param {string} name */
    fromDisk: (name) => name + ' (from disk)',
    /** @param {string} name */
    reading: (name) => 'Reading ' + name + '…',
    /** @param {string} name @param {number} n */
    readingSoFar: (name, n) => 'Reading ' + name + '… ' + records(n) + ' so far.',
    /** @param {string} name @param {number} done @param {number} n */
    computing: (name, done, n) => name + ': computing ' + done + ' of ' + records(n) + '…',
    galleryEmpty: () => 'There are no records in ' + F + ' yet: ENTER after a picture saves one.',
    /** @param {string} name @param {number} n */
    galleryInView: (name, n) => name + ': ' + records(n) + '; the pictures are computed as they come into view.' +
      ' Click a picture to open it in the viewer.',
    /** @param {string} name @param {number} n @param {number} failed */
    galleryAll: (name, n, failed) => name + ': ' + records(n) + (failed > 0 ? ', ' + failed + ' without a picture' : '') +
      '.' + (n > 0 ? ' Click a picture to open it in the viewer.' : ''),
    viewerTitle: () => 'MORVANEL: a shared picture',
    /** @param {string} why */
    noPictureLink: (why) => 'This link does not show a picture: ' + why + '.',
    /** @param {number} length @param {number} longest */
    tooLong: (length, longest) => 'its record is too long (' + length + ' characters; a record line has well under ' +
      longest + ')',
    notEncoded: () => 'its record is garbled (not URL-encoded text)',
    /** @param {string} stray */
    strayText: (stray) => 'its record is garbled ("' + stray + '" is no part of a number)',
    /** @param {string} why */
    viewerNotLoaded: (why) => 'the viewer could not be loaded (' + why + ')',
    pngFailed: () => 'The PNG could not be made.',
    makingGif: () => 'Making the GIF…',
    /** @param {string} why */
    gifFailed: (why) => 'The GIF could not be made: ' + why + '.',
    /** @param {number} kB */
    gifMade: (kB) => 'GIF of the build-up: ' + kB + ' kB.',
    /** @param {number} nr */
    savedAs: (nr) => 'Saved as record ' + nr + ' of ' + F + ' in this browser.',
    savedDiffers: () => ' The file keeps 5 decimals, so the record shows a slightly different picture from this ' +
      'one; its PNG and its link keep it exactly.',
    /** @param {string} why */
    notSaved: (why) => 'Could not save in ' + F + ': ' + why + '.',
  },
  nl: {
    /** @param {string} why */
    sessionOnly: (why) => 'Deze browser laat de pagina ' + F + ' niet bewaren (' + why + '). ' +
      'Het blijft alleen tijdens deze sessie: bewaar uw records met "Download ' + F + '".',
    noStorage: () => 'deze browser heeft hier geen opslag voor pagina\'s',
    /** @param {string} why */
    notKept: (why) => 'Uw laatste opslag kon niet in deze browser worden bewaard (' + why + '). ' +
      'Alle records zijn er nog tijdens deze sessie, en de volgende opslag probeert het opnieuw: bewaar ze met ' +
      '"Download ' + F + '".',
    quota: () => 'de opslag die deze browser de pagina geeft is vol',
    /** @param {string} why */
    storageFailed: (why) => 'de opslag van de browser faalde: ' + why,
    /** @param {string} name @param {string} why */
    refused: (name, why) => name + ' is niet geopend: ' + why + '. ' + F + ' in deze browser is ongewijzigd.',
    /** @param {string} name @param {number} n */
    opened: (name, n) => name + ' geopend: ' + records(n) +
      '. Na de helppagina\'s speelt + ze af als diavoorstelling.',
    /** @param {number} kept @param {string} name @param {number} n */
    replace: (kept, name, n) => 'De ' + records(kept) + ' in deze browser vervangen door ' + name + ' (' +
      records(n) + ')?',
    /** @param {string} name */
    cannotRead: (name) => name + ' kon niet worden gelezen.',
    undo: () => 'Ongedaan maken',
    notText: () => 'het is geen tekstbestand (het bevat NUL-tekens)',
    undone: () => 'Het vorige ' + F + ' is terug.',
    /** @param {string} why */
    damaged: (why) => F + ' in deze browser kan niet worden gelezen: ' + why + '.',
    damagedAdvice: () => 'Download het om het in een teksteditor te herstellen, of begin met een leeg bestand ' +
      '(het beschadigde bestand blijft in deze browser apart bewaard tot het volgende).',
    downloadDamaged: () => 'Download het',
    startEmpty: () => 'Begin met een leeg bestand',
    damagedAside: () => 'Het beschadigde ' + F + ' is apart bewaard:',
    noFileYet: () => 'Er is nog geen ' + F + ': ENTER na een plaatje bewaart het eerste record.',
    newVersion: () => 'Er is een nieuwe versie van MORVANEL.',
    takeNewVersion: () => 'Opnieuw laden om haar te gebruiken',
    /** @param {string} why */
    cannotStart: (why) => 'Het programma kon niet worden gestart: ' + why,
    copied: () => '(gekopieerd)',
    copyFromHere: () => '(kopieer de link hier)',
    shareTitle: () => 'MORVANEL: een plaatje',
    shared: () => '(gedeeld)',
    details: () => 'Details',
    /** @param {string} why */
    galleryBroken: (why) => 'De galerij kan haar plaatjes niet berekenen: ' + why,
    notComputed: () => 'het kon niet worden berekend',
    /** @param {string} why */
    noPicture: (why) => 'Geen plaatje: ' + why,
    /** @param {string} label @param {string} why */
    tileWithout: (label, why) => 'Record ' + label + ' heeft geen plaatje: ' + why,
    /** @param {string} label */
    tileLink: (label) => 'Record ' + label + ': in de viewer openen',
    /** @param {string} line */
    tilePicture: (line) => 'Record ' + line,
    /** @param {string} name */
    fromDisk: (name) => name + ' (van schijf)',
    /** @param {string} name */
    reading: (name) => name + ' wordt gelezen…',
    /** @param {string} name @param {number} n */
    readingSoFar: (name, n) => name + ' wordt gelezen… ' + records(n) + ' tot nu toe.',
    /** @param {string} name @param {number} done @param {number} n */
    computing: (name, done, n) => name + ': ' + done + ' van ' + records(n) + ' berekend…',
    galleryEmpty: () => 'Er zijn nog geen records in ' + F + ': ENTER na een plaatje bewaart er een.',
    /** @param {string} name @param {number} n */
    galleryInView: (name, n) => name + ': ' + records(n) + '; de plaatjes worden berekend zodra ze in beeld komen.' +
      ' Klik op een plaatje om het in de viewer te openen.',
    /** @param {string} name @param {number} n @param {number} failed */
    galleryAll: (name, n, failed) => name + ': ' + records(n) + (failed > 0 ? ', ' + failed + ' zonder plaatje' : '') +
      '.' + (n > 0 ? ' Klik op een plaatje om het in de viewer te openen.' : ''),
    viewerTitle: () => 'MORVANEL: een gedeeld plaatje',
    /** @param {string} why */
    noPictureLink: (why) => 'Deze link toont geen plaatje: ' + why + '.',
    /** @param {number} length @param {number} longest */
    tooLong: (length, longest) => 'het record is te lang (' + length + ' tekens; een recordregel heeft er ruim minder ' +
      'dan ' + longest + ')',
    notEncoded: () => 'het record is verminkt (geen URL-gecodeerde tekst)',
    /** @param {string} stray */
    strayText: (stray) => 'het record is verminkt ("' + stray + '" hoort niet bij een getal)',
    /** @param {string} why */
    viewerNotLoaded: (why) => 'de viewer kon niet worden geladen (' + why + ')',
    pngFailed: () => 'De PNG kon niet worden gemaakt.',
    makingGif: () => 'De GIF wordt gemaakt…',
    /** @param {string} why */
    gifFailed: (why) => 'De GIF kon niet worden gemaakt: ' + why + '.',
    /** @param {number} kB */
    gifMade: (kB) => 'GIF van de opbouw: ' + kB + ' kB.',
    /** @param {number} nr */
    savedAs: (nr) => 'Bewaard als record ' + nr + ' van ' + F + ' in deze browser.',
    savedDiffers: () => ' Het bestand houdt 5 decimalen, dus het record toont een iets ander plaatje dan dit; ' +
      'de PNG en de link houden het precies.',
    /** @param {string} why */
    notSaved: (why) => 'Kon niet bewaren in ' + F + ': ' + why + '.',
  },
};

export const words = TEXTS[language];

// The texts of the page's markup beside a program, by element id: its
// text, its title (the tooltip) and its label for a screen reader. The
// markup holds the English ones.
/** @typedef {{ text?: string, title?: string, label?: string }} ElementTexts */
/** @type {Record<string, ElementTexts>} */
const DUTCH_MARKUP = {
  programs: { label: 'Programma\'s' },
  fullscreen: { text: 'Volledig scherm', title: 'Volledig scherm (Alt+Enter)' },
  download: { text: 'Download ' + F },
  open: { text: 'Parameterbestand openen…' },
  'gallery-button': { text: 'Galerij' },
  'save-picture': { text: 'Plaatje bewaren', title: 'Het scherm als PNG-bestand (Ctrl+S)' },
  share: { text: 'Delen', title: 'Een link naar het plaatje op het scherm' },
  screen: { label: 'MORVANEL-scherm' },
  'screen-text': { label: 'Tekst op het scherm' },
  'ended-line': { text: 'Het programma is beëindigd.' },
  again: { text: 'Opnieuw beginnen' },
  'again-or': { text: 'of laad de pagina opnieuw.' },
  loading: { text: 'Laden…' },
  gallery: { label: 'Galerij' },
  'gallery-close': { text: 'Terug naar het programma', title: 'Terug naar het programma (Esc)' },
  'gallery-open': { text: 'Een bestand van schijf tonen…' },
  'gallery-back-to-browser': { text: F + ' van deze browser tonen' },
  viewer: { label: 'Gedeeld plaatje' },
  'viewer-replay': { text: 'Opnieuw afspelen' },
  'viewer-png': { text: 'Download PNG' },
  'viewer-gif': { text: 'Download GIF' },
  'viewer-save': { text: 'Bewaren in ' + F },
  'viewer-start': { text: 'Het programma starten' },
};

/**
 * Puts the page in the language of the program the address asks for (the
 * start page keeps both, each part marked with its own). A shared
 * picture's viewer speaks the language of the program its link names,
 * Dutch when it names none.
 * @param {boolean} [viewer] the page shows a shared picture
 */
export function speakLanguage(viewer = false) {
  if (!viewer && !isProgram(choice)) return;
  document.documentElement.lang = language;
  if (language !== 'nl') return;
  for (const [id, t] of Object.entries(DUTCH_MARKUP)) {
    const element = document.getElementById(id);
    if (!element) continue;
    if (t.text !== undefined) element.textContent = t.text;
    if (t.title !== undefined) element.title = t.title;
    if (t.label !== undefined) element.setAttribute('aria-label', t.label);
  }
}

// The report line the program adds to its words: "(Error 62 at pgm-ctr: 704)".
const REPORT_LINE = /\s*\((Error \d+ at pgm-ctr: \d+)\)/;

/**
 * Puts `text` into `element`, words first: an internal report line in it
 * goes into a detail below them, for whoever wants to report the fault.
 * @param {HTMLElement} element
 * @param {string} text
 */
export function wordsWithDetail(element, text) {
  const found = REPORT_LINE.exec(text);
  if (!found) {
    element.textContent = text;
    return;
  }
  element.textContent = text.slice(0, found.index) + text.slice(found.index + found[0].length);
  const detail = document.createElement('details');
  detail.className = 'report-line';
  const summary = document.createElement('summary');
  summary.textContent = words.details();
  const line = document.createElement('code');
  line.textContent = found[1];
  detail.append(summary, line);
  element.append(detail);
}
