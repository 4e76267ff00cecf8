// The exporters of the two machining modes on the manufacturing object: the
// automatic workflow (millimetre DXF and SVG, the device program of a layout)
// and the machine-type exporters. The engine computes; this module turns
// page sources into the engine's plain layouts.
import { SheetMachineConfig } from './machine-config.js';
import { SheetManualWorkflow } from './manual-workflow.js';
import { SheetMachinePaths } from './manufacturing-machine.js';
import { SheetPostprocessors } from './postprocessors.js';
import { SheetPathGeometry } from './sheet-geometry.js';
import { Engine } from '../platform/engine-client.js';


const CYPCUT = 'laser-cypcut';

// engine: {callExact}; machinePaths: the machine-path module (its layoutData);
// paths: the path-geometry module carrying SheetGeometry; manual: the manual
// workflow; MachineConfig: the settings class; postprocessorsLoaded: () => boolean.
function createWorkflows(options) {
  const o = options || {};
  if (!o.machinePaths || typeof o.machinePaths.layoutData !== 'function' || !o.paths) throw new Error('请先加载排版几何模块');
  if (typeof o.MachineConfig !== 'function') throw new Error('请先加载设备配置模块');
  if (!o.manual) throw new Error('请先加载手工加工工作流');
  const { engine, manual, MachineConfig } = o;
  const { SheetGeometry } = o.paths;
  const layoutData = o.machinePaths.layoutData;

  function needPostprocessors() {
    if (!o.postprocessorsLoaded()) throw new Error('设备后处理模块未加载');
  }

  function isGeometry(source) {
    return source instanceof SheetGeometry
      || (source && typeof source.layout === 'function' && typeof source.placed !== 'function' && Array.isArray(source.entities));
  }

  // A single component's drawing is a one-part layout in the automatic
  // profile; the engine keeps only CUT and BEND of every placed part.
  function sourceData(source) {
    return layoutData(isGeometry(source) ? source.layout('auto') : source);
  }

  const configOf = (config) => (config === undefined ? {} : config);

  // Every export but the net-contour DXF needs the post-processor module.
  function exportConfig(config) {
    const c = configOf(config);
    if (!(c && c.postprocessor === CYPCUT)) needPostprocessors();
    return c;
  }

  function program(entry, layout, config) {
    needPostprocessors();
    return engine.callExact(entry, { layout: layoutData(layout), config: configOf(config) });
  }

  const AutoWorkflow = Object.freeze({
    mode: 'AUTO',
    geometry: (data) => new SheetGeometry(data),
    machine: (data) => new MachineConfig(data),
    machineProgram: (layout, config) => program('machine.machineProgram', layout, config),
    dxf: (source, config) => engine.callExact('machine.autoDxf', { layout: sourceData(source), config: configOf(config) }),
    svg: (geometry, opts) => geometry.svg('auto', opts),
    export(source, config) {
      const answer = engine.callExact('machine.export', { layout: sourceData(source), config: exportConfig(config) });
      return { text: answer.text, extension: answer.extension, mime: answer.mime };
    },
  });

  const LaserExporter = Object.freeze({
    export(layout, config) {
      return engine.callExact('machine.laserExport', { layout: layoutData(layout), config: exportConfig(config) });
    },
  });

  const PlasmaExporter = Object.freeze({
    export: (layout, config) => program('machine.plasmaExport', layout, config),
  });

  return {
    ManualWorkflow: manual,
    AutoWorkflow,
    ManualExporter: manual,
    AutoExporter: AutoWorkflow,
    LaserExporter,
    PlasmaExporter,
  };
}

const members = createWorkflows({
  engine: Engine,
  machinePaths: SheetMachinePaths,
  paths: SheetPathGeometry,
  manual: SheetManualWorkflow,
  MachineConfig: SheetMachineConfig,
  postprocessorsLoaded: () => typeof SheetPostprocessors === 'object' && SheetPostprocessors !== null,
});
// The page's start-up joins the exporters to the manufacturing object.
export function attachWorkflows() {
  SheetMachinePaths.extend(members);
}

export { createWorkflows };
