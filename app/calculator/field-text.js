// Field texts as the page reads and shows them: decimal number text, which
// fields are lengths, results too large to be true, and escaping for markup.

export const NUMBER_TEXT = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$/;

// Decimal text only, as the engine reads it: no hex, no "Infinity".
export function readNumber(v) {
  if (typeof v === 'number') return Number.isFinite(v) ? v : NaN;
  if (v === undefined || v === null) return NaN;
  const t = String(v).trim();
  if (!NUMBER_TEXT.test(t)) return NaN;
  const n = Number(t);
  return Number.isFinite(n) ? n : NaN;
}

export const NON_LENGTH_FIELDS = new Set(['t1_n', 't1e_n', 'r1_n', 'r1_parts', 'r2_parts', 'r3_p', 'r3_sheets', 'r5_n',
  'r5_k', 'r5_pick', 'r7_g', 'r7_s', 'r7_pick', 's1_n', 's1_parts', 's1_ma', 's2_parts', 's2_ma', 'e1_n', 'e2_n',
  'e2_80_Ps', 'e3_nh', 'e4_nh', 'e5_ne', 'e5_nh', 'h1_n', 'h1_hn', 'v1_fn', 'v1_ma', 'v4_ma', 'v5_a1', 'v5_a2',
  'v7_E', 'v7_F', 'v7_G']);
export const NON_LENGTH_PATTERN = /^(?:e1_(?:12|16|24|48)_(?:P|f|hearts|cd)|e2_(?:12|24|48|80)_P|h1_(?:10|12|15|18|20)_(?:N|sf))$/;

export function isLengthField(id) {
  id = String(id);
  if (NON_LENGTH_FIELDS.has(id)) return false;
  if (/_(?:mode|view|out|ends)$/.test(id)) return false;
  return !NON_LENGTH_PATTERN.test(id);
}

export const HUGE_V = 1e6;

// Areas (unit "mm²") pass a million long before any length does, and the
// refusal speaks of lengths, so area rows are not looked at.
export function hugeOut(out) {
  if (!out) return null;
  const rows = [];
  for (const r of out.key || []) if (!(r && typeof r[4] === 'string' && r[4].endsWith('²'))) rows.push(r);
  for (const r of out.list || []) rows.push(r);
  const tables = out.tables || (out.table ? [out.table] : []);
  for (const t of tables) for (const r of (t && t.rows) || []) rows.push(r);
  for (const row of rows) {
    for (const cell of row || []) {
      if (cell === undefined || cell === null || cell === '') continue;
      const text = String(cell);
      const n = parseFloat(text.replace(/[^0-9.eE+-]/g, ''));
      if (Number.isFinite(n) && Math.abs(n) > HUGE_V) return text;
    }
  }
  return null;
}

export function esc(s) {
  return String(s === undefined || s === null ? '' : s)
    .replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}
