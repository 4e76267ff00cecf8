// The work-sheet PDF panel and its page glue: numbers from the page state's
// counter, the current component's sheet gathered from its run, generation,
// saving and sharing. A number is used only once its file was handed over.
import { safeName } from '../calculator/file-names.js';
import { calcOutput, engineRequest, fieldShownText, fieldsOf } from '../calculator/main-component.js';
import { EX_OV, ovClose, ovOpen, toast } from '../calculator/main-feedback.js';
import { HUGE_V, S, U, esc, mmScale, modeOf, pageOf, save, setWorkOrderCounter } from '../calculator/main-state.js';
import { OVExportFormats } from './export-formats.js';
import { SheetWorkOrder } from './work-order.js';
import { SheetDrawingAdapter } from '../figures/drawing-adapter.js';
import { Engine } from '../platform/engine-client.js';
import { OVFileDelivery } from '../platform/file-delivery.js';
import { isDesktopShell } from '../platform/host.js';

const SAVE_LABEL = '保存 PDF';
const SHARE_LABEL = '分享 PDF';
const BUSY_LABEL = '生成中…';

function woNext() {
  return SheetWorkOrder.nextNumber(S.wo);
}

function woCommit(no) {
  setWorkOrderCounter(SheetWorkOrder.commitNumber(S.wo, no));
  save();
}

function modeTitle(k) {
  const p = pageOf(k);
  const m = modeOf(k);
  if (!p || !p.modes || !p.modes.length || m === null) return '';
  const entry = p.modes.find((x) => String(x[0]) === m);
  return entry ? String(entry[1]) : '';
}

// Every field the page shows, in the page's words; an empty text field is left out.
function parametersOf(k) {
  return fieldsOf(k)
    .map((f) => [f.label, fieldShownText(f)])
    .filter((p) => p[1] !== '');
}

// A figure of the current run drawn for documents (no grid), in the user's unit.
function captureOf(k, which) {
  return Engine.call('figure', { request: engineRequest(k), which, tau: 0, capture: true }).capture;
}

// The flat drawing in millimetres with its numbered dimensions: the page's
// figure capture where it has one, else composed here the same way.
function flatDrawing(k, out) {
  if (typeof globalThis.figGeo === 'function') {
    const c = globalThis.figGeo(k, out);
    return c && c.geometry ? { geometry: c.geometry, dims: c.dims || [] } : null;
  }
  try {
    const capture = captureOf(k, 1);
    const direct = SheetDrawingAdapter.fromOutput(out, mmScale(), null, {});
    const composed = SheetDrawingAdapter.composeFigure(capture, mmScale(), direct, HUGE_V);
    return composed && composed.geometry ? { geometry: composed.geometry, dims: capture.dims || [] } : null;
  } catch (e) {
    return null;
  }
}

// The plan view only helps reading the sheet; one that cannot be drawn is left out.
function auxDrawing(k) {
  try {
    return SheetDrawingAdapter.toSheet(captureOf(k, 2), mmScale());
  } catch (e) {
    return null;
  }
}

async function woRender(k, no, note) {
  const out = calcOutput(k);
  if (!out || out.err) throw new Error((out && out.err && out.err[1]) || '算不出来');
  const drawing = flatDrawing(k, out);
  if (!drawing) throw new Error('作业单展开图几何无效');
  const aux = out.fig2 ? auxDrawing(k) : null;
  return SheetWorkOrder.render({
    name: pageOf(k).name, modeName: modeTitle(k), unit: U(), no, note,
    geometry: drawing.geometry, dims: drawing.dims,
    auxGeometry: aux, auxName: out.fig2Name || '俯视图',
    key: out.key || [], list: out.list || [], parameters: parametersOf(k),
    decimals: U() === 'mm' ? 1 : 2,
  });
}

async function woPdf(k, no, note) {
  const pages = await woRender(k, no, note);
  return SheetWorkOrder.pdf(pages, pageOf(k).name + ' 下料作业单 ' + no);
}

