// Redraws the page once the engine is there; before that the first draw is still to come.
export function redrawPage() {
  if (typeof ENGINE_OK !== 'undefined' && !ENGINE_OK) return;
  draw();
}
