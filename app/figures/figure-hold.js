// While a typed value is refused, the figure area keeps the last good
// drawing, dimmed under the refusal's title, so nothing below it moves; the
// sentence itself is said by the field's note and the live line.
import { esc } from '../calculator/main-state.js';

const HELD = 'held';

function refusalBox(pfig) {
  let box = pfig.querySelector(':scope > .fig-refusal');
  if (!box) {
    box = document.createElement('div');
    box.className = 'fig-refusal';
    box.setAttribute('aria-hidden', 'true');
    pfig.appendChild(box);
  }
  return box;
}

// `refusal`: the [title, sentence] pair of a refused run, or null.
export function showFigures(pfig, html, refusal) {
  if (refusal && pfig.querySelector('.sheet')) {
    for (const child of pfig.children) if (!child.classList.contains('fig-refusal')) child.inert = true;
    pfig.classList.add(HELD);
    refusalBox(pfig).innerHTML = '<b>' + esc(refusal[0]) + '</b>';
    return;
  }
  pfig.classList.remove(HELD);
  pfig.innerHTML = html;
}

// The field just typed into carries the refusal when the run, not the field
// itself, refused; it is cleared once a run succeeds.
export function markRunRefusal(input, refused) {
  for (const el of document.querySelectorAll('#pin [data-run-refused]')) {
    if (el === input && refused) continue;
    el.removeAttribute('data-run-refused');
    // A field with its own problem keeps its mark and note.
    if (document.getElementById(el.id + '-error')) continue;
    el.classList.remove('bad');
    el.setAttribute('aria-invalid', 'false');
  }
  if (!refused || !input || !input.isConnected || input.getAttribute('aria-invalid') === 'true') return;
  input.setAttribute('data-run-refused', '');
  input.classList.add('bad');
  input.setAttribute('aria-invalid', 'true');
}
