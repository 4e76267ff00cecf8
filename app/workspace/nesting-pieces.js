// The current component as nesting input: its cut pieces as millimetre DXF,
// the size text read back from that DXF, its label and its snapshot.
// Uses the page's state and calculator (S, calcOutput, fieldsInfo, mmScale).

import { APP_VERSION, S, U, mmScale, pageOf } from '../calculator/main-state.js';
import { calcOutput, fieldsInfo } from '../calculator/main-component.js';
import { withDxfText } from '../manufacturing/dxf-drawing.js';
import { OVNestingModel } from '../manufacturing/nesting-model.js';
import { SheetManufacturing } from '../manufacturing/sheet-manufacturing.js';
import { SheetDrawingAdapter } from '../figures/drawing-adapter.js';

export const MAX_PIECES_PER_SET = 500;

// Wording differs between the add-to-workgroup panel and the nesting panel.
export const WORKGROUP_WORDING = Object.freeze({
  invalid: '当前构件还没有完整的下料片定义',
  empty: '当前构件还没有完整的下料片定义',
  tooMany: (n) => '单套构件共 ' + n + ' 片，超过本次排版 500 片上限；请减少分片数量',
});
export const PANEL_WORDING = Object.freeze({
  invalid: '请先完成有效的展开计算',
  empty: '当前构件缺少完整下料片定义',
  tooMany: (n) => '单套构件共 ' + n + ' 片，超过本次排版 500 片上限',
});

const round1 = (v) => String(Math.round(v * 10) / 10);

export function sizeText(boxes, count) {
  const w = Math.max(...boxes.map((b) => b.maxX - b.minX));
  const h = Math.max(...boxes.map((b) => b.maxY - b.minY));
  const box = round1(w) + ' × ' + round1(h) + ' mm';
  return count > 1 ? count + ' 片 · 单片最大 ' + box : box;
}

// → {pieces, size}; throws the wording's sentence (or the output's own error).
export function componentPieces(wording, deps) {
  const d = deps || {};
  const out = d.output !== undefined ? d.output : (S.cur ? calcOutput(S.cur, false) : null);
  if (out && out.manufacturingError) throw new Error(out.manufacturingError);
  if (!out || out.err) throw new Error(wording.invalid);
  if (!Array.isArray(out.cutPieces) || out.cutPieces.length === 0) throw new Error(wording.empty);
  const count = out.cutPieces.reduce((n, p) => n + (p.perComponent || 1), 0);
  if (count > MAX_PIECES_PER_SET) throw new Error(wording.tooMany(count));
  const mf = SheetManufacturing;
  const scale = mmScale();
  const boxes = [];
  const pieces = out.cutPieces.map((p) => {
    const geometry = SheetDrawingAdapter.toSheet({ geo: p.geo }, scale);
    const dxf = mf.AutoExporter.dxf(geometry);
    boxes.push(withDxfText(dxf, (drawing) => drawing.bounds()));
    return { id: p.id, label: p.label, perComponent: p.perComponent || 1, dxf };
  });
  return { pieces, size: sizeText(boxes, count), count };
}

export function componentLabel(pieces) {
  const page = pageOf(S.cur);
  let label = [S.projectName, page ? page.name : ''].filter((x) => x).join(' · ');
  if (pieces.length === 1 && String(pieces[0].label || '').startsWith('整套')) label += ' · ' + pieces[0].label;
  return label;
}

export function machineThickness() {
  const t = S.machine ? Number(S.machine.thickness) : NaN;
  return Number.isFinite(t) && t !== 0 ? t : null;
}

function parameters(k) {
  const info = fieldsInfo(k);
  const stored = S.vals[k] || {};
  const params = {};
  for (const f of info.fields || []) {
    params[f.id] = stored[f.id] !== undefined ? String(stored[f.id]) : (f.defText !== undefined ? String(f.defText) : String(f.def));
  }
  return { params, mode: info.mode === undefined ? null : info.mode };
}

export function componentSnapshot(id, pieces, label) {
  const { params, mode } = parameters(S.cur);
  return OVNestingModel.createSnapshot({
    id, componentKey: S.cur, shapeMode: mode, label, material: S.material || '', thickness: machineThickness(),
    inputUnit: U() === 'mm' ? 'mm' : 'cm', parameters: params, calculationVersion: APP_VERSION, pieces,
  });
}

// The tag that keeps one component from being added twice in a session.
export function componentTag(pieces) {
  return JSON.stringify([S.cur, S.material || '', machineThickness(),
    pieces.map((p) => [p.id, p.label, p.perComponent, p.dxf])]);
}
