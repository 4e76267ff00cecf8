// The trial run's numbers and the line saying what the machine does now.

// A number rounded for display; a value that rounds to zero reads "0.0", never "-0.0".
export const fixedText = (v, digits) => {
  const text = Number(v).toFixed(digits);
  return /^-0\.?0*$/.test(text) ? text.slice(1) : text;
};
export const simLength = (mm) => (mm >= 1000 ? fixedText(mm / 1000, 2) + ' m' : fixedText(mm, 1) + ' mm');
export const pointText = (p) => '(' + fixedText(p.x, 1) + ', ' + fixedText(p.y, 1) + ')';

// What the machine does at `time` on the leg legAt found.
export function phaseText(run, found, time) {
  if (time >= run.total) return '模拟完成：' + run.count + ' 刀全部走完。';
  const leg = found.leg;
  if (leg.kind === 'rapid') {
    if (leg.returning) return '收尾空程回机器原点（' + simLength(leg.length) + '）';
    return '空程定位到第 ' + (leg.nextPathIndex + 1) + ' 刀起点（' + simLength(leg.length) + '）';
  }
  const number = leg.pathIndex + 1;
  if (time - leg.startTime < leg.pierce) return '穿孔停留 ' + fixedText(leg.pierce, 1) + ' 秒 · 即将切割 PATH ' + number;
  return '正在切割 PATH ' + number + ' / ' + run.count + ' · ' + leg.partId + ' · '
    + Math.round((found.cutProgress || 0) * 100) + '%';
}
