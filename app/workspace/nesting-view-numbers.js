// The cut paths' numbers over the preview. Each is a text of its own, and at
// thousands of paths laying them out is most of a drawing's work: the first
// two hundred come with the drawing (its first frame lays out the whole
// preview as well), the rest a frame at a time after it (a newer drawing of
// the numbers ends that). Each later batch is a drawing of its own laid over
// the preview with the same frame, so adding it neither lays out nor repaints
// the numbers before it; laying out its own texts is most of its frame
// (about 25 µs a text).
const NUMBERS_AT_ONCE = 200;
const NUMBERS_A_FRAME = 200;

export const sameExtent = (a, b) => ['minX', 'minY', 'width', 'height', 'pad'].every((k) => a[k] === b[k]);

// The task after the next frame has painted.
export const afterPaint = (fn) => (typeof requestAnimationFrame === 'function'
  ? requestAnimationFrame(() => setTimeout(fn, 0)) : setTimeout(fn, 0));

function numbersLayer(svg, texts) {
  return '<svg class="nest-numbers" viewBox="' + svg.getAttribute('viewBox')
    + '" preserveAspectRatio="xMidYMid meet" aria-hidden="true"><g class="nest-order">' + texts.join('') + '</g></svg>';
}

// later(fn): runs fn once the frame before has painted (afterPaint on the page).
export function createNumbers(state, later) {
  // The number texts of a drawing's paths in its frame, kept for them: the
  // steps before a render make them, the render only puts them in.
  function numberTexts(paths, ext) {
    const made = state.madeNumbers;
    if (made && made.paths === paths && sameExtent(made.ext, ext)) return made.texts;
    const font = Math.max(5, 0.014 * Math.min(ext.width, ext.height));
    const texts = paths.map((c, i) => {
      const s = c.start;
      if (!s) return '';
      const x = s.x + font / 2;
      const y = 2 * ext.minY + ext.height - s.y - font / 2;
      return '<text x="' + x + '" y="' + y + '" font-size="' + font + '" stroke-width="' + (0.28 * font) + '">' + (i + 1) + '</text>';
    });
    state.madeNumbers = { paths, ext, texts };
    return texts;
  }

  const firstNumbers = (paths, ext) => numberTexts(paths, ext).slice(0, NUMBERS_AT_ONCE).join('');

  // `drawn`: the drawing came with its first numbers (see previewPieces).
  function writeNumbers(svg, paths, ext, drawn) {
    const texts = numberTexts(paths, ext);
    const token = ++state.numbering;
    for (const layer of svg.parentNode.querySelectorAll(':scope > .nest-numbers')) layer.remove();
    if (!drawn) svg.querySelector('.nest-order').innerHTML = firstNumbers(paths, ext);
    let last = svg;
    const more = (from) => {
      if (from >= texts.length) return;
      later(() => {
        if (token !== state.numbering || !svg.isConnected) return;
        last.insertAdjacentHTML('afterend', numbersLayer(svg, texts.slice(from, from + NUMBERS_A_FRAME)));
        last = last.nextElementSibling;
        more(from + NUMBERS_A_FRAME);
      });
    };
    more(NUMBERS_AT_ONCE);
  }

  return { firstNumbers, writeNumbers };
}
