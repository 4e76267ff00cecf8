// File names the save commands accept, and the time stamps in names and records.

export const NAME_BYTES_MAX = 180;
export const EXT_RESERVE = 16;
export function utf8Length(s) {
  let n = 0;
  for (const ch of s) {
    const c = ch.codePointAt(0);
    n += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  }
  return n;
}

// Control bytes and direction marks would reach the saved file's name
// (a terminal escape, a name that reads backwards), so they are dropped.
// eslint-disable-next-line no-control-regex -- matching control bytes is the point
const UNSEEN_CHARS = /[\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;

// Cut at whole characters (never inside a surrogate pair) so that the name
// and its extension stay within what the desktop save command accepts.
export function safeName(name, ext) {
  let base = String(name === undefined || name === null ? '' : name)
    .replace(/[\\/:*?"<>|\r\n\t]+/g, '_').replace(UNSEEN_CHARS, '').replace(/\s+/g, '_');
  let tail = ext === undefined || ext === null ? '' : String(ext);
  if (!tail) {
    const m = /\.[A-Za-z0-9]{1,8}$/.exec(base);
    if (m) {
      tail = m[0];
      base = base.slice(0, -tail.length);
    }
  }
  const budget = NAME_BYTES_MAX - (tail ? utf8Length(tail) : EXT_RESERVE);
  const chars = Array.from(base).slice(0, 60);
  while (chars.length && utf8Length(chars.join('')) > budget) chars.pop();
  return chars.join('') + tail;
}

export function stamp() {
  return recordTime(new Date()).slice(5);
}

export function recordTime(d) {
  const two = (n) => String(n).padStart(2, '0');
  return d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate()) + ' ' + two(d.getHours()) + ':'
    + two(d.getMinutes());
}
