// The material stage's fields read into nesting options, and a changed
// field taken into the layout as one undo step.
import { PRESETS } from './nesting-panel-markup.js';

const ALL_TURNS = [0, 90, 180, 270];

// field(key): the panel's input #nest-<key>.
export function nestGap(field) {
  const text = field('gap').value;
  const n = Number(text);
  if (text.trim() === '' || !Number.isFinite(n) || n < 0) throw new Error('零件间距必须是大于或等于 0 的毫米数');
  return n;
}

export const rotations = (field) => (field('rotate').checked ? ALL_TURNS.slice() : [0]);

export const nestOptions = (field) => ({ gap: nestGap(field), rotations: rotations(field) });

// The stock the width and length fields give; `message` refuses a sheet without area.
export function stockOf(field, message) {
  const width = Number(field('width').value);
  const height = Number(field('length').value);
  if (!(width > 0 && height > 0)) throw new Error(message);
  return { width, height };
}

export function syncFields(field, layout) {
  field('gap').value = String(layout.gap || 0);
  field('commonEdge').checked = layout.commonEdge === true;
}

// p: {field, session, state, render, toast}; target: the field that changed.
export function fieldChanged(p, target) {
  const id = target.id ? target.id.replace(/^nest-/, '') : '';
  if (id === 'gap') {
    p.session.act('gap', { gap: nestGap(p.field) });
    p.render(false);
  } else if (id === 'rotate') {
    p.state.autoRan = false;
    p.session.rememberLayout();
    p.render(false);
  } else if (id === 'width' || id === 'length') {
    p.session.act('stock', { stock: stockOf(p.field, '板材宽和高都要大于 0（材料规格）') });
    p.render(false);
  } else if (id === 'preset' && target.value !== '') {
    const [width, height] = PRESETS[Number(target.value)];
    p.field('width').value = String(width);
    p.field('length').value = String(height);
    p.session.act('stock', { stock: { width, height } });
    p.render(false);
    p.toast('材料规格：' + width + ' × ' + height + ' mm');
  } else if (id === 'commonEdge') {
    p.session.act('common-edge', { enabled: target.checked });
    p.render(false);
  }
}
