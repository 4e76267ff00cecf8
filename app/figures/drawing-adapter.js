// The bridge from the kernel's drawing records to millimetre SheetGeometry,
// computed by the engine (it flattens elbow profiles with the kernel's own
// function, so a `flatten` argument is accepted and not needed).
import { SheetPathGeometry } from '../manufacturing/sheet-geometry.js';
import { Engine } from '../platform/engine-client.js';

const call = (entry, args) => Engine.call(entry, args);
const adopt = SheetPathGeometry.adopt;
const plain = (g) => (g ? { entities: g.entities, annotations: g.annotations } : undefined);

// [key, DXF layer, label]; the export panel lists layers in this order.
const layers = Object.freeze([
  Object.freeze(['cut', 'CUT', '切割轮廓']),
  Object.freeze(['bend', 'BEND', '折弯 / 成形线']),
  Object.freeze(['roll', 'ROLL', '滚压母线 / 站线']),
  Object.freeze(['ctr', 'CENTER', '中心线']),
  Object.freeze(['mark', 'MARK', '尺寸标记 / 引线']),
]);

const figureData = (figure) => ({
  geo: (figure && figure.geo) || [],
  annotations: (figure && figure.annotations) || [],
});

const api = {
  layers,
  clean: (records) => call('sheet.clean', { records: records || [] }),
  toSheet: (figure, scale) => adopt(call('sheet.toSheet', { figure: figureData(figure), scale })),
  fromProfileFlat: (flat, scale, includeBends) =>
    adopt(call('sheet.fromProfileFlat', { flat, scale, includeBends: !!includeBends })),
  profileResult: (options) => call('sheet.profileResult', { options: options || {} }),
  fromOutput: (output, scale, flatten, options) => {
    const o = options || {};
    if (!output) return null;
    return adopt(call('sheet.fromOutput', {
      output, scale, automatic: !!o.automatic, nestCutOnly: !!o.nestCutOnly,
    }));
  },
  mergeCutGeometry: (drawing, direct) =>
    adopt(call('sheet.mergeCutGeometry', { drawing: plain(drawing), direct: plain(direct) })),
  composeFigure: (figure, scale, direct, maxCoordinate) => {
    const geometry = call('sheet.composeFigure', {
      figure: figureData(figure), scale, direct: plain(direct), maxCoordinate,
    });
    if (!geometry) return null;
    figure.geometry = adopt(geometry);
    return figure;
  },
};

export const SheetDrawingAdapter = Object.freeze(api);
export const LYRS = layers;
