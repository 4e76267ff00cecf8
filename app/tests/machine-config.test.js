'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { machinePage } = require('./helpers/machine-page.js');

test('a stored copy keeps the fixed field order, drops unknown keys and leaves optional fields out', async () => {
  const page = await machinePage();
  const cfg = new page.SheetMachineConfig({
    junk: 1, powerMaximum: 1000, power: 800, arcCenterMode: 'relative', startCorner: 'top-left',
    speed: 3000, kerf: 0.2, thickness: 2, laserSource: 'co2', material: 'aluminum', machineType: 'laser',
    postprocessor: 'laser-custom', customProfile: { end: 'm30', off: 'M5', on: 'M3', header: [], name: 'x', y: 2 },
  });
  assert.equal(JSON.stringify(cfg), '{"machineType":"laser","material":"aluminum","laserSource":"co2","thickness":2,'
    + '"kerf":0.2,"speed":3000,"postprocessor":"laser-custom","fileExtension":"txt","openPathPolicy":"reject",'
    + '"startCorner":"top-left","customProfile":{"name":"x","header":[],"on":"M3","off":"M5","end":"M30"},'
    + '"arcCenterMode":"relative","power":800,"powerMaximum":1000}');
  assert.equal(JSON.stringify(new page.SheetMachineConfig()), '{"machineType":"plasma","material":"galvanized",'
    + '"thickness":1,"kerf":0,"speed":1200,"postprocessor":"plasma-generic","fileExtension":"txt","openPathPolicy":"reject"}');
  // A stored copy rebuilds to the same copy.
  assert.equal(JSON.stringify(new page.SheetMachineConfig(JSON.parse(JSON.stringify(cfg)))), JSON.stringify(cfg));
});

test('NaN and the infinities are refused, never read as the default', async () => {
  const page = await machinePage();
  const cases = [
    [{ thickness: NaN }, '板厚必须大于零'],
    [{ kerf: Infinity }, '割缝必须为非负数'],
    [{ speed: -Infinity }, '速度必须大于零'],
    [{ power: NaN }, '激光功率参数无效'],
    [{ thickness: '2' }, '板厚必须大于零'],
    [{ arcCenterMode: null }, '圆心模式无效'],
    [{ postprocessor: 'plasma-fangling-f2100', arcCenterMode: 'absolute' }, '方菱 F2100B 的 I/J 必须为相对圆心'],
    [null, '设备配置必须为对象'],
    [[], '设备配置必须为对象'],
    [() => 1, '设备配置必须为对象'],
  ];
  for (const [source, message] of cases) {
    assert.throws(() => new page.SheetMachineConfig(source), { message }, JSON.stringify(source));
  }
});

test('absent and null agree where null means the default, undefined counts as absent', async () => {
  const page = await machinePage();
  const base = JSON.stringify(new page.SheetMachineConfig({}));
  for (const key of ['machineType', 'material', 'laserSource', 'thickness', 'kerf', 'speed', 'startCorner']) {
    assert.equal(JSON.stringify(new page.SheetMachineConfig({ [key]: null })), base, key);
    assert.equal(JSON.stringify(new page.SheetMachineConfig({ [key]: undefined })), base, key);
  }
  assert.equal(JSON.stringify(new page.SheetMachineConfig({ arcCenterMode: undefined, power: undefined })), base);
});

test('a user-defined profile needs the post-processor module loaded before it', async () => {
  const page = await machinePage(['manufacturing/machine-config.js']);
  const source = { postprocessor: 'plasma-custom', customProfile: { name: 'a', header: [], on: 'M3', off: 'M5', end: 'M30' } };
  assert.throws(() => page.Engine.callExact('machine.config', { source, postprocessorsLoaded: false }),
    { message: '设备后处理模块未加载' });
  assert.equal(new page.SheetMachineConfig({ postprocessor: 'plasma-generic' }).postprocessor, 'plasma-generic');
});
