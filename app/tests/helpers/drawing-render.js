'use strict';
// Outside checks of drawing markup: xmllint for well-formedness and librsvg
// for rendering. librsvg 2.54 ignores var(), so the light theme's colours are
// put in place of the tokens first.
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { tempFolder } = require('./temp-folder.js');
const zlib = require('node:zlib');

const LIGHT = {
  '--fig': '#0066ff', '--fill': 'rgba(0,102,255,0.1)', '--ink-2': '#4a5f7a', '--ink-3': '#546a80',
  '--mark': '#0b2e66', '--grid': '#dde8f4', '--panel': '#ffffff', '--accent': '#0066ff',
  '--accent-ink': '#005dea', '--f-ui': 'sans-serif',
};

function lightSvg(svg) {
  return svg.replace(/var\((--[a-z0-9-]+)\)/g, (m, token) => {
    if (!(token in LIGHT)) throw new Error(`no light colour for ${token}`);
    return LIGHT[token];
  });
}

// One folder for the process, a new name for each file.
let folder = null;
let files = 0;
function tmpFile(name, text) {
  folder = folder || tempFolder('dwg-');
  files += 1;
  const file = path.join(folder, files + '-' + name);
  fs.writeFileSync(file, text);
  return file;
}

// Throws with xmllint's complaint when the markup is not well-formed XML.
function xmllint(svg) {
  execFileSync('xmllint', ['--noout', tmpFile('a.svg', svg)], { stdio: ['ignore', 'ignore', 'pipe'] });
}

// Minimal PNG reader for librsvg's 8-bit RGBA output.
function decodePng(buf) {
  let pos = 8, width = 0, height = 0;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos), type = buf.toString('ascii', pos + 4, pos + 8);
    const data = buf.subarray(pos + 8, pos + 8 + len);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0); height = data.readUInt32BE(4);
      if (data[8] !== 8 || data[9] !== 6 || data[12] !== 0) throw new Error('not 8-bit RGBA');
    } else if (type === 'IDAT') idat.push(data);
    pos += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * 4, px = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const f = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= 4 ? px[y * stride + x - 4] : 0, b = y > 0 ? px[(y - 1) * stride + x] : 0;
      const c = x >= 4 && y > 0 ? px[(y - 1) * stride + x - 4] : 0;
      let p = line[x];
      if (f === 1) p += a;
      else if (f === 2) p += b;
      else if (f === 3) p += (a + b) >> 1;
      else if (f === 4) {
        const q = a + b - c, pa = Math.abs(q - a), pb = Math.abs(q - b), pc = Math.abs(q - c);
        p += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      px[y * stride + x] = p & 255;
    }
  }
  return { width, height, px };
}

// Renders at the given width; answers the pixels.
function render(svg, width = 400) {
  const file = tmpFile('a.svg', lightSvg(svg));
  const png = execFileSync('rsvg-convert', ['-w', String(width), '-f', 'png', file], { maxBuffer: 64 << 20 });
  return decodePng(png);
}

// Painted pixels (any alpha) in the box [x0, y0, x1, y1] of the image.
function inked(img, box = [0, 0, img.width, img.height]) {
  let n = 0;
  for (let y = Math.max(0, box[1]); y < Math.min(img.height, box[3]); y++)
    for (let x = Math.max(0, box[0]); x < Math.min(img.width, box[2]); x++)
      if (img.px[(y * img.width + x) * 4 + 3] > 0) n++;
  return n;
}

module.exports = { lightSvg, xmllint, render, inked, decodePng };
