// What an action's args bring besides data: a port to the record writer
// (`draftPort`), moved to the worker that takes it and left out elsewhere,
// and a project file, read on the page when no worker runs.

export const portOf = (args) => (args && typeof MessagePort === 'function' && args.draftPort instanceof MessagePort ? args.draftPort : null);

// The args without the port, which stays open (another worker takes it).
export function lessPort(args) {
  if (!args || args.draftPort === undefined) return args;
  const rest = Object.assign({}, args);
  delete rest.draftPort;
  return rest;
}

// The args for the page's own run: the port closed.
export function withoutPort(args) {
  const port = portOf(args);
  if (port) port.close();
  return lessPort(args);
}

// A project file the worker would have read is read here when no worker runs.
export async function readOnPage(type, args) {
  if (type !== 'import-project' || !args || typeof Blob !== 'function' || !(args.file instanceof Blob)) return args;
  return { bytes: new Uint8Array(await args.file.arrayBuffer()) };
}
