#!/usr/bin/env node
// Writes the web site: the files a visitor's browser loads, and nothing of
// the build around them, into one folder that any static host can serve.
//   node tools/make-site.js --out DIR --picture PNG --worker JS
//                           [--preview PNG --site-url URL] [--stamp FILE] FILE...
// Each FILE lands in DIR under its own name; anything else in DIR is
// removed, so a file the page no longer uses is not published any more.
// The icons (favicon-32.png, icon-192.png, icon-512.png) are the centre
// square of --picture (the render tool's picture of the icon record), as
// the desktop icons are. index.html gets the tags of a link preview; with
// --site-url (the address the site is published at) they name a preview
// image, --preview (a wallpaper the render tool made), as preview.png.
// Last, --worker (web/service-worker.js) is written in as
// service-worker.js with the build's name, a hash of every file of the
// site, and the list of the files it keeps for use without a network.
// As a module: stamp(dir, worker) writes that worker into a site folder.
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const ICON_SIZES = { 'favicon-32.png': 32, 'icon-192.png': 192, 'icon-512.png': 512 };
const PREVIEW = 'preview.png';
const WORKER = 'service-worker.js';
// Where index.html takes the preview tags.
const PREVIEW_MARK = '<!-- link preview -->';

function fail(message) {
  throw new Error('make-site: ' + message);
}

function parseArguments(argv) {
  const options = { out: null, stamp: null, picture: null, preview: null, 'site-url': null, worker: null, files: [] };
  for (let k = 0; k < argv.length; ++k) {
    const a = argv[k];
    if (['--out', '--stamp', '--picture', '--preview', '--site-url', '--worker'].includes(a)) {
      if (k + 1 >= argv.length) fail(a + ' wants a value');
      options[a.slice(2)] = argv[++k];
    } else if (a.startsWith('--')) {
      fail('unknown option ' + a);
    } else {
      options.files.push(a);
    }
  }
  if (!options.out) fail('--out DIR is missing');
  if (!options.picture) fail('--picture PNG is missing');
  if (!options.worker) fail('--worker FILE is missing');
  if (options['site-url'] === '') options['site-url'] = null;
  if (options['site-url'] && !options.preview) fail('--site-url wants --preview');
  return options;
}

// ---- PNG files: read (any colour type the render tool writes: indexed
// or RGB, 8 bits or fewer) and written as RGB ----

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

function chunks(file, bytes) {
  if (bytes.length < 8 || !bytes.subarray(0, 8).equals(SIGNATURE)) fail(file + ' is no PNG file');
  const list = [];
  for (let at = 8; at < bytes.length;) {
    if (at + 12 > bytes.length) fail(file + ' is cut short');
    const length = bytes.readUInt32BE(at);
    if (at + 12 + length > bytes.length) fail(file + ' is cut short');
    const type = bytes.toString('latin1', at + 4, at + 8);
    const data = bytes.subarray(at + 8, at + 8 + length);
    if (crc32(bytes.subarray(at + 4, at + 8 + length)) !== bytes.readUInt32BE(at + 8 + length)) {
      fail(file + ': the sum of its ' + type + ' chunk is wrong');
    }
    list.push({ type, data });
    at += 12 + length;
    if (type === 'IEND') break;
  }
  return list;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const sum = Buffer.alloc(4);
  sum.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, sum]);
}

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// The picture as { width, height, rgb } (3 bytes a pixel, row by row).
function readPng(file) {
  const list = chunks(file, fs.readFileSync(file));
  const header = list.find((c) => c.type === 'IHDR');
  if (!header || header.data.length !== 13) fail(file + ' has no image header');
  const width = header.data.readUInt32BE(0), height = header.data.readUInt32BE(4);
  const depth = header.data[8], colour = header.data[9];
  if (header.data[12] !== 0) fail(file + ' is interlaced');
  const channels = { 0: 1, 2: 3, 3: 1 }[colour];
  if (channels === undefined || depth > 8) fail(file + ': colour type ' + colour + ' at ' + depth + ' bits');
  const palette = list.find((c) => c.type === 'PLTE');
  if (colour === 3 && !palette) fail(file + ' has no palette');
  const raw = zlib.inflateSync(Buffer.concat(list.filter((c) => c.type === 'IDAT').map((c) => c.data)));
  const bitsPerPixel = channels * depth;
  const rowBytes = Math.ceil((width * bitsPerPixel) / 8);
  const step = Math.max(1, bitsPerPixel / 8);
  if (raw.length < height * (rowBytes + 1)) fail(file + ': its image data is cut short');
  const rgb = Buffer.alloc(width * height * 3);
  let previous = Buffer.alloc(rowBytes);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (rowBytes + 1)];
    const row = Buffer.from(raw.subarray(y * (rowBytes + 1) + 1, (y + 1) * (rowBytes + 1)));
    for (let x = 0; x < rowBytes; ++x) {
      const a = x >= step ? row[x - step] : 0, b = previous[x], c = x >= step ? previous[x - step] : 0;
      if (filter === 1) row[x] += a;
      else if (filter === 2) row[x] += b;
      else if (filter === 3) row[x] += (a + b) >> 1;
      else if (filter === 4) row[x] += paeth(a, b, c);
      else if (filter !== 0) fail(file + ': unknown row filter ' + filter);
    }
    for (let x = 0; x < width; ++x) {
      const sample = (k) => {
        if (depth === 8) return row[x * channels + k];
        const bit = x * depth;
        return (row[bit >> 3] >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
      };
      const at = (y * width + x) * 3;
      if (colour === 3) palette.data.copy(rgb, at, sample(0) * 3, sample(0) * 3 + 3);
      else if (colour === 2) for (let k = 0; k < 3; ++k) rgb[at + k] = sample(k);
      else rgb.fill(Math.round((sample(0) * 255) / ((1 << depth) - 1)), at, at + 3);
    }
    previous = row;
  }
  return { width, height, rgb };
}

