// The device and process stages: the cutting-machine settings of the layout,
// read from the fields into a validated configuration, stored in the layout
// and the page state, and written back into the fields.
import { POSTPROCESSORS } from '../platform/postprocessor-choices.js';

export { POSTPROCESSORS };

const LASER_NOTE = '此项记录机床光源，不改变 DXF 或 G-code 指令；光闸、功率与穿孔须在对应机端配置并核对。';

const HELP = Object.freeze({
  'plasma-fangling-f2100': '方菱 F2100B：按 ARCBRO Scout-II 2019 手册适配，不泛指全部方菱型号。使用相对 I/J、G92 X0 Y0；开始前将割炬定位在零件组原点（TXT 切割起点所选的外包框角），机端选等离子并配置穿孔时序。文件取消机端割缝补偿，避免重复补偿。',
  'plasma-cam-std': '常用标准（CAM STD WADR，师傅例 1 同格式）：默认零件组左上角对应机床 (0,0)、y 向下，可在「TXT 切割起点」改选下左 / 下右 / 上右，坐标按零件组外包框的所选角换算；G91 相对坐标，标注按 0.1 mm；M04 起切、M03 停切；(PART 1) / (PARK) / (END OF SHEET) / M30。圆弧折成弦高 ≤0.05 mm 的 G01 折线（例 1 全文只有 G00/G01）。速度写在 F 上（例 1 为 F20000.0，按现场调「通用 XY 切割速度」）。上机前用 CAM 检视核对图形方向与起点。',
  'plasma-qtplasmac': 'QtPlasmaC：在机端选择材料并配置穿孔/高度控制；此配置读取机端材料切割速度，不使用下方填写的通用 XY 速度。初始化清除 G92 偏移，使用 G54–G59.3 工件坐标；路径平滑容差 0.1 mm。圆心模式由文件显式设置，未选时为相对。',
  'plasma-hypertherm': 'Hypertherm EDGE Connect 基础轮廓：不写 F-Code，切割速度由机端 Cut Chart/工艺设置决定；下方“通用 XY 切割速度”对此模板无效。它不是含 G59 工艺选择、穿孔等参数的 XPR 全工艺程序。',
  'laser-generic': LASER_NOTE,
  'laser-cypcut': LASER_NOTE,
  'laser-custom': LASER_NOTE,
});

export const CORNER_LABELS = Object.freeze({
  'bottom-left': '下左', 'bottom-right': '下右', 'top-left': '上左', 'top-right': '上右',
});

export function cornerLabel(corner) {
  return Object.prototype.hasOwnProperty.call(CORNER_LABELS, corner) ? CORNER_LABELS[corner] : '下左';
}

export function defaultCorner(postprocessor) {
  return postprocessor === 'plasma-cam-std' ? 'top-left' : 'bottom-left';
}

// [setting, label, control, choices or limits, initial]; the field of `key` is "nest-" + key.
export const MACHINE_FIELDS = Object.freeze([
  ['material', '材料', 'select', [['galvanized', '镀锌板'], ['304', '304 不锈钢'], ['aluminum', '铝板']], 'galvanized'],
  ['thickness', '板厚（mm）', 'number', { min: 0 }, '1'],
  ['postprocessor', '设备后处理', 'select', POSTPROCESSORS, 'plasma-generic'],
  ['startCorner', 'TXT 切割起点 / 机器原点', 'select', [['bottom-left', '下左 · 零件组左下角'],
    ['bottom-right', '下右 · 零件组右下角'], ['top-left', '上左 · 零件组左上角'], ['top-right', '上右 · 零件组右上角']], ''],
  ['laserSource', '激光光源（设备模板）', 'select', [['', '未指定'], ['fiber', '光纤激光'], ['co2', 'CO₂ 激光']], ''],
  ['speed', '通用 XY 切割速度（mm/min）', 'number', { min: 1 }, '1200'],
  ['kerf', '割缝宽度（mm；设备路径偏移半宽）', 'number', { min: 0 }, '0'],
  ['openPathPolicy', '非零割缝遇到开切割线', 'select', [['reject', '停止输出，先确认处理方式'],
    ['centerline', '明确保持原中心线，不作偏移']], 'reject'],
  ['arcCenterMode', '圆弧 I/J 模式（须与控制器一致）', 'select', [['', '请选择（Hypertherm 必填）'],
    ['relative', '相对圆心'], ['absolute', '绝对圆心']], ''],
  ['power', '激光 S 功率值', 'number', { min: 0 }, ''],
  ['powerMaximum', '控制器 S 功率上限', 'number', { min: 0 }, ''],
  ['fileExtension', '设备文件扩展名（CypCut 固定 DXF）', 'select', [['txt', 'TXT'], ['nc', 'NC'], ['gcode', 'G-code']], 'txt'],
]);

