// The panel's three deliveries: the layout DXF, the device program (with
// one optimise-and-retry) and the layout project, each checked first.
import { outsideSheet } from './nesting-view.js';
import { errorText } from './nesting-workgroups.js';
import { WorkStopped } from './nesting-work.js';
import { outputSettings } from './nesting-settings.js';
import { stamp } from '../calculator/file-names.js';
import { OVFileDelivery } from '../platform/file-delivery.js';
import { OVNestingModel } from '../manufacturing/nesting-model.js';
import { OVExportFormats } from '../documents/export-formats.js';

const RETRY_TRIGGERS = ['重复切割边', '小于设备坐标精度', '切割路径不连续', '没有选中可切割'];

const fileDate = () => stamp().slice(0, 5);

// ctx: the panel's state (see nesting-ui.js): layout, state, session, settings,
// ask, long, generate, setStatus, escape, syncFields, render, toast.

async function saveManufacturingFile(ctx, name, mime, data) {
  const result = await OVFileDelivery.save(name, mime, data);
  if (!result || !result.ok) throw new Error('文件未保存：' + ((result && result.err) || '未知错误'));
  ctx.setStatus(ctx.escape(OVFileDelivery.message(result, name) + '。设备文件仍须校核并空运行。'));
}

// Checks 1 and 2 on the layout of the moment: every placed part inside the sheet, and one at least.
export function sheetChecks(layout) {
  const placed = layout.parts.length ? layout.outlines() : [];
  const stock = layout.stock;
  const outside = placed.filter((part) => outsideSheet(part.bounds, stock));
  if (outside.length) {
    throw new Error('有 ' + outside.length + ' 件超出板材边界（' + outside.map((part) => part.id).join('、') + '）：请重新自动排版或调整板材规格，再导出');
  }
  if (!placed.length) throw new Error('没有可导出的零件');
  return placed;
}

function mismatchCheck(layout, machine) {
  const review = OVNestingModel.manufacturingMaterialReview(layout, machine);
  if (review.mismatch.length) {
    throw new Error('板上 ' + review.mismatch.length + ' 片的材料或板厚与设备设置不一致，请在设备参数中核对后再导出');
  }
  return review;
}

// The confirmations a delivery asks for; false once one is declined.
async function confirmed(ctx, placed) {
  const layout = ctx.layout;
  const summary = OVNestingModel.productionSummary(layout);
  if (summary.incomplete > 0 && !(await ctx.ask('有 ' + summary.incomplete + ' 套构件缺少下料片，本次导出只能切割现有板上图形。继续导出？'))) return false;
  if (layout.tray.length && !(await ctx.ask('还有 ' + layout.tray.length + ' 件在待放组件中，本次文件只包含板上的 ' + placed.length + ' 件。继续导出？'))) return false;
  const review = mismatchCheck(layout, ctx.settings.readMachine());
  return !(review.unknown.length && !(await ctx.ask('板上 ' + review.unknown.length + ' 片缺少材料或板厚记录。请确认实际板材与设备设置一致后再导出。')));
}

// kind: 'dxf' or 'txt'.
export async function deliver(ctx, kind) {
  if (!(await confirmed(ctx, sheetChecks(ctx.layout)))) return;
  // The layout may have changed while a confirmation was open: check it again as it is now.
  sheetChecks(ctx.layout);
  const machine = ctx.settings.readMachine();
  mismatchCheck(ctx.layout, machine);
  ctx.settings.persist(machine);
  const file = kind === 'dxf'
    ? await ctx.generate('生成排版 DXF', 'dxf', outputSettings(ctx.layout, machine))
    : await programWithRetry(ctx, machine);
  await saveManufacturingFile(ctx, '排版-' + fileDate() + '.' + file.extension, file.mime, file.data);
}

export const generateProgram = (ctx, machine) => ctx.generate('生成设备程序', 'program', outputSettings(ctx.layout, machine));

const optimizeArgs = (machine) => ({ tolerance: 1, enableCommonEdge: !(machine.kerf > 0) });
export const optimizeLayout = (ctx, machine) => ctx.long('排版优化', 'optimize', optimizeArgs(machine));

function optimizedChanges(report) {
  const changes = [];
  if (report.commonEdge) changes.push('共边一刀');
  if (report.closed) changes.push('封闭开轮廓 ' + report.closed + ' 处');
  changes.push('清理碎线');
  return changes;
}

// One optimise-and-retry when the machine-path checks name a fixable fault;
// the optimisation is one undo step and is taken back when the retry fails too.
async function programWithRetry(ctx, machine) {
  try {
    return await generateProgram(ctx, machine);
  } catch (first) {
    if (first instanceof WorkStopped) throw first;
    const message = errorText(first);
    if (!RETRY_TRIGGERS.some((t) => message.includes(t))) throw first;
    const steps = ctx.state.history.length;
    const report = await optimizeLayout(ctx, machine);
    let file;
    try {
      file = await generateProgram(ctx, machine);
    } catch (second) {
      if (ctx.state.history.length > steps) ctx.session.undo();
      ctx.syncFields();
      ctx.render(false);
      if (second instanceof WorkStopped) throw second;
      throw new Error('设备程序无法生成：' + message + '；自动优化后仍失败：' + errorText(second));
    }
    ctx.syncFields();
    ctx.render(false);
    ctx.toast('已自动优化排版（' + optimizedChanges(report).join('、') + '）后生成设备程序');
    return file;
  }
}

export async function saveProject(ctx) {
  const file = OVExportFormats.generate('nesting-project', { layout: ctx.layout });
  ctx.settings.persist(ctx.settings.readMachine());
  await saveManufacturingFile(ctx, '排版工程-' + fileDate() + '.' + file.extension, file.mime, file.data);
}
