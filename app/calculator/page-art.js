// The page constants BRAND (brand images), ICON (component pictograms) and
// METAL_DEFS (the gradients they share). Pictograms are inline SVG bodies for a
// 100 x 70 view box that paint with METAL_DEFS's gradients, so METAL_DEFS must be
// in the page before any of them.

const svgData = (svg) => 'data:image/svg+xml,' + encodeURIComponent(svg);

// A flat blank with one flange folded up and one still lying open: unfolding.
function markSvg(colors) {
  return '<svg xmlns="http://www.w3.org/2000/svg" width="480" height="480" viewBox="0 0 480 480">'
    + '<defs><linearGradient id="a" x1="0" y1="0" x2="1" y2="1">'
    + `<stop offset="0" stop-color="${colors.light}"/><stop offset="1" stop-color="${colors.mid}"/></linearGradient>`
    + '<linearGradient id="b" x1="0" y1="0" x2="0" y2="1">'
    + `<stop offset="0" stop-color="${colors.mid}"/><stop offset="1" stop-color="${colors.deep}"/></linearGradient></defs>`
    + '<path d="M72 300 L240 384 L408 300 L240 216Z" fill="url(#a)"/>'
    + '<path d="M72 300 V132 L240 48 V216Z" fill="url(#b)"/>'
    + `<path d="M240 216 L408 132 V300Z" fill="none" stroke="${colors.line}" stroke-width="12" stroke-dasharray="26 18" stroke-linejoin="round"/>`
    + `<path d="M72 300 L240 216 L408 300" fill="none" stroke="${colors.edge}" stroke-width="10" stroke-linecap="round" stroke-linejoin="round"/>`
    + `<path d="M240 216 V48" stroke="${colors.edge}" stroke-width="10" stroke-linecap="round"/>`
    + `<circle cx="240" cy="216" r="18" fill="${colors.edge}"/></svg>`;
}

function wordSvg() {
  return '<svg xmlns="http://www.w3.org/2000/svg" width="360" height="140" viewBox="0 0 360 140">'
    + '<text x="8" y="84" font-family="Noto Sans CJK SC,Source Han Sans SC,PingFang SC,Microsoft YaHei,sans-serif" '
    + 'font-size="70" font-weight="700" fill="#ffffff" letter-spacing="6">沃岚钣金</text>'
    + '<text x="12" y="122" font-family="Roboto,Helvetica Neue,Arial,sans-serif" font-size="21" fill="#b7c6db" '
    + 'letter-spacing="7.4">SHEET METAL UNFOLD</text></svg>';
}

const BRAND = Object.freeze({
  mark: svgData(markSvg({ light: '#A9CDF0', mid: '#2E6FB8', deep: '#0B2E66', line: '#4A86C8', edge: '#0066FF' })),
  markInverse: svgData(markSvg({ light: '#FFFFFF', mid: '#CFE3F5', deep: '#6F9FD4', line: '#9FC3E8', edge: '#FFFFFF' })),
  wordLight: svgData(wordSvg()),
});

const METAL_DEFS = '<svg class="metal-defs" width="0" height="0" aria-hidden="true" focusable="false"><defs>'
  + '<linearGradient id="mtH" x1="0" y1="0" x2="1" y2="0"><stop offset="0" stop-color="#0D47A1"/>'
  + '<stop offset=".22" stop-color="#2E6FB8"/><stop offset=".46" stop-color="#A8CDF0"/>'
  + '<stop offset=".72" stop-color="#245FA8"/><stop offset="1" stop-color="#0A3A85"/></linearGradient>'
  + '<linearGradient id="mtV" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#A9CDF0"/>'
  + '<stop offset=".45" stop-color="#4A86C8"/><stop offset="1" stop-color="#174C8F"/></linearGradient>'
  + '<linearGradient id="mtD" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#A9CDF0"/>'
  + '<stop offset=".5" stop-color="#4A86C8"/><stop offset="1" stop-color="#154A8F"/></linearGradient>'
  + '<linearGradient id="mtIn" x1="0" y1="0" x2="1" y2="0"><stop offset="0" stop-color="#0B2E66"/>'
  + '<stop offset=".6" stop-color="#2C5F9E"/><stop offset="1" stop-color="#7FA9D6"/></linearGradient>'
  + '</defs></svg>';

