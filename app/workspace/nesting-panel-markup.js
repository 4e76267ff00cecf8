// The nesting panel's markup: the head lines, the preview, the tray and the
// stages, built once per opening with every inserted text escaped.
import { machineStageMarkup, processStageMarkup } from './nesting-settings.js';
import { templatesMarkup } from './nesting-workgroups.js';
import { esc } from '../calculator/main-state.js';
import { OVExportFormats } from '../documents/export-formats.js';

export const STOCK = Object.freeze({ width: 1500, height: 3000 });
export const PRESETS = [[1000, 2000], [1220, 2440], [1250, 2500], [1500, 3000], [1500, 6000], [2000, 4000], [1000, 6000]];

function stageMarkup() {
  const presetOptions = '<option value="">选择常用规格…</option>' + PRESETS.map(([w, h], i) => '<option value="' + i + '">'
    + w + ' × ' + h + ' mm</option>').join('');
  const num = (key, label, value, extra) => '<label class="fld"><span class="lb">' + label + '</span><input id="nest-' + key
    + '" type="number" inputmode="decimal" step="any" value="' + value + '"' + (extra || '') + '></label>';
  const formats = OVExportFormats.list('nesting', 'AUTO').map((f) => '<button type="button" data-nest="' + f.action + '"'
    + (f.action === 'dxf' ? ' class="nest-primary"' : '') + '>' + esc(f.label) + ' · ' + esc(f.hint) + '</button>').join('');
  return '<section data-stage="main" hidden>'
    + '<div class="nest-row"><button type="button" data-nest="fullscreen">全屏调整排版</button><button type="button" data-nest="undo">撤销上一步</button></div>'
    + '<div class="nest-row"><button type="button" data-nest="delete-selected">删除板上选中的下料片</button>'
    + '<button type="button" data-nest="delete-component" hidden>删除选中的整套构件</button></div>'
    + '<p class="exnote">已按材料规格自动排版。双击上方板材全屏调整；单指拖构件，重叠或出板会弹回。调整后自动保存。</p>'
    + '<div data-wg-library></div>'
    + '<details class="nest-block"><summary>切割顺序 · 框选共边</summary><p class="exnote">切割顺序按套分组：一套（或半套）切完再切下一套；套与套按先下后上、同排从左到右。每套先切中间（内部开线/孔），再切外边；中间段和外边段内部也按先下后上、从左到右。共边产生的分叉保持断开。此处编号 = 图上编号 = TXT 的 PATH 编号；每行的「提前 / 推后」可手动改顺序（随排版工程保存）。</p>'
    + '<label class="nest-switch"><input type="checkbox" id="nest-pick"> 框选共边（多选）</label>'
    + '<div class="nest-row"><button type="button" data-nest="share-edges" data-share-label>共边贴紧（0 件）</button><button type="button" data-nest="pick-clear">清空</button></div>'
    + '<p class="exnote">打开「框选共边」后在板上点选多个零件（拖动仍是移动），再点「共边贴紧」，把直边贴成一条线、一起切一刀。</p>'
    + '<ol class="nest-order-list" data-cut-order></ol></details>'
    + '<button type="button" class="nest-link" data-nest="layer-tools">更多工具<small>批量、剪切与导入工程</small></button></section>'
    + '<section data-stage="material" hidden>'
    + '<label class="fld"><span class="lb">常用板尺寸（点一下同时填宽和高，也可以直接改下面）</span><select id="nest-preset">' + presetOptions + '</select></label>'
    + num('width', '板宽', STOCK.width) + num('length', '板长', STOCK.height)
    + num('gap', '零件间距（mm）', 0, ' min="0"')
    + '<p class="exnote">样例之间留这么多（板边不留空，贴边排最省料；要留边就把样例往里拖）。0 表示允许紧贴，切割时应不小于割缝宽度。</p>'
    + '<label class="nest-switch"><input type="checkbox" id="nest-rotate" checked> 自动排版允许旋转 90°<small>旋转通常能排得更满；关闭则保持样例当前方向</small></label></section>'
    + '<section data-stage="export" hidden>' + formats
    + '<label class="nest-switch"><input type="checkbox" id="nest-commonEdge"> 共边切割<small>开启后 DXF 与设备文件同步使用共边路径。</small></label></section>'
    + '<section data-stage="machine" hidden>' + machineStageMarkup(esc, templatesMarkup()) + '</section>'
    + '<section data-stage="process" hidden>' + processStageMarkup(esc) + '</section>'
    + '<section data-stage="tools" hidden>'
    + '<details class="nest-block"><summary>批量制造</summary><p class="exnote">以选中的零件为原件复制；复制件随后与板上、待放组件一起重新排版，一次撤销可全部去掉，单次最多 100 件。</p>'
    + num('batchCount', '新增数量（不含原件）', 5, ' step="1"') + num('batchColumns', '每行列数（含原件）', 3, ' step="1"')
    + num('batchStepX', 'X 步距（mm）', 200) + num('batchStepY', 'Y 步距（mm）', 200)
    + '<button type="button" data-nest="batch">生成批量零件组</button></details>'
    + '<details class="nest-block" data-split-block><summary>几何剪切：按直线分成两组</summary><p class="exnote">输入板材坐标中的线上一点与方向角：0°水平、90°竖直。闭合轮廓补齐剪切边，保留孔洞；开线只分段。操作会改变下料形状，可撤销。预览中的虚线为剪切线。</p>'
    + num('splitX', '剪切线经过 X（mm）', 750) + num('splitY', '剪切线经过 Y（mm）', 1500) + num('splitAngle', '剪切线方向（°）', 90)
    + '<button type="button" data-nest="split">按直线剪开当前零件组</button></details>'
    + '<button type="button" class="nest-link" data-nest="layer-import">导入 DXF / 排版工程<small>追加图形或恢复保存的工程</small></button></section>'
    + '<section data-stage="import" hidden><p class="exnote" data-source-note></p>'
    + filePick('追加 DXF R12（毫米）', '选择 DXF 文件', 'accept=".dxf" data-dxf-file')
    + '<p class="exnote" data-import-progress hidden></p><div class="nest-block" data-import-review hidden></div>'
    + filePick('打开排版工程（替换当前排版，可撤销）', '选择工程文件', 'accept=".json,application/json" data-project-file')
    + '<button type="button" data-nest="add-current" data-add-current>加入当前完整构件 1 套</button></section>';
}