function writeRgbPng(file, width, height, rgb) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 2;
  const rows = Buffer.alloc(height * (width * 3 + 1));
  for (let y = 0; y < height; ++y) rgb.copy(rows, y * (width * 3 + 1) + 1, y * width * 3, (y + 1) * width * 3);
  fs.writeFileSync(file, Buffer.concat([SIGNATURE, chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(rows, { level: 9 })), chunk('IEND', Buffer.alloc(0))]));
}

// The picture's centre square, area-averaged down to size x size: each
// icon pixel is the mean of the picture pixels whose centres fall into it,
// so every colour of the carpet keeps its share. An icon larger than the
// square takes the picture pixel under each of its pixels.
function icon(picture, size) {
  const { width: w, height: h, rgb } = picture;
  const side = Math.min(w, h);
  const left = (w - side) >> 1, top = (h - side) >> 1;
  if (size >= side) {
    const out = Buffer.alloc(size * size * 3);
    for (let y = 0; y < size; ++y) {
      for (let x = 0; x < size; ++x) {
        const p = ((top + Math.floor((y * side) / size)) * w + left + Math.floor((x * side) / size)) * 3;
        rgb.copy(out, (y * size + x) * 3, p, p + 3);
      }
    }
    return out;
  }
  const sum = new Float64Array(size * size * 3);
  const count = new Uint32Array(size * size);
  for (let y = 0; y < side; ++y) {
    const iy = Math.floor((y * size) / side);
    for (let x = 0; x < side; ++x) {
      const at = iy * size + Math.floor((x * size) / side);
      const p = ((top + y) * w + left + x) * 3;
      for (let c = 0; c < 3; ++c) sum[at * 3 + c] += rgb[p + c];
      ++count[at];
    }
  }
  const out = Buffer.alloc(sum.length);
  for (let k = 0; k < out.length; ++k) out[k] = Math.floor(sum[k] / count[Math.floor(k / 3)] + 0.5);
  return out;
}

// The same PNG with its image data compressed (the render tool of the web
// build stores it uncompressed); every other chunk stays as it is.
function compressPng(from, to) {
  const list = chunks(from, fs.readFileSync(from));
  const data = zlib.inflateSync(Buffer.concat(list.filter((c) => c.type === 'IDAT').map((c) => c.data)));
  const out = [SIGNATURE];
  let written = false;
  for (const c of list) {
    if (c.type !== 'IDAT') out.push(chunk(c.type, c.data));
    else if (!written) {
      out.push(chunk('IDAT', zlib.deflateSync(data, { level: 9 })));
      written = true;
    }
  }
  fs.writeFileSync(to, Buffer.concat(out));
}

// ---- the page's head ----

