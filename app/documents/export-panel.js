// The single-component drawing panel: the automatic-mode machine outline as a
// 1:1 millimetre DXF or SVG, whole or cut-only, with what the cutter cares
// about (size, parts, holes) and each layer's entity count read back from the
// file itself rather than from the geometry it was written from.
import { safeName, stamp } from '../calculator/file-names.js';
import { calcOutput } from '../calculator/main-component.js';
import { EX_OV, errorText, ovOpen, toast } from '../calculator/main-feedback.js';
import { S, U, esc, mmScale, pageOf } from '../calculator/main-state.js';
import { OVExportFormats } from './export-formats.js';
import { LYRS, SheetDrawingAdapter } from '../figures/drawing-adapter.js';
import { withDxfText } from '../manufacturing/dxf-drawing.js';
import { SheetPathGeometry } from '../manufacturing/sheet-geometry.js';
import { SheetManufacturing } from '../manufacturing/sheet-manufacturing.js';
import { OVFileDelivery } from '../platform/file-delivery.js';
import { isDesktopShell } from '../platform/host.js';

const LYRCOL = Object.freeze({ cut: '#0B2E66', bend: '#C62828', roll: '#12805C', ctr: '#8CA0B3', mark: 'var(--ink-3)' });
const NO_DRAWING = '这张图导不出，先按提示改好参数';
const NO_CUT = '没有可导出的切割轮廓';

// The drawing half of the automatic exporter, used until the machine module
// provides the whole one: the automatic profile keeps CUT and BEND only.
const DRAWING_EXPORTER = Object.freeze({
  dxf: (geometry) => SheetPathGeometry.layoutDxf(geometry.layout('auto'), {}),
  svg: (geometry) => geometry.svg('auto'),
});

// An exporter stood in for the machine module's (null: the module's own).
let standInExporter = null;
export function useDrawingExporter(exporter) { standInExporter = exporter; }

function autoExporter() {
  if (standInExporter) return standInExporter;
  const m = SheetManufacturing;
  return (m && m.AutoExporter) || DRAWING_EXPORTER;
}

// The automatic-mode machine geometry of a component's output, or null.
function machineGeometry(k, out) {
  if (typeof globalThis.autoSourceGeometry === 'function') return globalThis.autoSourceGeometry(k, out);
  if (!out || out.err) return null;
  try {
    const page = pageOf(k);
    return SheetDrawingAdapter.fromOutput(out, mmScale(), null,
      { automatic: true, nestCutOnly: !!(page && page.nestCutOnly) });
  } catch (e) {
    return null;
  }
}

// A DXF text read back and counted per layer key (other layers are not
// counted), with the bounds of its CUT entities.
function summarise(txt) {
  return withDxfText(txt, (drawing) => {
    const cnt = {};
    for (const [key] of LYRS) cnt[key] = 0;
    for (const [layer, count] of drawing.layers) {
      const row = LYRS.find((r) => r[1] === layer);
      if (row) cnt[row[0]] += count;
    }
    return { txt, cnt, cutBounds: drawing.bounds({ layers: ['CUT'] }) };
  });
}

// Width and height of the CUT bounds, as text in the unit's decimals.
function sizeText(b, decimals) {
  return [b.width, b.height].map((v) => v.toFixed(decimals));
}

// Holes are the geometry's own inner contours: a circle that is the outline
// itself (a disc) is not a hole, and a polygon hole still is one.
function facts(source, full) {
  const [w, h] = sizeText(full.cutBounds, mmScale() === 1 ? 1 : 0);
  const outers = (source.outerContour || []).length;
  return { w, h, holes: (source.holes || []).length, parts: outers || (full.cnt.cut ? 1 : 0) };
}

function whereNote() {
  return isDesktopShell() ? '系统「另存为」选择位置' : '保存到手机「下载 / 沃岚钣金」';
}

function unitNote() {
  const f = mmScale();
  return ' · 当前 ' + U() + '，文件按毫米 1:1 导出' + (f !== 1 ? '（数值 ×' + f + '）' : '') + '。';
}

function layerRows(cnt) {
  return LYRS.map(([key, layer, label]) => '<tr><td><i class="sw" data-layer-swatch="' + key + '"></i>' + esc(layer)
    + '</td><td>' + esc(label) + '</td><td>' + cnt[key] + ' 条</td></tr>').join('');
}

function panelBody(d, canShare) {
  return '<p><b>' + esc(d.name) + '</b> ' + esc(d.figName) + '</p>'
    + '<p class="dxf-facts"><b>' + d.facts.w + ' × ' + d.facts.h + ' mm</b> 外包 · ' + d.facts.parts + ' 件 · '
    + d.facts.holes + ' 孔</p>'
    + '<p class="dxf-badges"><span class="bdg">1:1 毫米</span> <span class="bdg">DXF R12 / SVG</span></p>'
    + '<label class="fld wide"><span class="lb">文件名</span><input type="text" id="dxfnm" value="' + esc(safeName(d.name0)) + '"></label>'
    + '<label class="fld wide dxf-switch"><input type="checkbox" id="dxfonly"><span class="lb">只导出切割轮廓</span>'
    + '<small>给只认 CUT 层的设备软件</small></label>'
    + '<div class="acts-main"><button type="button" id="dxfgo" class="save-btn">保存 DXF</button>'
    + '<button type="button" id="svggo" class="save-btn gost">保存 SVG</button>'
    + (canShare ? '<button type="button" id="dxfshare" class="save-btn gost">分享 DXF</button>' : '') + '</div>'
    + '<p class="tip">' + whereNote() + unitNote() + '</p>'
    + '<details><summary>查看图层与格式说明</summary><table class="dxf-layers"><tbody>' + layerRows(d.full.cnt)
    + '</tbody></table><p class="tip">单构件图纸可导入 CAD；上机切割仅使用 CUT，BEND 须设为参考/不加工层。排版后请导出整板 DXF。</p></details>';
}

