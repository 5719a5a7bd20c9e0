// One worker of the gallery: it loads the thumbnail module (morvanel-thumbs)
// and answers the page. One worker reads the file, a chunk of records at a
// time, so that the page's questions get in between two chunks and a new
// file stops the reading of the old one:
//   { type: 'read', generation, bytes } (or file: a File to read first)
//       -> { type: 'read', generation, count, finished, error } after each chunk
//   { type: 'page', generation, from, count }
//       -> { type: 'page', generation, from, labels, lines, records }
//          (records: the records' bytes, recordSize each, for 'make')
// The others compute pictures, one message at a time:
//   { type: 'make', generation, index, record }
//       -> { type: 'thumb', generation, index, ms, url } (a data: URL of the
//          160 x 120 PNG: the page has nothing to do but show it)
//       or { type: 'thumb', generation, index, ms, failure }
//          (ms: the milliseconds the module took)
'use strict';

importScripts('morvanel-thumbs.js');

// Records read between two looks at the messages: about 10 ms of work.
const CHUNK = 2000;

let reading = -1; // the generation being read
let path = '';
const ready = createMorvanelThumbs({
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
}).catch((e) => {
  postMessage({ type: 'broken', error: e.message || String(e) });
  throw e;
});

/**
 * Reads the next chunk of generation `generation`, then lets the messages
 * in before the next one.
 */
function readOn(mod, generation) {
  if (generation !== reading) return;
  const count = mod._mv_thumbs_read_more(CHUNK);
  const finished = mod._mv_thumbs_read_finished() !== 0;
  const error = finished ? mod.UTF8ToString(mod._mv_thumbs_read_error()) : '';
  if (finished) mod.FS.unlink(path); // the records are read: the file's bytes go
  postMessage({ type: 'read', generation, count, finished, error, recordSize: mod._mv_thumbs_record_size() });
  if (!finished) {
    setTimeout(() => {
      try {
        readOn(mod, generation);
      } catch (err) {
        postMessage({ type: 'broken', error: 'the file could not be read (' + (err.message || String(err)) + ')' });
      }
    }, 0);
  }
}

async function read(mod, m) {
  let bytes = m.bytes;
  if (m.file) {
    try {
      bytes = new Uint8Array(await m.file.arrayBuffer());
    } catch (err) {
      postMessage({ type: 'read', generation: m.generation, count: 0, finished: true, recordSize: 0,
                    error: 'it could not be read from the disk (' + (err.message || String(err)) + ')' });
      return;
    }
  }
  if (m.generation !== reading) return;
  if (path) {
    try {
      mod.FS.unlink(path);
    } catch {
      // Already gone: that file was read to its end.
    }
  }
  path = '/gallery-' + m.generation + '.txt';
  mod.FS.writeFile(path, bytes);
  mod.ccall('mv_thumbs_read_start', null, ['string'], [path]);
  readOn(mod, m.generation);
}

function page(mod, m) {
  const text = mod.UTF8ToString(mod._mv_thumbs_page(m.from, m.count));
  const labels = [];
  const lines = [];
  for (const row of text.split('\n')) {
    if (row === '') continue;
    const tab = row.indexOf('\t');
    labels.push(row.slice(0, tab));
    lines.push(row.slice(tab + 1));
  }
  const size = mod._mv_thumbs_record_size();
  const at = mod._mv_thumbs_record(m.from);
  const records = at ? mod.HEAPU8.slice(at, at + size * labels.length) : new Uint8Array(0);
  postMessage({ type: 'page', generation: m.generation, from: m.from, labels, lines, records }, [records.buffer]);
}

function make(mod, m) {
  const start = performance.now();
  mod.HEAPU8.set(m.record, mod._mv_thumbs_job());
  const made = mod._mv_thumbs_make();
  const ms = performance.now() - start;
  if (made) {
    const at = mod._mv_thumbs_png();
    const png = mod.HEAPU8.subarray(at, at + mod._mv_thumbs_png_size());
    let text = '';
    for (let i = 0; i < png.length; i += 0x8000) text += String.fromCharCode.apply(null, png.subarray(i, i + 0x8000));
    postMessage({ type: 'thumb', generation: m.generation, index: m.index, ms, url: 'data:image/png;base64,' + btoa(text) });
  } else {
    postMessage({ type: 'thumb', generation: m.generation, index: m.index, ms,
                  failure: mod.UTF8ToString(mod._mv_thumbs_failure()) });
  }
}

onmessage = (e) => {
  const m = e.data;
  if (m.type === 'read') reading = m.generation;
  ready.then((mod) => {
    if (m.type === 'read') {
      if (m.generation !== reading) return;
      read(mod, m).catch((err) => {
        postMessage({ type: 'broken', error: 'the file could not be read (' + (err.message || String(err)) + ')' });
      });
    } else if (m.type === 'page') {
      if (m.generation === reading) page(mod, m);
    } else if (m.type === 'make') {
      try {
        make(mod, m);
      } catch (err) {
        postMessage({ type: 'thumb', generation: m.generation, index: m.index,
                      failure: 'it could not be computed (' + (err.message || String(err)) + ')' });
      }
    }
  });
};
