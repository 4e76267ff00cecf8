// The settings of one cutting machine as a validated value. The engine checks
// and normalises; the instance holds the stored fields as own properties in
// their fixed order, so JSON.stringify of it is the stored copy.
import { SheetPostprocessors } from './postprocessors.js';
import { Engine } from '../platform/engine-client.js';

function plainObject(source) {
  return source !== null && typeof source === 'object' && !Array.isArray(source);
}

function profileCopy(p) {
  return { name: p.name, header: p.header.slice(), on: p.on, off: p.off, end: p.end };
}

class MachineConfig {
  constructor(source = {}) {
    const answer = Engine.callExact('machine.config', {
      source: plainObject(source) ? source : null,
      postprocessorsLoaded: typeof SheetPostprocessors === 'object' && SheetPostprocessors !== null,
    });
    for (const [key, value] of answer.fields) this[key] = key === 'customProfile' ? profileCopy(value) : value;
  }
}

export const SheetMachineConfig = MachineConfig;
