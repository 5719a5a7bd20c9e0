// One worker of the gallery: it loads the thumbnail module (morvanel-thumbs)
// and answers the page, one message at a time, so that a new file always
// gets in between two pictures:
//   { type: 'read', generation, bytes }   -> { type: 'records', generation, records: [{ label, line }], error }
//   { type: 'make', generation, index }   -> { type: 'thumb', generation, index, png } (160 x 120)
//                                         or { type: 'thumb', generation, index, failure }
// A 'make' for a file older than the last one read is dropped unanswered.
'use strict';

importScripts('morvanel-thumbs.js');

const PATH = '/gallery.txt';
let generation = -1;
const ready = createMorvanelThumbs({
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
}).catch((e) => {
  postMessage({ type: 'broken', error: e.message || String(e) });
  throw e;
});

function read(mod, m) {
  mod.FS.writeFile(PATH, m.bytes);
  const count = mod.ccall('mv_thumbs_read', 'number', ['string'], [PATH]);
  const records = [];
  for (let k = 0; k < count; ++k) {
    records.push({ label: mod.UTF8ToString(mod._mv_thumbs_label(k)), line: mod.UTF8ToString(mod._mv_thumbs_line(k)) });
  }
  postMessage({ type: 'records', generation: m.generation, records, error: mod.UTF8ToString(mod._mv_thumbs_read_error()) });
}

function make(mod, m) {
  if (mod._mv_thumbs_make(m.index)) {
    const at = mod._mv_thumbs_png();
    const png = mod.HEAPU8.slice(at, at + mod._mv_thumbs_png_size());
    postMessage({ type: 'thumb', generation: m.generation, index: m.index, png }, [png.buffer]);
  } else {
    postMessage({ type: 'thumb', generation: m.generation, index: m.index,
                  failure: mod.UTF8ToString(mod._mv_thumbs_failure()) });
  }
}

onmessage = (e) => {
  const m = e.data;
  if (m.type === 'read') generation = m.generation;
  ready.then((mod) => {
    if (m.generation !== generation) return;
    if (m.type === 'read') read(mod, m);
    else if (m.type === 'make') {
      try {
        make(mod, m);
      } catch (err) {
        postMessage({ type: 'thumb', generation: m.generation, index: m.index,
                      failure: 'it could not be computed (' + (err.message || String(err)) + ')' });
      }
    }
  });
};
