// The export-format registry: the one place where each file format's scope,
// label, file kind, machining modes, required options and generator live.

const AUTO = 'AUTO';
const MANUAL = 'MANUAL';

function entry(fields) {
  return Object.freeze(Object.assign({}, fields, {
    modes: Object.freeze(fields.modes.slice()),
    requires: Object.freeze(fields.requires.slice()),
  }));
}

const FORMATS = Object.freeze({
  'component-dxf': entry({
    scope: 'component', label: '下料图 DXF', extension: 'dxf', mime: 'application/dxf',
    modes: [AUTO], requires: ['exporter', 'geometry'],
    generate: (o) => ({ data: o.exporter.dxf(o.geometry) }),
  }),
  'component-svg': entry({
    scope: 'component', label: '图纸 SVG', extension: 'svg', mime: 'image/svg+xml',
    modes: [AUTO], requires: ['exporter', 'geometry'],
    generate: (o) => ({ data: o.exporter.svg(o.geometry) }),
  }),
  'component-pdf': entry({
    scope: 'component', label: '作业单 PDF', extension: 'pdf', mime: 'application/pdf',
    modes: [MANUAL, AUTO], requires: ['makePdf'],
    // Always a promise, even when makePdf answers at once.
    generate: (o) => Promise.resolve().then(() => o.makePdf()).then((data) => ({ data })),
  }),
  'nesting-dxf': entry({
    scope: 'nesting', label: '排版 DXF', extension: 'dxf', mime: 'application/dxf',
    modes: [AUTO], requires: ['api', 'layout'],
    generate: (o) => ({ data: o.api.AutoExporter.dxf(o.layout, o.config) }),
    action: 'dxf', hint: '给 CAD / 切割软件',
  }),
  'nesting-program': entry({
    scope: 'nesting', label: '设备程序', extension: null, mime: null,
    modes: [AUTO], requires: ['api', 'layout', 'config'],
    generate: (o) => {
      const program = o.api.AutoExporter.export(o.layout, o.config);
      return program && { data: program.text, extension: program.extension, mime: program.mime };
    },
    action: 'layer-machine', hint: '另需两步配置',
  }),
  'nesting-project': entry({
    scope: 'nesting', label: '排版工程 JSON', extension: 'json', mime: 'application/json',
    modes: [AUTO], requires: ['layout'],
    generate: (o) => ({ data: o.layout.serialize() }),
    action: 'project', hint: '下次继续编辑',
  }),
});

function get(id) {
  if (!Object.prototype.hasOwnProperty.call(FORMATS, id)) throw new Error('未知导出格式：' + id);
  return FORMATS[id];
}

function list(scope, mode) {
  return Object.keys(FORMATS)
    .filter((id) => FORMATS[id].scope === scope && (mode === undefined || mode === null || FORMATS[id].modes.includes(mode)))
    .map((id) => Object.assign({ id }, FORMATS[id]));
}

function supports(id, mode) {
  return get(id).modes.includes(mode);
}

function file(id, output) {
  const e = get(id);
  const out = output || {};
  const extension = e.extension || out.extension;
  const mime = e.mime || out.mime;
  if (!extension || !mime) throw new Error('设备程序缺少实际文件格式');
  return { extension, mime };
}

function finish(id, output) {
  if (!output || output.data === undefined || output.data === null) throw new Error('格式未生成文件：' + id);
  return Object.assign(file(id, output), { data: output.data });
}

// Formats whose generator is asynchronous answer every failure as a rejection.
const ASYNC = new Set(['component-pdf']);

function generate(id, options) {
  if (ASYNC.has(id)) return Promise.resolve().then(() => generateNow(id, options));
  return generateNow(id, options);
}

function generateNow(id, options) {
  const e = get(id);
  const opts = options || {};
  for (const name of e.requires) {
    if (opts[name] === undefined || opts[name] === null) throw new Error('格式缺少生成参数：' + id + '/' + name);
  }
  const output = e.generate(opts);
  if (output && typeof output.then === 'function') return output.then((o) => finish(id, o));
  return finish(id, output);
}

const OVExportFormats = Object.freeze({ get, list, supports, file, generate });

export { OVExportFormats };