function escapeAttribute(text) {
  return text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

// The address the site is published at, as the base of absolute links
// (with its path ending in "/"): an http or https address, nothing else.
function siteBase(text) {
  let url;
  try {
    url = new URL(text);
  } catch {
    fail('SITE_URL "' + text + '" is no address');
  }
  if (url.protocol !== 'https:' && url.protocol !== 'http:') fail('SITE_URL "' + text + '" is no http(s) address');
  if (url.username || url.password) fail('SITE_URL "' + text + '" carries a user name or password');
  url.search = '';
  url.hash = '';
  if (!url.pathname.endsWith('/')) url.pathname += '/';
  return url;
}

// The tags of a link preview: the page's card, with the preview picture
// only where its absolute address is known.
function previewTags(base, picture) {
  const tags = [];
  if (base) {
    const image = new URL(PREVIEW, base).href;
    tags.push('<meta property="og:url" content="' + escapeAttribute(base.href) + '">',
              '<meta property="og:image" content="' + escapeAttribute(image) + '">',
              '<meta property="og:image:width" content="' + picture.width + '">',
              '<meta property="og:image:height" content="' + picture.height + '">',
              '<meta property="og:image:alt" content="A symmetric carpet design in 16 colours">',
              '<meta name="twitter:card" content="summary_large_image">',
              '<meta name="twitter:image" content="' + escapeAttribute(image) + '">');
  } else {
    tags.push('<meta name="twitter:card" content="summary">');
  }
  return tags.join('\n');
}

function writeIndex(out, base, preview) {
  const file = path.join(out, 'index.html');
  const page = fs.readFileSync(file, 'utf8');
  if (!page.includes(PREVIEW_MARK)) fail('index.html has no "' + PREVIEW_MARK + '"');
  fs.writeFileSync(file, page.replace(PREVIEW_MARK, () => previewTags(base, preview)));
}

// The folder holds exactly `files` (by their base names) afterwards, and
// what is `made` after them is kept until it is written again.
function copyFiles(out, files, made) {
  const names = new Set(made);
  for (const file of files) {
    const name = path.basename(file);
    if (names.has(name)) fail('two files named ' + name);
    names.add(name);
  }
  fs.mkdirSync(out, { recursive: true });
  for (const entry of fs.readdirSync(out)) {
    if (!names.has(entry)) fs.rmSync(path.join(out, entry), { recursive: true, force: true });
  }
  for (const file of files) fs.copyFileSync(file, path.join(out, path.basename(file)));
}

// ---- the service worker ----

// The files the worker keeps: every file of the site but itself and the
// link preview's picture (for other sites' previews, not for the page),
// the page under the folder's own address.
function keptFiles(dir) {
  return fs.readdirSync(dir).filter((name) => name !== WORKER && name !== PREVIEW).sort()
    .map((name) => (name === 'index.html' ? './' : name));
}

// The build's name: a hash of the names and bytes of every file kept.
function version(dir, files) {
  const hash = crypto.createHash('sha256');
  for (const name of files) {
    const bytes = fs.readFileSync(path.join(dir, name === './' ? 'index.html' : name));
    hash.update(name + '\0' + bytes.length + '\0');
    hash.update(bytes);
  }
  return hash.digest('hex').slice(0, 20);
}

function stamp(dir, worker) {
  const files = keptFiles(dir);
  const name = version(dir, files);
  const text = fs.readFileSync(worker, 'utf8');
  const marks = ["'@VERSION@'", "['@FILES@']"];
  for (const mark of marks) if (!text.includes(mark)) fail(worker + ' has no ' + mark);
  fs.writeFileSync(path.join(dir, WORKER), text.replace(marks[0], () => JSON.stringify(name))
    .replace(marks[1], () => JSON.stringify(files)));
  return name;
}

function main() {
  const options = parseArguments(process.argv.slice(2));
  const made = [...Object.keys(ICON_SIZES), WORKER];
  if (options['site-url']) made.push(PREVIEW);
  for (const name of made) {
    if (options.files.some((f) => path.basename(f) === name)) fail(name + ' is made here, not copied');
  }
  copyFiles(options.out, options.files, made);
  const picture = readPng(options.picture);
  for (const [name, size] of Object.entries(ICON_SIZES)) {
    writeRgbPng(path.join(options.out, name), size, size, icon(picture, size));
  }
  let base = null, preview = null;
  if (options['site-url']) {
    base = siteBase(options['site-url']);
    compressPng(options.preview, path.join(options.out, PREVIEW));
    preview = readPng(options.preview);
  }
  writeIndex(options.out, base, preview);
  stamp(options.out, options.worker);
  if (options.stamp) fs.writeFileSync(options.stamp, '');
}

module.exports = { stamp };

if (require.main === module) {
  try {
    main();
  } catch (e) {
    console.error(e instanceof Error ? e.message : String(e));
    process.exit(1);
  }
}
