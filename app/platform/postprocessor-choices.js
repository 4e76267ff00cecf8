// The post-processors a machine may name, with the words the user picks them by.

export const POSTPROCESSORS = Object.freeze([
  ['plasma-generic', '通用等离子 M3/M5'],
  ['plasma-hypertherm', 'Hypertherm EDGE Connect EIA（基础轮廓）'],
  ['laser-generic', '通用激光 M3/M5 + S'],
  ['laser-cypcut', 'CypCut DXF 导入'],
  ['plasma-fangling-f2100', '方菱 F2100B / ARCBRO Scout-II（等离子）'],
  ['plasma-cam-std', '常用标准（四角原点可选 · 相对坐标 · 例 1 格式）'],
  ['plasma-qtplasmac', 'LinuxCNC QtPlasmaC（机端选材）'],
  ['plasma-custom', '自定义等离子'],
  ['laser-custom', '自定义激光'],
]);

const LABELS = new Map(POSTPROCESSORS);

// What a list shows for a stored machine's post-processor: a custom profile
// by the name the user gave it, a built-in one by its label; an id this
// version does not know stays as it was stored.
export function postprocessorName(machine) {
  const pp = machine ? machine.postprocessor : null;
  if (pp && typeof pp === 'object') return typeof pp.name === 'string' ? pp.name : '';
  if (typeof pp !== 'string' || !pp) return '';
  const custom = machine.customProfile;
  if (pp.endsWith('-custom') && custom && typeof custom.name === 'string' && custom.name.trim()) return custom.name.trim();
  return LABELS.has(pp) ? LABELS.get(pp) : pp;
}