const HL = 'stroke="#eef2f5" stroke-width="1.6" fill="none" stroke-linecap="round"';
const HL2 = 'stroke="#f3f6f8" stroke-width="1.2" fill="none" stroke-linecap="round" opacity=".8"';

const ICON = Object.freeze({
  tee: '<rect x="8" y="38" width="84" height="20" rx="3" fill="url(#mtV)"/>'
    + '<ellipse cx="92" cy="48" rx="3.5" ry="10" fill="url(#mtIn)" stroke="#35639A"/>'
    + '<path d="M39 41 V13 H61 V41 Q50 47 39 41Z" fill="url(#mtH)"/>'
    + '<ellipse cx="50" cy="13" rx="11" ry="3.5" fill="url(#mtIn)" stroke="#9FC3E8"/>'
    + `<path d="M12 42 H36 M64 42 H88" ${HL}/><path d="M44 17 V40" ${HL2}/>`,
  miter: '<path d="M10 22 H60 L80 52 H10Z" fill="url(#mtV)"/>'
    + '<path d="M60 22 Q76 27 80 52 Q65 46 60 22Z" fill="url(#mtIn)" stroke="#6F9FD4"/>'
    + '<ellipse cx="10" cy="37" rx="4.5" ry="15" fill="url(#mtIn)" stroke="#35639A"/>'
    + `<path d="M14 27 H58" ${HL}/><path d="M14 33 H62" ${HL2}/>`,
  reducer: '<rect x="8" y="14" width="22" height="42" rx="2" fill="url(#mtV)"/>'
    + '<path d="M30 14 L70 26 V44 L30 56Z" fill="url(#mtV)"/>'
    + '<rect x="70" y="26" width="22" height="18" rx="2" fill="url(#mtV)"/>'
    + '<path d="M30 14 V56 M70 26 V44" stroke="#35639A" stroke-width="1.6"/>'
    + `<path d="M11 20 H27 M33 20 L67 30 M73 30 H89" ${HL}/>`,
  cone: '<path d="M93.2 50.3 A46 46 0 0 0 6.8 50.3 L33.1 59.8 A18 18 0 0 1 66.9 59.8Z" fill="url(#mtD)"/>'
    + '<path d="M50 48 V20 M36.8 50.5 L24.4 27.1 M63.2 50.5 L75.6 27.1" stroke="#9FC3E8" stroke-width="1.2" stroke-dasharray="3 2.5"/>'
    + '<path d="M93.2 50.3 A46 46 0 0 0 6.8 50.3" stroke="#2F5B93" stroke-width="1.6" fill="none"/>'
    + '<circle cx="50" cy="66" r="2" fill="#1565C0"/>',
  bands: '<path d="M32 12 H68 L86 60 H14Z" fill="url(#mtH)"/>'
    + '<ellipse cx="50" cy="12" rx="18" ry="4" fill="url(#mtIn)" stroke="#9FC3E8"/>'
    + '<ellipse cx="50" cy="60" rx="36" ry="5" fill="none" stroke="#2F5B93" stroke-width="1.6"/>'
    + `<path d="M27.5 24 Q50 30 72.5 24 M23 36 Q50 43 77 36 M18.5 48 Q50 56 81.5 48" ${HL}/>`,
  cap: '<rect x="22" y="30" width="56" height="32" fill="url(#mtH)"/>'
    + '<path d="M22 30 Q22 8 50 8 Q78 8 78 30Z" fill="url(#mtD)"/>'
    + '<ellipse cx="50" cy="30" rx="28" ry="4" fill="none" stroke="#35639A" stroke-width="1.6"/>'
    + '<ellipse cx="50" cy="62" rx="28" ry="4" fill="url(#mtIn)"/>'
    + `<path d="M32 14 Q40 9 50 9" ${HL}/><path d="M30 36 V58" ${HL2}/>`,
  sq: '<path d="M12 54 L30 16 A20 6 0 0 0 70 16 L88 54 L50 64Z" fill="url(#mtH)"/>'
    + '<path d="M12 54 L50 64 L88 54" stroke="#2F5B93" stroke-width="1.6" fill="none"/>'
    + '<path d="M50 64 L38 21.5 M50 64 L62 21.5 M12 54 L36 21 M88 54 L64 21" stroke="#9FC3E8" stroke-width="1.1"/>'
    + '<ellipse cx="50" cy="16" rx="20" ry="6" fill="url(#mtIn)" stroke="#CFE3F5"/>',
  elbow: '<path d="M28 62 L35.2 35 L55 15.2 L82 8 V38 L70 41.2 L61.2 50 L58 62Z" fill="url(#mtD)"/>'
    + `<path d="M35.2 35 L61.2 50 M55 15.2 L70 41.2" ${HL}/>`
    + '<ellipse cx="43" cy="62" rx="15" ry="3.5" fill="url(#mtIn)" stroke="#35639A"/>'
    + '<ellipse cx="82" cy="23" rx="3.5" ry="15" fill="url(#mtIn)" stroke="#35639A"/>',
  gore: '<path d="M10 52 Q10 14 50 14 Q90 14 90 52Z" fill="url(#mtD)"/>'
    + '<ellipse cx="50" cy="52" rx="40" ry="8" fill="url(#mtIn)" stroke="#4C7FB8"/>'
    + `<path d="M50 14 Q26 22 20 57 M50 14 Q40 28 38 60 M50 14 Q60 28 62 60 M50 14 Q74 22 80 57" ${HL}/>`,
  circle: '<circle cx="50" cy="35" r="28" fill="url(#mtD)"/>'
    + '<circle cx="50" cy="35" r="28" fill="none" stroke="#2F5B93" stroke-width="1.6"/>'
    + '<path d="M14 35 H86 M50 3 V67" stroke="#1565C0" stroke-width="1.2" stroke-dasharray="7 3 2 3"/>'
    + `<path d="M30 18 Q38 11 48 10" ${HL}/>`,
  valve: '<rect x="6" y="46" width="88" height="16" rx="3" fill="url(#mtV)"/>'
    + '<path d="M30 10 H70 V38 Q70 50 50 50 Q30 50 30 38Z" fill="url(#mtH)"/>'
    + '<path d="M30 10 H70" stroke="#2F5B93" stroke-width="2"/>'
    + `<path d="M10 50 H26 M74 50 H90" ${HL}/><path d="M36 14 V38" ${HL2}/>`,
  plate: '<path d="M10 54 V34 H38 V20 H64 V12 H90 V54Z" fill="url(#mtD)"/>'
    + '<path d="M38 34 V54 M64 20 V54" stroke="#CFE3F5" stroke-width="1.4" stroke-dasharray="4 3"/>'
    + '<path d="M10 54 H90" stroke="#2F5B93" stroke-width="1.6"/>'
    + `<path d="M13 37 H35 M41 23 H61 M67 15 H87" ${HL2}/>`,
  tri: '<path d="M12 60 L64 10 L90 60Z" fill="url(#mtD)"/>'
    + '<path d="M12 60 L64 10 L90 60Z" fill="none" stroke="#2F5B93" stroke-width="1.6" stroke-linejoin="round"/>'
    + '<path d="M64 12 V60" stroke="#1565C0" stroke-width="1.3" stroke-dasharray="4 3"/>'
    + '<path d="M64 54 H70 V60" stroke="#CFE3F5" stroke-width="1.3" fill="none"/>'
    + `<path d="M20 56 L60 17" ${HL2}/>`,
  dxf: '<path d="M20 6 H58 L72 20 V64 H20Z" fill="#f3f6f8" stroke="#4C7FB8" stroke-width="1.6"/>'
    + '<path d="M58 6 V20 H72" fill="#CFE3F5" stroke="#4C7FB8" stroke-width="1.6" stroke-linejoin="round"/>'
    + '<path d="M28 30 H62 M28 38 H56 M28 46 H50" stroke="#6F9FD4" stroke-width="2.2" stroke-linecap="round"/>'
    + '<path d="M56 54 H88 M80 46 L88 54 L80 62" stroke="#1565C0" stroke-width="4" fill="none" stroke-linecap="round" stroke-linejoin="round"/>',
});

export { BRAND };
export { ICON };
export { METAL_DEFS };