const CUSTOM_FIELDS = Object.freeze([
  ['customName', '配置名称', '自定义设备'],
  ['customHeader', '初始化指令（分号分隔，可空）', ''],
  ['customOn', '起切指令', 'M3'],
  ['customOff', '停切指令', 'M5'],
  ['customEnd', '结束指令', 'M30'],
]);

const MACHINE_STAGE_FIELDS = ['material', 'thickness', 'postprocessor', 'startCorner', 'laserSource'];

function fieldMarkup(def, escape) {
  const [key, label, control, choices, initial] = def;
  const id = 'nest-' + key;
  let input;
  if (control === 'select') {
    input = '<select id="' + id + '" data-machine-field="' + key + '">' + choices.map(([v, l]) => '<option value="'
      + escape(v) + '"' + (v === initial ? ' selected' : '') + '>' + escape(l) + '</option>').join('') + '</select>';
  } else {
    input = '<input id="' + id + '" data-machine-field="' + key + '" type="number" inputmode="decimal" min="'
      + choices.min + '" step="any" value="' + escape(initial) + '">';
  }
  return '<label class="fld" data-field-row="' + key + '"><span class="lb">' + escape(label) + '</span>' + input + '</label>';
}

const byKey = (key) => MACHINE_FIELDS.find((d) => d[0] === key);

// Markup of the device stage; `templates` is the templates block.
export function machineStageMarkup(escape, templates) {
  const fields = MACHINE_STAGE_FIELDS.map((k) => fieldMarkup(byKey(k), escape));
  const help = Object.entries(HELP).map(([pp, text]) => '<p class="exnote" data-pp-help="' + pp + '" hidden>'
    + escape(text) + '</p>').join('');
  const note = '<p class="exnote" data-corner-note>不同机器品牌的 (0,0) 角不同：选哪个角，TXT 就以这次排版<b>零件组外包框</b>'
    + '的哪个角为机床 (0,0)，坐标按零件组换算（右角 x 向左、上角 y 向下）；<b>切割顺序也从该角开始</b>'
    + '，先切离该角最近的套、片和路径。不是按板材四角。手动选过后自动记住，下次启动仍用这个起点；可随时再改。只影响设备程序 TXT / NC / G-code，CypCut DXF 不受影响。</p>';
  return fields.slice(0, 3).join('') + help + fields[3] + note + fields[4] + (templates || '');
}

export function processStageMarkup(escape) {
  const f = (k) => fieldMarkup(byKey(k), escape);
  const custom = CUSTOM_FIELDS.map(([key, label, initial]) => '<label class="fld"><span class="lb">' + escape(label)
    + '</span><input id="nest-' + key + '" data-machine-field="' + key + '" type="text" value="' + escape(initial)
    + '"></label>').join('');
  return f('speed') + f('kerf') + f('openPathPolicy')
    + '<p class="exnote" data-kerf-note>闭合外沿外扩半个割缝，孔洞内缩半个割缝。整圆保留圆弧，一般曲线折线近似误差≤0.01mm；共边与非零割缝不能同时使用。零件过窄、孔洞消失或分裂会拒绝输出。</p>'
    + f('arcCenterMode') + f('power') + f('powerMaximum') + f('fileExtension')
    + '<p class="exnote">所选设备后处理决定指令，扩展名不改变协议。上机前须校核并空运行。</p>'
    + '<details class="nest-block" data-custom-block><summary>自定义设备后处理</summary><p class="exnote">先在设备后处理中选择“自定义”。填写设备厂商提供的初始化、起切、停切和结束指令；初始示例不是推荐工艺。仅支持M/T/S与G4停留，不能注入运动或更改毫米、绝对坐标模式。激光起切行会追加填写的S功率。参数可随设备模板保存，上机前必须校核。</p>'
    + custom + '</details>'
    + '<button type="button" class="nest-primary" data-nest="txt">校核后生成设备程序</button>';
}

const numberOf = (text) => (String(text).trim() === '' ? 0 : Number(text));
const optionalNumber = (text) => (String(text).trim() === '' ? undefined : Number(text));