// A file field in the page's own words: the browser's button would read in
// the browser's language ("Choose File"), so the input stays in the label,
// focusable but unseen, and the label shows a button of ours.
function filePick(label, button, inputAttributes) {
  return '<label class="fld filepick"><span class="lb">' + label + '</span><input type="file" ' + inputAttributes + '>'
    + '<span class="filebtn" aria-hidden="true">' + button + '</span></label>';
}

export function panelMarkup() {
  return '<div class="nest-ws"><p class="nest-alert" role="alert" data-nest-alert hidden></p><p class="nest-progress" role="status" data-nest-progress></p>'
    + '<div class="nest-busy" data-nest-busy hidden><span data-busy-text></span><button type="button" data-busy-stop>停止</button></div>'
    + '<p class="nest-summary" data-nest-summary hidden></p>'
    + '<p class="nest-save"><span data-save-line>排版尚未保存</span> <button type="button" data-save-retry hidden>重试自动保存</button></p>'
    + '<div class="nest-preview" data-nest-preview role="img" aria-label="排版预览，双击全屏，单指拖动构件" title="双击全屏；单指拖构件；重叠或出板会弹回"></div>'
    + '<details class="nest-tray" data-nest-tray hidden><summary data-tray-title></summary><ul data-tray-list></ul></details></div>'
    + '<div class="nest-stages">' + stageMarkup() + '</div>'
    + '<p class="nest-status" role="status" data-nest-status></p>'
    + '<div class="nest-nextbar" data-next-bar data-toast-clear><button type="button" class="nest-primary" data-next></button></div>';
}
