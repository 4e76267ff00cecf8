// Redraws the page once the engine is there; before that the first draw is still to come.
import { draw, pageReady } from '../calculator/main-state.js';

export function redrawPage() {
  if (!pageReady()) return;
  draw();
}
