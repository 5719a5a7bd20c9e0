// The page around the programs: the start page, the screen on a canvas, the
// keyboard, the sound, the parameter file kept in the browser, and the end
// screen. The program itself (morvanel*.js / .wasm) calls back into the
// hooks made by makeHooks().
'use strict';

(function () {
  const PROGRAMS = {
    nl: { script: 'morvanel.js', title: 'MORVANEL' },
    en: { script: 'morvanel-en.js', title: 'MORVANEL (English)' },
    classic: { script: 'morvanel-classic.js', title: 'MORVANEL classic' },
  };
  const FILE_NAME = 'MORVANEL.txt';
  const STORE = '/morvanel';
  const FILE_PATH = STORE + '/' + FILE_NAME;
  const WIDTH = 640;
  const HEIGHT = 480;

  const $ = (id) => document.getElementById(id);
  const params = new URLSearchParams(location.search);
  const choice = params.get('program');

  // What the tests and the curious can look at: the tones the program
  // queued in this run, the notes given to Web Audio, and the state of the
  // page.
  const page = (window.morvanelPage = {
    program: choice,
    running: false,
    ended: null, // { status, error } once the program has ended
    tones: [],
    sounded: [],
    storage: 'unknown', // 'kept' | 'session' once known
    runs: 0,
    saves: 0, // writes of the file kept by the browser (or for the session)
    records: 0, // records in the file
    waiting: false, // the program waits for a key that has not come yet
  });

  // ---- the parameter file ----

  // The file as the browser keeps it: the latest bytes of this session
  // (null before there are any), written through to IndexedDB.
  let sessionFile = null;
  let storageNoticeShown = false;
  let syncChain = Promise.resolve();

  function notice(text) {
    $('notice').textContent = text;
  }

  function storageRefused(why) {
    page.storage = 'session';
    if (storageNoticeShown) return;
    storageNoticeShown = true;
    notice('This browser does not let the page keep ' + FILE_NAME + ' (' + why + '). ' +
           'It is kept for this session only: use "Download ' + FILE_NAME + '" to keep your records.');
  }

  function syncfs(mod, populate) {
    return new Promise((resolve) => {
      try {
        mod.FS.syncfs(populate, (err) => {
          if (err) storageRefused(err.message || String(err));
          else if (page.storage !== 'session') page.storage = 'kept';
          resolve();
        });
      } catch (e) {
        storageRefused(e.message || String(e));
        resolve();
      }
    });
  }

  // Writes the session's file out to IndexedDB, one write after the other.
  function persist(mod) {
    syncChain = syncChain.then(() => (page.storage === 'session' ? undefined : syncfs(mod, false)));
    return syncChain;
  }

  // The file as it is now, for the gallery (null before there is one); the
  // window hears 'morvanel-file' whenever it may have changed.
  page.parameterFile = () => sessionFile;
  function fileChanged() {
    window.dispatchEvent(new Event('morvanel-file'));
  }

  function readFile(mod) {
    try {
      return mod.FS.readFile(FILE_PATH);
    } catch (e) {
      return null;
    }
  }

  function recordCount(bytes) {
    if (!bytes) return 0;
    const lines = new TextDecoder('latin1').decode(bytes).split('\n');
    return lines.slice(2).filter((l) => l.trim() !== '').length;
  }

  // Another page of this browser (the viewer's Save, the program in another
  // tab) may have added records to the kept file since this page read it,
  // and the program's next save would write its own copy over them. When
  // the page comes back into view or gets the focus, the copy is read back
  // first, after any write of this page still on its way: the program then
  // appends to what the others appended, as to a file on disk. A save made
  // while it is read back keeps the program's copy.
  let writes = 0; // the program's writes of the file in this page

  function sameBytes(a, b) {
    return a !== null && b !== null && a.length === b.length && a.every((v, k) => v === b[k]);
  }

  function readBack() {
    const run = current;
    if (!run || !page.running || page.storage !== 'kept') return;
    syncChain = syncChain.then(() => new Promise((resolve) => {
      if (run !== current || run.hooks.stoppedFlag) {
        resolve();
        return;
      }
      const before = writes;
      const FS = run.mod.FS;
      FS.syncfs(true, (err) => {
        if (run === current && !run.hooks.stoppedFlag) {
          if (writes !== before && sessionFile) {
            FS.writeFile(FILE_PATH, sessionFile);
          } else if (!err) {
            const bytes = readFile(run.mod);
            if (bytes && !sameBytes(bytes, sessionFile)) {
              sessionFile = bytes;
              page.records = recordCount(bytes);
              fileChanged();
            }
          }
        }
        resolve();
      });
    }));
  }
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') readBack();
  });
  window.addEventListener('focus', readBack);

  // Every time the program closes the file after writing it (a save), the
  // bytes become the session's file and go to IndexedDB.
  function watchSaves(mod, hooks) {
    const FS = mod.FS;
    const close = FS.close;
    FS.close = function (stream) {
      const result = close.apply(this, arguments);
      if (!hooks.stoppedFlag && stream && stream.path === FILE_PATH && (stream.flags & 3) !== 0) {
        writes += 1;
        sessionFile = readFile(mod);
        fileChanged();
        const records = recordCount(sessionFile);
        persist(mod).then(() => {
          page.saves += 1;
          page.records = records;
        });
      }
      return result;
    };
  }

  function download() {
    const bytes = (current && readFile(current.mod)) || sessionFile;
    if (!bytes) {
      notice('There is no ' + FILE_NAME + ' yet: ENTER after a picture saves the first record.');
      return;
    }
    saveBytes(bytes, FILE_NAME, 'text/plain');
  }

  // Hands `bytes` to the browser as a download named `name`.
  function saveBytes(bytes, name, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  function openFile(file) {
    if (!file) return;
    const reader = new FileReader();
    reader.onerror = () => notice('Could not read ' + file.name + '.');
    reader.onload = () => {
      const bytes = new Uint8Array(reader.result);
      const kept = (current && readFile(current.mod)) || sessionFile;
      const keptRecords = recordCount(kept);
      if (keptRecords > 0 && !window.confirm(
          'Replace the ' + keptRecords + (keptRecords === 1 ? ' record' : ' records') + ' kept in this browser with ' +
          file.name + ' (' + recordCount(bytes) + ' records)?')) {
        return;
      }
      sessionFile = bytes;
      const n = recordCount(bytes);
      startProgram().then(() => {
        notice('Opened ' + file.name + ': ' + n + (n === 1 ? ' record' : ' records') +
               '. After the help pages, + plays them as a slideshow.');
      });
    };
    reader.readAsArrayBuffer(file);
  }

  // ---- the screen ----

  const canvas = $('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const image = context.createImageData(WIDTH, HEIGHT);

  // The largest whole scale of device pixels that fits, kept 4:3 on black.
  function fit() {
    const stage = $('stage');
    const dpr = window.devicePixelRatio || 1;
    const w = stage.clientWidth * dpr;
    const h = stage.clientHeight * dpr;
    let scale = Math.floor(Math.min(w / WIDTH, h / HEIGHT));
    if (scale < 1) scale = Math.max(0.25, Math.min(w / WIDTH, h / HEIGHT));
    canvas.style.width = (WIDTH * scale) / dpr + 'px';
    canvas.style.height = (HEIGHT * scale) / dpr + 'px';
  }

  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else {
      const stage = $('stage');
      if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
    }
  }

  // ---- sound ----

  const PEAK = 0.15;
  const RAMP_SECONDS = 0.002;
  const LEAD_SECONDS = 0.02;
  const audio = {
    context: null,
    run: 0,
    runStartFrame: 0,

    // Browsers start sound only after a user gesture: the first key.
    start() {
      try {
        if (!this.context) this.context = new AudioContext();
        if (this.context.state === 'suspended') this.context.resume().catch(() => {});
      } catch (e) {
        this.context = null;
      }
    },

    // A note of a run: the run starts when its first note arrives; every
    // note's edges are whole sample frames counted from the run's start,
    // so the rounding of one note never shifts the next.
    schedule(t) {
      const ctx = this.context;
      if (!ctx || ctx.state !== 'running') return;
      const rate = ctx.sampleRate;
      if (t.run !== this.run) {
        this.run = t.run;
        this.runStartFrame = Math.ceil((ctx.currentTime + LEAD_SECONDS) * rate);
      }
      if (!(t.hz > 0 && t.hz < 0.45 * rate) || t.sound <= 0) return; // a rest, or above hearing
      const start = (this.runStartFrame + Math.round(t.offset * rate)) / rate;
      const end = (this.runStartFrame + Math.round((t.offset + t.sound) * rate)) / rate;
      const osc = new OscillatorNode(ctx, { type: 'square', frequency: t.hz });
      const gain = new GainNode(ctx, { gain: 0 });
      gain.gain.setValueAtTime(0, start);
      gain.gain.linearRampToValueAtTime(PEAK, start + RAMP_SECONDS);
      gain.gain.setValueAtTime(PEAK, end);
      gain.gain.linearRampToValueAtTime(0, end + RAMP_SECONDS);
      osc.connect(gain).connect(ctx.destination);
      osc.start(start);
      osc.stop(end + 2 * RAMP_SECONDS);
      osc.onended = () => {
        osc.disconnect();
        gain.disconnect();
      };
      page.sounded.push({ hz: t.hz, start: start, end: end });
    },
  };

  // ---- the keyboard ----

  const MODIFIERS = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'Super', 'Hyper',
                             'CapsLock', 'NumLock', 'ScrollLock', 'Fn', 'FnLock', 'Symbol', 'SymbolLock']);
  // Keys without a character: character 0 and the scan code, as on the PC.
  const EXTENDED = {
    F1: 59, F2: 60, F3: 61, F4: 62, F5: 63, F6: 64, F7: 65, F8: 66, F9: 67, F10: 68, F11: 133, F12: 134,
    ArrowUp: 72, ArrowLeft: 75, ArrowRight: 77, ArrowDown: 80, Home: 71, End: 79, PageUp: 73, PageDown: 81,
    Insert: 82, Delete: 83, Clear: 76,
  };
  const CONTROL = { Enter: 13, Escape: 27, Backspace: 8, Tab: 9 };
  // Keys left to the browser: reload, full screen, its tools.
  const BROWSER_KEYS = new Set(['F5', 'F6', 'F7', 'F8', 'F9', 'F10', 'F11', 'F12']);

  // The keyboard event of the program for one keydown, and whether the
  // browser's own action is to be suppressed.
  function keyEvent(e) {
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
      return { event: { codePoint: key.codePointAt(0) }, suppress: true };
    }
    // Any other key without a character: some non-zero scan code.
    return { event: { bytes: [0, 0xc0 + ((e.keyCode || 1) & 0x3f)] }, suppress: false };
  }

  function pushEvent(event) {
    page.waiting = false;
    current.hooks.events.push(event);
  }

  // A modifier counts as a key going down when it is released without
  // another key having gone down while it was held: a plain tap of Shift
  // ends a wait, while Alt+Enter or Ctrl+C leave no tap of their own.
  let pendingTap = null;

  // Tab and Shift+Tab move the keyboard focus between the screen and the
  // page's buttons and links, as on any page, and a control reached that
  // way takes its keys itself (ENTER or SPACE presses the button). After a
  // click, keys go to the program wherever the focus was left.
  let tabbing = false;
  document.addEventListener('pointerdown', () => {
    tabbing = false;
  }, true);

  function onPageControl(e) {
    return tabbing && e.target !== canvas && e.target instanceof Element &&
           e.target.closest('button, a[href], input, select, textarea') !== null;
  }

  function forThePage(e) {
    if (e.key === 'Tab' && !e.ctrlKey && !e.altKey && !e.metaKey) {
      tabbing = true;
      return true;
    }
    return onPageControl(e);
  }

  function onKeyDown(e) {
    if (!current || !page.running) return;
    if (!(e.repeat && e.code === pendingTap)) pendingTap = MODIFIERS.has(e.key) ? e.code : null;
    if (forThePage(e)) return;
    if (e.key === 'Enter' && e.altKey) {
      e.preventDefault();
      toggleFullScreen();
      return;
    }
    audio.start();
    const r = keyEvent(e);
    if (r.suppress) e.preventDefault();
    if (r.event) pushEvent(r.event);
  }

  function onKeyUp(e) {
    const tap = pendingTap !== null && e.code === pendingTap;
    pendingTap = null;
    if (tap && current && page.running && !onPageControl(e)) pushEvent({ modifier: true });
  }

  // ---- one run of the program ----

  let current = null; // { mod, hooks }
  let factory = null;

  function startSeconds() {
    const fixed = Number(params.get('clock'));
    if (params.has('clock') && Number.isFinite(fixed)) return fixed;
    const d = new Date();
    return d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds() + d.getMilliseconds() / 1000;
  }

  function makeHooks() {
    const hooks = {
      stoppedFlag: false,
      events: [],
      errorLines: [],
      startSeconds: startSeconds,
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
      // The record line of what the screen shows, for "Share" (web/viewer.js).
      shareable(line) {
        if (!hooks.stoppedFlag && window.morvanelViewer) window.morvanelViewer.offer(line);
      },
      takeEvent: () => hooks.events.shift(),
      tone(t) {
        if (hooks.stoppedFlag) return;
        page.tones.push({ divisor: t.divisor, sound: t.soundTicks, silent: t.silentTicks });
        audio.schedule(t);
      },
      ended(status) {
        if (hooks.stoppedFlag) return;
        page.running = false;
        page.ended = { status: status, error: hooks.errorLines.join('\n') };
        const line = $('error-line');
        line.hidden = hooks.errorLines.length === 0;
        line.textContent = hooks.errorLines.join('\n');
        $('ended').hidden = false;
        $('again').focus({ preventScroll: true });
      },
    };
    return hooks;
  }

  function loadFactory() {
    if (factory) return factory;
    factory = new Promise((resolve, reject) => {
      const s = document.createElement('script');
      s.src = PROGRAMS[choice].script;
      s.onload = () => resolve(window.createMorvanel);
      s.onerror = () => reject(new Error('could not load ' + s.src));
      document.head.appendChild(s);
    });
    return factory;
  }

  // Starts the chosen program afresh (the first time, after Open, after
  // "Start again"); a program still running is told to stop.
  function startProgram() {
    if (current) current.hooks.stoppedFlag = true;
    current = null;
    page.running = false;
    page.ended = null;
    page.tones = [];
    page.sounded = [];
    $('ended').hidden = true;
    $('loading').hidden = false;
    const hooks = makeHooks();
    return loadFactory()
      .then((create) =>
        create({
          web: hooks,
          print: (text) => console.log(text),
          printErr: (raw) => {
            // The error report of the program (its line and the lines in
            // words after it) goes on the end screen, without the colours
            // meant for a terminal.
            const text = raw.replace(/\x1b\[[0-9;]*m/g, '');
            if (/^Error \d+/.test(text) || hooks.errorLines.length > 0) hooks.errorLines.push(text.trim());
            else console.warn(text);
          },
        }))
      .then((mod) => {
        if (hooks.stoppedFlag) return;
        mod.FS.mkdir(STORE);
        mod.FS.mount(mod.FS.filesystems.IDBFS, {}, STORE);
        const first = sessionFile === null;
        return (page.storage === 'session' ? Promise.resolve() : syncfs(mod, true)).then(() => {
          if (hooks.stoppedFlag) return;
          if (!first) {
            // The session's file is the newest: it replaces what was read back.
            mod.FS.writeFile(FILE_PATH, sessionFile);
            persist(mod);
          } else {
            sessionFile = readFile(mod);
          }
          page.records = recordCount(sessionFile);
          mod.FS.chdir(STORE);
          watchSaves(mod, hooks);
          current = { mod: mod, hooks: hooks };
          page.running = true;
          page.runs += 1;
          fileChanged();
          mod.callMain([]);
        });
      })
      .catch((e) => {
        $('loading').textContent = 'The program could not be started: ' + e.message;
        console.error(e);
      });
  }

  function frameLoop() {
    if (current && page.running) current.mod._mv_web_frame();
    requestAnimationFrame(frameLoop);
  }

  // ---- the page ----

  function showStartPage() {
    $('start').hidden = false;
    document.title = 'MORVANEL';
  }

  function showProgram() {
    document.title = PROGRAMS[choice].title;
    for (const a of document.querySelectorAll('#programs a')) {
      if (a.dataset.program === choice) a.setAttribute('aria-current', 'page');
    }
    $('tools').hidden = false;
    $('stage').hidden = false;
    fit();
    window.addEventListener('resize', fit);
    document.addEventListener('fullscreenchange', fit);
    document.addEventListener('keydown', onKeyDown, true);
    document.addEventListener('keyup', onKeyUp, true);
    window.addEventListener('blur', () => {
      pendingTap = null;
    });
    $('fullscreen').addEventListener('click', toggleFullScreen);
    $('download').addEventListener('click', download);
    $('open').addEventListener('click', () => $('picker').click());
    $('picker').addEventListener('change', (e) => {
      openFile(e.target.files[0]);
      e.target.value = '';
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
      if (e.dataTransfer && e.dataTransfer.files.length > 0) openFile(e.dataTransfer.files[0]);
    });
    canvas.addEventListener('pointerdown', () => canvas.focus({ preventScroll: true }));
    requestAnimationFrame(frameLoop);
    startProgram();
  }

  // A page the browser brings back from its back/forward cache holds the
  // file as it was when the page was left; another page (the viewer's Save)
  // may have written records since, which the next save here would drop.
  // It starts afresh instead.
  window.addEventListener('pageshow', (e) => {
    if (e.persisted) location.reload();
  });

  // A link to a picture (#r=...) opens the viewer of web/viewer.js.
  const viewer = window.morvanelViewer;
  if (viewer) viewer.attach({ page, choice, canvas, fit, notice, saveBytes, showStartPage });
  if (viewer && viewer.wanted()) viewer.show();
  else if (choice in PROGRAMS) showProgram();
  else showStartPage();
})();
