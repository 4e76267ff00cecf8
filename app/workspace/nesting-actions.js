// The nesting panel's action dispatcher and its three deliveries: the layout
// DXF, the device program and the layout project.
import { outsideSheet } from './nesting-view.js';
import { templateAction, errorText } from './nesting-workgroups.js';
import { WorkStopped } from './nesting-work.js';
import { outputSettings as layoutOutputSettings } from './nesting-settings.js';
import { stamp } from '../calculator/file-names.js';
import { OVFileDelivery } from '../platform/file-delivery.js';
import { OVNestingModel } from '../manufacturing/nesting-model.js';
import { SheetMachineConfig } from '../manufacturing/machine-config.js';
import { OVExportFormats } from '../documents/export-formats.js';

const RETRY_TRIGGERS = ['重复切割边', '小于设备坐标精度', '切割路径不连续', '没有选中可切割'];

const fileDate = () => stamp().slice(0, 5);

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

export function createActions(ctx) {
  const { layout, state, panel } = ctx;

  const selectedOnSheet = () => {
    const id = ctx.getSelected();
    if (!id || !layout.parts.some((p) => p.id === id)) throw new Error('请先点选板上的构件');
    return id;
  };

  const firstPartId = () => (layout.parts[0] ? layout.parts[0].id : null);

  const outputSettings = (machine) => layoutOutputSettings(layout, machine);

  async function saveManufacturingFile(name, mime, data) {
    const result = await OVFileDelivery.save(name, mime, data);
    if (!result || !result.ok) throw new Error('文件未保存：' + ((result && result.err) || '未知错误'));
    ctx.setStatus(ctx.escape(OVFileDelivery.message(result, name) + '。设备文件仍须校核并空运行。'));
  }

  // Checks 1 and 2, and the settings mismatch, on the layout of the moment.
  function sheetChecks() {
    const placed = layout.parts.length ? layout.outlines() : [];
    const stock = layout.stock;
    const outside = placed.filter((p) => outsideSheet(p.bounds, stock));
    if (outside.length) {
      throw new Error('有 ' + outside.length + ' 件超出板材边界（' + outside.map((p) => p.id).join('、') + '）：请重新自动排版或调整板材规格，再导出');
    }
    if (!placed.length) throw new Error('没有可导出的零件');
    return placed;
  }

  function mismatchCheck(machine) {
    const review = OVNestingModel.manufacturingMaterialReview(layout, machine);
    if (review.mismatch.length) {
      throw new Error('板上 ' + review.mismatch.length + ' 片的材料或板厚与设备设置不一致，请在设备参数中核对后再导出');
    }
    return review;
  }

  async function deliver(kind) {
    const placed = sheetChecks();
    const summary = OVNestingModel.productionSummary(layout);
    if (summary.incomplete > 0 && !(await ctx.ask('有 ' + summary.incomplete + ' 套构件缺少下料片，本次导出只能切割现有板上图形。继续导出？'))) return;
    if (layout.tray.length && !(await ctx.ask('还有 ' + layout.tray.length + ' 件在待放组件中，本次文件只包含板上的 ' + placed.length + ' 件。继续导出？'))) return;
    let machine = ctx.settings.readMachine();
    const review = mismatchCheck(machine);
    if (review.unknown.length && !(await ctx.ask('板上 ' + review.unknown.length + ' 片缺少材料或板厚记录。请确认实际板材与设备设置一致后再导出。'))) return;
    // The layout may have changed while a confirmation was open: check it again as it is now.
    sheetChecks();
    machine = ctx.settings.readMachine();
    mismatchCheck(machine);
    ctx.settings.persist(machine);
    const file = kind === 'dxf'
      ? await ctx.generate('生成排版 DXF', 'dxf', outputSettings(machine))
      : await programWithRetry(machine);
    await saveManufacturingFile('排版-' + fileDate() + '.' + file.extension, file.mime, file.data);
  }

  const generateProgram = (machine) => ctx.generate('生成设备程序', 'program', outputSettings(machine));

  // One optimise-and-retry when the machine-path checks name a fixable fault;
  // the optimisation is one undo step and is taken back when the retry fails too.
  async function programWithRetry(machine) {
    try {
      return await generateProgram(machine);
    } catch (first) {
      if (first instanceof WorkStopped) throw first;
      const message = errorText(first);
      if (!RETRY_TRIGGERS.some((t) => message.includes(t))) throw first;
      const steps = state.history.length;
      const report = await ctx.long('排版优化', 'optimize', { tolerance: 1, enableCommonEdge: !(machine.kerf > 0) });
      let file;
      try {
        file = await generateProgram(machine);
      } catch (second) {
        if (state.history.length > steps) ctx.session.undo();
        ctx.syncFields();
        ctx.render(false);
        if (second instanceof WorkStopped) throw second;
        throw new Error('设备程序无法生成：' + message + '；自动优化后仍失败：' + errorText(second));
      }
      ctx.syncFields();
      ctx.render(false);
      const changes = [];
      if (report.commonEdge) changes.push('共边一刀');
      if (report.closed) changes.push('封闭开轮廓 ' + report.closed + ' 处');
      changes.push('清理碎线');
      ctx.toast('已自动优化排版（' + changes.join('、') + '）后生成设备程序');
      return file;
    }
  }

  async function saveProject() {
    const file = OVExportFormats.generate('nesting-project', { layout });
    ctx.settings.persist(ctx.settings.readMachine());
    await saveManufacturingFile('排版工程-' + fileDate() + '.' + file.extension, file.mime, file.data);
  }

  async function optimizeAction() {
    const machine = ctx.settings.readMachine();
    const report = await ctx.long('排版优化', 'optimize', { tolerance: 1, enableCommonEdge: !(machine.kerf > 0) });
    ctx.settings.persist(machine);
    ctx.syncFields();
    ctx.render(false);
    let failure = null;
    try {
      await generateProgram(machine);
    } catch (e) {
      if (e instanceof WorkStopped) throw e;
      failure = errorText(e);
    }
    const notes = [];
    if (report.closed) notes.push('封闭开轮廓 ' + report.closed + ' 处');
    const open = Array.isArray(report.remainingOpen) ? report.remainingOpen.length : 0;
    if (open) notes.push('仍有 ' + open + ' 条开轮廓端点间距超过 1 mm');
    if (report.overlapCheckError) notes.push('轮廓检查未通过：' + report.overlapCheckError);
    if (report.commonEdge) notes.push('已开共边一刀（共用边 ' + report.sharedEdges + ' 段）');
    else if (report.sharedEdges && machine.kerf > 0) notes.push('有共用边，但非零割缝不能和共边同时使用');
    else if (report.sharedEdges) notes.push('有共用边 ' + report.sharedEdges + ' 段，但检测到零件重叠，未开共边');
    if (layout.commonEdge) notes.push('导出时自动丢弃 0.002 mm 以下的碎线');
    ctx.setStatus(ctx.escape('排版优化：' + notes.join('；') + (failure !== null ? '。设备程序仍无法生成：' + failure : '。设备程序可以生成，请继续校核。')));
    if (failure !== null) ctx.toast('优化后仍无法生成：' + failure, 1);
    else ctx.toast('已优化，设备程序可以生成');
  }

  async function autoAction() {
    const width = Number(ctx.field('width').value);
    const height = Number(ctx.field('length').value);
    if (!(Number.isFinite(width) && width > 0 && Number.isFinite(height) && height > 0)) {
      throw new Error('请先填写材料规格：板材宽和高都要大于 0');
    }
    const result = await ctx.long('自动排版', 'auto', { stock: { width, height }, options: ctx.nestOptions() });
    state.approxIds = new Set(result.approx || []);
    const report = autoReport(result, state.approxIds.size);
    ctx.toast(report.toast, !report.information);
    ctx.render(false);
    ctx.setStatus(ctx.escape(report.status));
  }

  const number = (key) => (ctx.field(key).value.trim() === '' ? NaN : Number(ctx.field(key).value));

  async function layoutAction(action) {
    const act = ctx.session.act;
    switch (action) {
      case 'share-edges': {
        const onSheet = new Set(layout.parts.map((p) => p.id));
        const ids = [...ctx.picked].filter((id) => onSheet.has(id));
        if (ids.length < 2) throw new Error('请先在板材上框选至少两个零件（打开上面的「框选共边」）');
        const count = act('share-edges', { ids });
        ctx.syncFields();
        ctx.render(false);
        ctx.toast('已把 ' + (typeof count === 'number' ? count : ids.length) + ' 件共边贴紧：' + ids.join('、') + '；共边切割已打开');
        return;
      }
      case 'pick-clear':
        ctx.picked.clear();
        ctx.render(false);
        return;
      case 'fullscreen':
        ctx.openFullscreen();
        return;
      case 'undo':
        if (ctx.session.undo()) {
          ctx.syncFields();
          ctx.settings.persist(layout.machine ? new SheetMachineConfig(layout.machine) : null, true);
          ctx.settings.restore();
        } else {
          ctx.toast('当前没有可撤销的操作');
        }
        ctx.render(false);
        return;
      case 'duplicate-selected': {
        const id = selectedOnSheet();
        const r = act('duplicate', { id, gap: ctx.nestGap() });
        const newId = r && (r.id || r.partId);
        if (newId) ctx.select(newId);
        ctx.render(false);
        if (r && r.placed) ctx.toast('已向上复制 1 件：' + id + ' → ' + newId);
        else ctx.toast('上方空间不足，复制件已放入待放组件：' + newId, 1);
        return;
      }
      case 'delete-selected': {
        const id = selectedOnSheet();
        act('delete', { id });
        ctx.select(firstPartId());
        ctx.render(false);
        ctx.toast('已删除 ' + id);
        return;
      }
      case 'delete-component': {
        const id = selectedOnSheet();
        const n = act('delete-component', { id });
        ctx.select(firstPartId());
        ctx.render(false);
        ctx.toast('已删除整套构件，共 ' + (typeof n === 'number' ? n : (n && n.count)) + ' 片');
        return;
      }
      case 'auto':
        await autoAction();
        return;
      case 'optimize':
        await optimizeAction();
        return;
      case 'batch': {
        const id = selectedOnSheet();
        await ctx.long('批量制造', 'batch', {
          id, options: { count: number('batchCount'), columns: number('batchColumns'), stepX: number('batchStepX'), stepY: number('batchStepY') },
          nestOptions: ctx.nestOptions(),
        });
        ctx.render(false);
        return;
      }
      case 'split': {
        const id = selectedOnSheet();
        const r = act('split', { id, line: { x: number('splitX'), y: number('splitY'), angle: number('splitAngle') } });
        const first = Array.isArray(r) ? r[0] : (r && r.ids ? r.ids[0] : null);
        if (first) ctx.select(typeof first === 'string' ? first : first.id);
        ctx.render(false);
        return;
      }
      case 'add-current':
        await ctx.addCurrent();
        return;
      case 'import-confirm':
      case 'import-cancel':
        await ctx.importAction(action);
        return;
      case 'project':
        await saveProject();
        return;
      case 'dxf':
      case 'txt':
        await deliver(action);
        return;
      default: {
        const id = ctx.getSelected();
        if (!id || !layout.part(id)) throw new Error('请先导入零件');
        if (action === 'mx') act('mirror', { id, axis: 'x' });
        else if (/^r-?\d+(\.\d+)?$/.test(action)) act('rotate', { id, angle: layout.part(id).transform.angle + Number(action.slice(1)) });
        else throw new Error('未知排版操作：' + action);
        ctx.render(false);
      }
    }
  }

  // Never throws: a failure goes to the status and alert lines and a toast.
  async function performNestingAction(action) {
    ctx.clearAlert();
    if (action.startsWith('layer-')) {
      ctx.switchNestLayer(action.slice(6));
      return;
    }
    if (action.startsWith('template-')) {
      const status = panel.querySelector('[data-template-status]');
      try {
        status.textContent = templateAction(action, panel, ctx.settings);
      } catch (e) {
        status.textContent = errorText(e);
      }
      return;
    }
    if (ctx.isBusy()) return;
    try {
      await layoutAction(action);
    } catch (e) {
      if (e instanceof WorkStopped) {
        ctx.render(false);
        return;
      }
      ctx.report(e);
      ctx.toast(errorText(e), 1);
    }
  }

  return Object.freeze({ performNestingAction, sheetChecks });
}
