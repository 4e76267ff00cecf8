// The panel's stages: which one shows, the step line, Back and Next.
import { stockOf } from './nesting-panel-fields.js';
import { WorkStopped } from './nesting-work.js';

// [title, progress, next, back]
const STAGES = Object.freeze({
  main: ['② 摆放并核对', '步骤 2 / 3 · 摆放并核对', 'export', 'material'],
  material: ['① 材料与排列规矩', '步骤 1 / 3 · 材料尺寸', 'main', null],
  export: ['③ 选择交付文件', '步骤 3 / 3 · 选择交付文件', null, 'main'],
  machine: ['④ 选择设备与材料', '步骤 4 / 5 · 选择设备与材料', 'process', 'export'],
  process: ['⑤ 核对切割参数', '步骤 5 / 5 · 核对切割参数', null, 'machine'],
  tools: ['', '进阶工具 · 按需使用', null, 'main'],
  import: ['', '导入图形或工程 · 按需使用', null, 'tools'],
});
const NEXT_NAMES = { main: '摆放并核对', export: '选择交付文件', process: '核对切割参数' };
const TALL_PREVIEW = new Set(['main', 'process', 'tools', 'import']);

export const hasContent = (layout) => layout.parts.length + layout.tray.length > 0;

// p: {state, panel, back, render}; an unknown stage changes nothing.
export function switchStage(p, id) {
  const stage = STAGES[id];
  if (!stage) return;
  const panel = p.panel;
  p.state.layer = id;
  panel.setAttribute('data-nestlayer', id);
  panel.classList.toggle('nest-tall', TALL_PREVIEW.has(id));
  for (const s of panel.querySelectorAll('[data-stage]')) s.hidden = s.getAttribute('data-stage') !== id;
  p.back.hidden = !stage[3];
  panel.querySelector('[data-nest-progress]').textContent = stage[1];
  panel.querySelector('[data-next-bar]').hidden = !stage[2];
  panel.querySelector('[data-next]').textContent = stage[2] ? '下一步：' + NEXT_NAMES[stage[2]] : '';
  panel.querySelector('.vpb').scrollTop = 0;
  p.render(false);
}

export function stageBack(p) {
  const stage = STAGES[p.state.layer];
  if (!stage || !stage[3]) return;
  p.clearAlert();
  switchStage(p, stage[3]);
}

// Leaving the material stage nests the layout on the chosen stock once.
export async function stageNext(p) {
  p.clearAlert();
  if (p.isBusy()) return;
  const id = p.state.layer;
  try {
    if (id === 'material') {
      const gap = p.nestGap();
      const stock = stockOf(p.field, '板材宽和高都要大于 0');
      if (!p.state.autoRan && hasContent(p.layout)) {
        await p.long('自动排版', 'auto', { stock, options: { gap, rotations: p.rotations() } });
        p.select(p.layout.parts[0] ? p.layout.parts[0].id : null);
      }
    }
    switchStage(p, STAGES[id][2]);
  } catch (e) {
    if (e instanceof WorkStopped) p.render(false);
    else p.report(e);
  }
}
