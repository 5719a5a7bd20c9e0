// Decoders for the browser tests: the indexed PNGs and animated GIFs the
// page and morvanel-render write, read back as colour numbers (written here
// from the file formats, independently of the writers).
'use strict';

const zlib = require('zlib');

// An indexed, non-interlaced PNG of up to 8 bits a pixel: its size, its
// pixels as palette indices, and its text chunks.
function decodePng(bytes) {
  const buf = Buffer.from(bytes);
  if (buf.toString('latin1', 1, 4) !== 'PNG') throw new Error('not a PNG');
  let at = 8;
  let width = 0, height = 0, depth = 0, colourType = 0;
  const idat = [];
  const texts = {};
  while (at < buf.length) {
    const length = buf.readUInt32BE(at);
    const type = buf.toString('latin1', at + 4, at + 8);
    const data = buf.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      depth = data[8];
      colourType = data[9];
      if (data[12] !== 0) throw new Error('interlaced');
    } else if (type === 'IDAT') {
      idat.push(data);
    } else if (type === 'tEXt') {
      const nul = data.indexOf(0);
      texts[data.toString('latin1', 0, nul)] = data.toString('latin1', nul + 1);
    }
    at += 12 + length;
  }
  if (colourType !== 3) throw new Error('not indexed');
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = Math.ceil((width * depth) / 8);
  const pixels = new Uint8Array(width * height);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const row = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; ++i) {
      const left = i > 0 ? row[i - 1] : 0;
      const up = previous[i];
      const corner = i > 0 ? previous[i - 1] : 0;
      if (filter === 1) row[i] += left;
      else if (filter === 2) row[i] += up;
      else if (filter === 3) row[i] += (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - corner;
        const pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - corner);
        row[i] += pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
      }
    }
    for (let x = 0; x < width; ++x) {
      const bit = x * depth;
      pixels[y * width + x] = (row[bit >> 3] >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
    }
    previous = row;
  }
  return { width, height, pixels, texts };
}

// The LZW data of one GIF image as indices.
function lzwDecode(data, minSize, count) {
  const out = new Uint8Array(count);
  const clear = 1 << minSize, end = clear + 1;
  let size = minSize + 1, next = end + 1;
  const prefix = new Int32Array(4096), suffix = new Uint8Array(4096), lengths = new Int32Array(4096);
  for (let i = 0; i < clear; ++i) { suffix[i] = i; lengths[i] = 1; prefix[i] = -1; }
  let bits = 0, value = 0, at = 0, written = 0, previous = -1;
  const write = (code) => {
    const length = lengths[code];
    let c = code;
    for (let k = length - 1; k >= 0; --k) { if (written + k < count) out[written + k] = suffix[c]; c = prefix[c]; }
    written += length;
  };
  const first = (code) => { let c = code; while (prefix[c] >= 0) c = prefix[c]; return suffix[c]; };
  for (;;) {
    while (bits < size) {
      if (at >= data.length) throw new Error('image data ends early');
      value |= data[at++] << bits;
      bits += 8;
    }
    const code = value & ((1 << size) - 1);
    value >>>= size;
    bits -= size;
    if (code === clear) { size = minSize + 1; next = end + 1; previous = -1; continue; }
    if (code === end) break;
    if (previous < 0) { write(code); previous = code; continue; }
    const known = code < next;
    if (!known && code !== next) throw new Error('bad code ' + code);
    if (next < 4096) {
      prefix[next] = previous;
      suffix[next] = first(known ? code : previous);
      lengths[next] = lengths[previous] + 1;
      ++next;
      if (next === 1 << size && size < 12) ++size;
    }
    write(code);
    previous = code;
  }
  if (written !== count) throw new Error('image holds ' + written + ' of ' + count + ' pixels');
  return out;
}

// An animated GIF painted frame after frame onto its screen: the size, the
// global colour table, whether it loops, and per frame its delay and the
// whole screen after it.
function decodeGif(bytes) {
  const buf = Buffer.from(bytes);
  if (buf.toString('latin1', 0, 6) !== 'GIF89a') throw new Error('not a GIF89a');
  const width = buf.readUInt16LE(6), height = buf.readUInt16LE(8);
  const packed = buf[10];
  let at = 13;
  const colours = [];
  if (packed & 0x80) {
    const n = 2 << (packed & 7);
    for (let i = 0; i < n; ++i) colours.push([buf[at + 3 * i], buf[at + 3 * i + 1], buf[at + 3 * i + 2]]);
    at += 3 * n;
  }
  const subBlocks = () => {
    const parts = [];
    for (let n = buf[at++]; n > 0; n = buf[at++]) { parts.push(buf.subarray(at, at + n)); at += n; }
    return Buffer.concat(parts);
  };
  const screen = new Uint8Array(width * height);
  const frames = [];
  let loops = false, delay = 0, transparent = -1;
  for (;;) {
    const kind = buf[at++];
    if (kind === 0x3b) break;
    if (kind === 0x21) {
      const label = buf[at++];
      const body = subBlocks();
      if (label === 0xf9) {
        delay = body.readUInt16LE(1);
        transparent = body[0] & 1 ? body[3] : -1;
      } else if (label === 0xff && body.toString('latin1', 0, 11) === 'NETSCAPE2.0') {
        loops = true;
      }
    } else if (kind === 0x2c) {
      const left = buf.readUInt16LE(at), top = buf.readUInt16LE(at + 2);
      const w = buf.readUInt16LE(at + 4), h = buf.readUInt16LE(at + 6);
      if (buf[at + 8] & 0xc0) throw new Error('local table or interlace');
      at += 9;
      const minSize = buf[at++];
      const indices = lzwDecode(subBlocks(), minSize, w * h);
      for (let y = 0; y < h; ++y) {
        for (let x = 0; x < w; ++x) {
          const v = indices[y * w + x];
          if (v !== transparent) screen[(top + y) * width + left + x] = v;
        }
      }
      frames.push({ delay, area: w * h, screen: screen.slice() });
      delay = 0;
      transparent = -1;
    } else {
      throw new Error('unknown block ' + kind);
    }
  }
  return { width, height, colours, loops, frames };
}

module.exports = { decodeGif, decodePng };