// field(key) → the panel's element "nest-" + key.
export function createSettings(o) {
  const { field, Config } = o;
  const value = (key) => (field(key) ? field(key).value : '');

  // The user-defined post-processor's fields as typed, whatever post-processor is chosen.
  function ownCommands() {
    return {
      name: value('customName'),
      header: value('customHeader').split(';').map((s) => s.trim()).filter((s) => s !== ''),
      on: value('customOn'), off: value('customOff'), end: value('customEnd'),
    };
  }

  function readMachine() {
    const pp = value('postprocessor');
    const laser = pp.startsWith('laser-');
    const source = {
      machineType: laser ? 'laser' : 'plasma',
      postprocessor: pp,
      fileExtension: value('fileExtension'),
      material: value('material'),
      thickness: numberOf(value('thickness')),
      kerf: numberOf(value('kerf')),
      speed: numberOf(value('speed')),
      openPathPolicy: value('openPathPolicy'),
      customProfile: ownCommands(),
    };
    if (value('startCorner')) source.startCorner = value('startCorner');
    if (laser && value('laserSource')) source.laserSource = value('laserSource');
    if (value('arcCenterMode')) source.arcCenterMode = value('arcCenterMode');
    const power = optionalNumber(value('power'));
    const powerMaximum = optionalNumber(value('powerMaximum'));
    if (power !== undefined) source.power = power;
    if (powerMaximum !== undefined) source.powerMaximum = powerMaximum;
    if (!pp.endsWith('-custom')) delete source.customProfile;
    return new Config(source);
  }

  function fill(key, v) {
    const el = field(key);
    if (el) el.value = v === undefined || v === null ? '' : String(v);
  }

  function restoreMachine(layoutMachine, pageState) {
    const m = new Config(layoutMachine || { material: pageState.material || 'galvanized' });
    for (const [key] of MACHINE_FIELDS) fill(key, m[key]);
    if (!value('startCorner')) fill('startCorner', pageState.cutStartCorner || defaultCorner(m.postprocessor));
    // Settings of another post-processor carry no commands of their own: the
    // user's stay as remembered, or as the fields hold them.
    const p = m.customProfile || rememberedCommands(pageState);
    if (p) fillCommands(p);
    return m;
  }

  function fillCommands(p) {
    fill('customName', p.name);
    fill('customHeader', Array.isArray(p.header) ? p.header.join('; ') : p.header);
    fill('customOn', p.on);
    fill('customOff', p.off);
    fill('customEnd', p.end);
  }

  // Hidden fields keep their values.
  function applyVisibility(root) {
    const pp = value('postprocessor');
    const laser = pp.startsWith('laser-');
    const show = (el, on) => { if (el) el.hidden = !on; };
    for (const key of ['laserSource', 'power', 'powerMaximum']) show(root.querySelector('[data-field-row="' + key + '"]'), laser);
    for (const el of root.querySelectorAll('[data-pp-help]')) show(el, el.getAttribute('data-pp-help') === pp);
    show(root.querySelector('[data-custom-block]'), pp.endsWith('-custom'));
    const kerfOn = numberOf(value('kerf')) > 0;
    show(root.querySelector('[data-field-row="openPathPolicy"]'), kerfOn);
    show(root.querySelector('[data-kerf-note]'), kerfOn);
  }

  return Object.freeze({ readMachine, restoreMachine, applyVisibility, value, fill, ownCommands });
}

const isText = (v) => typeof v === 'string';

// The user's own commands kept with the page state's settings, when whole.
function rememberedCommands(pageState) {
  const p = pageState && pageState.machine && pageState.machine.customProfile;
  const whole = p && typeof p === 'object' && [p.name, p.on, p.off, p.end].every(isText)
    && (isText(p.header) || (Array.isArray(p.header) && p.header.every(isText)));
  return whole ? p : null;
}

// The page state's copy of the settings: the user's own post-processor
// commands go with it even while another post-processor is chosen (the
// configuration drops them then), so they survive undo, templates and reopening.
export function withOwnCommands(machine, commands) {
  const copy = plainCopy(machine);
  if (!copy.customProfile) copy.customProfile = plainCopy(commands);
  return copy;
}

// The settings a layout's outputs use: the machine's, with the layout's common-edge switch and manual order.
export function outputSettings(layout, machine) {
  const c = Object.assign(JSON.parse(JSON.stringify(machine)), { commonEdge: layout.commonEdge === true });
  if (Array.isArray(layout.cutOrder)) c.cutOrder = layout.cutOrder.slice();
  return c;
}

// A plain copy that JSON keeps: what the page state and templates store.
export const plainCopy = (m) => JSON.parse(JSON.stringify(m));