// Everything the panel shows, or the refusal to show as a toast.
function prepare(k) {
  const p = pageOf(k);
  if (!p) return { refusal: '请先选择构件' };
  const out = calcOutput(k);
  const source = out && !out.err ? machineGeometry(k, out) : null;
  if (!source) return { refusal: NO_DRAWING };
  // Every engine answer below comes from the page's own geometry; a failure
  // is still told in its words rather than left to break the button.
  try {
    const cutOnly = new SheetPathGeometry.SheetGeometry({ entities: source.entities.filter((e) => e.layer === 'CUT') });
    if (!cutOnly.entities.length) return { refusal: NO_CUT };
    const exporter = autoExporter();
    const full = summarise(OVExportFormats.generate('component-dxf', { exporter, geometry: source }).data);
    const cut = summarise(OVExportFormats.generate('component-dxf', { exporter, geometry: cutOnly }).data);
    if (!full.cnt.cut) return { refusal: NO_CUT };
    return {
      name: p.name, figName: out.figName || '', exporter, source, cutOnly, full, cut,
      name0: p.name + '-图纸-' + stamp().slice(0, 5),
      facts: facts(source, full),
    };
  } catch (e) {
    return { refusal: errorText(e) };
  }
}

function openDxfSheet() {
  const d = prepare(S.cur);
  if (d.refusal) {
    toast(d.refusal, true);
    return;
  }
  ovOpen('导出图纸', panelBody(d, OVFileDelivery.canShare()));
  const panel = EX_OV;
  panel.setAttribute('data-export-kind', 'drawing');
  for (const sw of panel.querySelectorAll('[data-layer-swatch]')) sw.style.background = LYRCOL[sw.getAttribute('data-layer-swatch')];

  // Read at each press, so a switch flipped or a name typed after opening
  // counts. The extension goes through safeName too, so the whole name
  // stays within what the desktop save command accepts.
  function choice() {
    const only = panel.querySelector('#dxfonly').checked;
    const typed = panel.querySelector('#dxfnm').value.trim();
    return {
      summary: only ? d.cut : d.full,
      geometry: only ? d.cutOnly : d.source,
      fileName: (ext) => safeName(typed || d.name0, '.' + ext),
    };
  }

  async function saveDxf() {
    const c = choice();
    const kind = OVExportFormats.file('component-dxf');
    const name = c.fileName(kind.extension);
    const result = await OVFileDelivery.save(name, kind.mime, c.summary.txt);
    if (!result.ok) {
      if (OVFileDelivery.cancelled(result)) toast(OVFileDelivery.CANCELLED_NOTE);
      else toast('导出失败：' + result.err, true);
      return;
    }
    const n = c.summary.cnt;
    toast(OVFileDelivery.message(result, name) + '（切割 ' + n.cut + ' 条、折弯 ' + n.bend + ' 条、滚压 ' + n.roll
      + ' 条、中心线 ' + n.ctr + ' 条）');
  }

  async function saveSvg() {
    const c = choice();
    let file;
    try {
      file = OVExportFormats.generate('component-svg', { exporter: d.exporter, geometry: c.geometry });
    } catch (e) {
      toast('SVG导出失败：' + errorText(e), true);
      return;
    }
    const name = c.fileName(file.extension);
    const result = await OVFileDelivery.save(name, file.mime, file.data);
    if (result.ok) toast(OVFileDelivery.message(result, name));
    else if (OVFileDelivery.cancelled(result)) toast(OVFileDelivery.CANCELLED_NOTE);
    else toast('SVG导出失败：' + (result.err || '文件未保存'), true);
  }

  function shareDxf() {
    const c = choice();
    const result = OVFileDelivery.share(c.fileName('dxf'), 'application/octet-stream', c.summary.txt);
    if (result.ok) toast('已打开系统分享，选微信发给班组长就行');
    else if (result.err === 'no-bridge') toast('当前环境不支持系统分享，请在手机 App 里用', true);
    else toast('分享失败：' + result.err, true);
  }

  // One delivery at a time per button: the desktop dialog is modal, a
  // second press while it is up would queue a second dialog.
  function bind(id, act) {
    const button = panel.querySelector('#' + id);
    if (!button) return;
    button.addEventListener('click', async () => {
      if (button.disabled) return;
      button.disabled = true;
      try {
        await act();
      } finally {
        button.disabled = false;
      }
    });
  }
  bind('dxfgo', saveDxf);
  bind('svggo', saveSvg);
  bind('dxfshare', shareDxf);
}

export { openDxfSheet, LYRCOL };
