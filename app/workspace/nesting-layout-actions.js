// The panel's layout actions by name: each a small function over the
// panel's state (see nesting-ui.js) that changes the layout and says so.
import { generateProgram, optimizeLayout } from './nesting-deliveries.js';
import { errorText } from './nesting-workgroups.js';
import { WorkStopped } from './nesting-work.js';
import { SheetMachineConfig } from '../manufacturing/machine-config.js';

// The automatic nesting's toast and status texts from the engine's answer:
// `placed` is the number of parts on the sheet, `utilization` the sheet's
// measure ({ratio, …}), `unplaced` the ids left in the tray.
export function autoReport(result, approxCount) {
  const placed = Number.isInteger(result.placed) ? result.placed : 0;
  const ratio = result.utilization && Number.isFinite(result.utilization.ratio) ? result.utilization.ratio : 0;
  const pct = (ratio * 100).toFixed(1);
  const unplaced = Array.isArray(result.unplaced) ? result.unplaced.length : 0;
  const lost = unplaced ? '；放不下 ' + unplaced + ' 件，已留在下方待放组件中' : '';
  let split = '';
  if (result.setsSplit > 0) {
    split = '；整套按板宽减页成 ' + result.setRanges + ' 段（页序号见各片标注）'
      + (result.touching ? '：同排几段紧贴，导出前请把「零件间距」设为不小于割缝，或开共边切割' : '');
  }
  const oversize = Array.isArray(result.oversize) ? result.oversize : [];
  const over = oversize.length ? '；警告：' + oversize.map((o) => '第 ' + o.page + ' 页宽 ' + Number(o.width).toFixed(1) + 'mm').join('、')
    + ' 单页就超过板宽，没法再减，请换板或改分份' : '';
  return {
    toast: '已排 ' + placed + ' 件，利用率 ' + pct + '%' + split + lost,
    information: placed > 0 && !oversize.length,
    status: '自动排版完成：板内 ' + placed + ' 件（利用率 ' + pct + '%），待放 ' + unplaced + ' 件' + split
      + (approxCount ? '，其中 ' + approxCount + ' 件按包围盒估算' : '')
      + '。按住样例可以拖动微调，拖动时重叠或出板会自动弹回。' + over,
  };
}

function selectedOnSheet(ctx) {
  const id = ctx.getSelected();
  if (!id || !ctx.layout.parts.some((part) => part.id === id)) throw new Error('请先点选板上的构件');
  return id;
}

const firstPartId = (layout) => (layout.parts[0] ? layout.parts[0].id : null);

const number = (ctx, key) => (ctx.field(key).value.trim() === '' ? NaN : Number(ctx.field(key).value));

// What the optimisation did, and whether the device program can be made now.
function optimizeNotes(report, machine, commonEdge) {
  const notes = [];
  if (report.closed) notes.push('封闭开轮廓 ' + report.closed + ' 处');
  const open = Array.isArray(report.remainingOpen) ? report.remainingOpen.length : 0;
  if (open) notes.push('仍有 ' + open + ' 条开轮廓端点间距超过 1 mm');
  if (report.overlapCheckError) notes.push('轮廓检查未通过：' + report.overlapCheckError);
  if (report.commonEdge) notes.push('已开共边一刀（共用边 ' + report.sharedEdges + ' 段）');
  else if (report.sharedEdges && machine.kerf > 0) notes.push('有共用边，但非零割缝不能和共边同时使用');
  else if (report.sharedEdges) notes.push('有共用边 ' + report.sharedEdges + ' 段，但检测到零件重叠，未开共边');
  if (commonEdge) notes.push('导出时自动丢弃 0.002 mm 以下的碎线');
  return notes;
}

async function optimizeAction(ctx) {
  const machine = ctx.settings.readMachine();
  const report = await optimizeLayout(ctx, machine);
  ctx.settings.persist(machine);
  ctx.syncFields();
  ctx.render(false);
  let failure = null;
  try {
    await generateProgram(ctx, machine);
  } catch (e) {
    if (e instanceof WorkStopped) throw e;
    failure = errorText(e);
  }
  const notes = optimizeNotes(report, machine, ctx.layout.commonEdge);
  ctx.setStatus(ctx.escape('排版优化：' + notes.join('；') + (failure !== null ? '。设备程序仍无法生成：' + failure : '。设备程序可以生成，请继续校核。')));
  if (failure !== null) ctx.toast('优化后仍无法生成：' + failure, 1);
  else ctx.toast('已优化，设备程序可以生成');
}