function whereNote() {
  if (isDesktopShell()) return '系统「另存为」选择位置';
  if (globalThis.OVApp && typeof globalThis.OVApp.saveFile === 'function') return '保存到手机「下载 / 沃岚钣金」';
  return '保存到浏览器下载位置';
}

function panelBody(p, no0, canShare) {
  return '<p><b>' + esc(p.name) + '</b> A4 作业单 PDF</p>'
    + '<p class="tip">图纸、尺寸与料单同页 · 本机离线生成</p>'
    + '<label class="fld wide"><span class="lb">作业单号</span><input type="text" id="wono" value="' + esc(no0) + '"></label>'
    + '<label class="fld wide"><span class="lb">管线号 / 部位（可留空）</span>'
    + '<input type="text" id="wonote" placeholder="例：3 号炉 A 段保温"></label>'
    + '<div class="acts-main"><button type="button" id="wogo" class="save-btn">' + SAVE_LABEL + '</button>'
    + (canShare ? '<button type="button" id="woshare" class="save-btn gost">' + SHARE_LABEL + '</button>' : '') + '</div>'
    + '<p class="tip">' + whereNote() + ' · 保存成功后使用作业单号。</p>'
    + '<details><summary>查看作业单内容与格式</summary>'
    + '<p>A4 竖版：展开图、图上编号尺寸、关键尺寸、料单、输入参数及下料人签字栏。可打印或分享给工人。</p></details>';
}

function openPdfSheet() {
  const k = S.cur;
  const p = pageOf(k);
  if (!p) {
    toast('请先选择构件', true);
    return;
  }
  const out = calcOutput(k);
  if (out && out.err) {
    toast('先按提示改好参数，再出作业单', true);
    return;
  }
  const no0 = woNext();
  ovOpen('保存作业单 PDF', panelBody(p, no0, OVFileDelivery.canShare()));
  const panel = EX_OV;
  panel.setAttribute('data-export-kind', 'pdf');
  const live = () => EX_OV === panel && S.cur === k;

  // The PDF of the current choice, or null when it failed (told) or came too late (dropped).
  async function generate() {
    const no = panel.querySelector('#wono').value.trim() || no0;
    const note = panel.querySelector('#wonote').value.trim();
    let file;
    try {
      file = await OVExportFormats.generate('component-pdf', { makePdf: () => woPdf(k, no, note) });
    } catch (e) {
      if (live()) toast('生成失败：' + (e && e.message !== undefined ? e.message : String(e)), true);
      return null;
    }
    if (!live()) return null;
    return { no, file, name: safeName(p.name + '-作业单-' + no, '.pdf') };
  }

  async function saveIt(made) {
    const result = await OVFileDelivery.save(made.name, made.file.mime, made.file.data);
    if (result.ok) {
      // The file exists under this number, so it is used even if the panel went away meanwhile.
      woCommit(made.no);
      if (EX_OV === panel) ovClose();
      toast(OVFileDelivery.message(result, made.name));
    } else if (OVFileDelivery.cancelled(result)) {
      toast(OVFileDelivery.CANCELLED_NOTE);
    } else {
      toast('保存失败：' + result.err, true);
    }
  }

  function shareIt(made) {
    const result = OVFileDelivery.share(made.name, made.file.mime, made.file.data);
    if (result.ok) {
      woCommit(made.no);
      toast('已打开系统分享，选微信发给班组长就行');
    } else if (result.err === 'no-bridge') {
      toast('当前环境不支持系统分享，请在手机 App 里用', true);
    } else {
      toast('分享失败：' + result.err, true);
    }
  }

  function bind(id, label, deliver) {
    const button = panel.querySelector('#' + id);
    if (!button) return;
    button.addEventListener('click', async () => {
      if (!live() || button.disabled) return;
      button.disabled = true;
      button.textContent = BUSY_LABEL;
      try {
        const made = await generate();
        if (made) await deliver(made);
      } finally {
        button.disabled = false;
        button.textContent = label;
      }
    });
  }
  bind('wogo', SAVE_LABEL, saveIt);
  bind('woshare', SHARE_LABEL, shareIt);
}

export { woNext, woCommit, woRender, woPdf, openPdfSheet };