async function autoAction(ctx) {
  const width = Number(ctx.field('width').value);
  const height = Number(ctx.field('length').value);
  if (!(Number.isFinite(width) && width > 0 && Number.isFinite(height) && height > 0)) {
    throw new Error('请先填写材料规格：板材宽和高都要大于 0');
  }
  const result = await ctx.long('自动排版', 'auto', { stock: { width, height }, options: ctx.nestOptions() });
  ctx.state.approxIds = new Set(result.approx || []);
  const report = autoReport(result, ctx.state.approxIds.size);
  ctx.toast(report.toast, !report.information);
  ctx.render(false);
  ctx.setStatus(ctx.escape(report.status));
}

function shareEdges(ctx) {
  const onSheet = new Set(ctx.layout.parts.map((part) => part.id));
  const ids = [...ctx.picked].filter((id) => onSheet.has(id));
  if (ids.length < 2) throw new Error('请先在板材上框选至少两个零件（打开上面的「框选共边」）');
  const count = ctx.session.act('share-edges', { ids });
  ctx.syncFields();
  ctx.render(false);
  ctx.toast('已把 ' + (typeof count === 'number' ? count : ids.length) + ' 件共边贴紧：' + ids.join('、') + '；共边切割已打开');
}

function undo(ctx) {
  if (ctx.session.undo()) {
    ctx.syncFields();
    ctx.settings.persist(ctx.layout.machine ? new SheetMachineConfig(ctx.layout.machine) : null, true);
    ctx.settings.restore();
  } else {
    ctx.toast('当前没有可撤销的操作');
  }
  ctx.render(false);
}

function duplicateSelected(ctx) {
  const id = selectedOnSheet(ctx);
  const r = ctx.session.act('duplicate', { id, gap: ctx.nestGap() });
  const newId = r && (r.id || r.partId);
  if (newId) ctx.select(newId);
  ctx.render(false);
  if (r && r.placed) ctx.toast('已向上复制 1 件：' + id + ' → ' + newId);
  else ctx.toast('上方空间不足，复制件已放入待放组件：' + newId, 1);
}

function deleteSelected(ctx) {
  const id = selectedOnSheet(ctx);
  ctx.session.act('delete', { id });
  ctx.select(firstPartId(ctx.layout));
  ctx.render(false);
  ctx.toast('已删除 ' + id);
}

function deleteComponent(ctx) {
  const id = selectedOnSheet(ctx);
  const n = ctx.session.act('delete-component', { id });
  ctx.select(firstPartId(ctx.layout));
  ctx.render(false);
  ctx.toast('已删除整套构件，共 ' + (typeof n === 'number' ? n : (n && n.count)) + ' 片');
}

async function batch(ctx) {
  const id = selectedOnSheet(ctx);
  await ctx.long('批量制造', 'batch', {
    id, options: { count: number(ctx, 'batchCount'), columns: number(ctx, 'batchColumns'), stepX: number(ctx, 'batchStepX'), stepY: number(ctx, 'batchStepY') },
    nestOptions: ctx.nestOptions(),
  });
  ctx.render(false);
}

function split(ctx) {
  const id = selectedOnSheet(ctx);
  const r = ctx.session.act('split', { id, line: { x: number(ctx, 'splitX'), y: number(ctx, 'splitY'), angle: number(ctx, 'splitAngle') } });
  const first = Array.isArray(r) ? r[0] : (r && r.ids ? r.ids[0] : null);
  if (first) ctx.select(typeof first === 'string' ? first : first.id);
  ctx.render(false);
}

// A mirror ('mx') or a turn by degrees ('r90', 'r-90') of the selected part.
export function turnSelected(ctx, action) {
  const id = ctx.getSelected();
  if (!id || !ctx.layout.part(id)) throw new Error('请先导入零件');
  if (action === 'mx') ctx.session.act('mirror', { id, axis: 'x' });
  else if (/^r-?\d+(\.\d+)?$/.test(action)) ctx.session.act('rotate', { id, angle: ctx.layout.part(id).transform.angle + Number(action.slice(1)) });
  else throw new Error('未知排版操作：' + action);
  ctx.render(false);
}

export const LAYOUT_ACTIONS = Object.freeze({
  'share-edges': shareEdges,
  'pick-clear': (ctx) => { ctx.picked.clear(); ctx.render(false); },
  fullscreen: (ctx) => ctx.openFullscreen(),
  undo,
  'duplicate-selected': duplicateSelected,
  'delete-selected': deleteSelected,
  'delete-component': deleteComponent,
  auto: autoAction,
  optimize: optimizeAction,
  batch,
  split,
  'add-current': (ctx) => ctx.addCurrent(),
  'import-confirm': (ctx) => ctx.importAction('import-confirm'),
  'import-cancel': (ctx) => ctx.importAction('import-cancel'),
});
