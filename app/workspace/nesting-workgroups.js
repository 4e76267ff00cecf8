// Workgroups: the add-to-workgroup panel of the component page, the workgroup
// library of the nesting panel and the device templates of its device stage.
import { componentPieces, componentLabel, componentSnapshot, machineThickness, WORKGROUP_WORDING } from './nesting-pieces.js';
import { plainCopy } from './nesting-settings.js';
import { S, esc, pageOf, save, setMachineTemplates } from '../calculator/main-state.js';
import { EX_OV, ovClose, ovOpen, toast } from '../calculator/main-feedback.js';
import { OVManufacturingStore } from '../platform/manufacturing-store.js';
import { OVNestingModel } from '../manufacturing/nesting-model.js';
import { SheetMachineConfig } from '../manufacturing/machine-config.js';

// The page's local storage, reached when used: importing this module touches no storage.
const pageKeyValue = Object.freeze({
  getItem: (key) => localStorage.getItem(key),
  setItem: (key, value) => localStorage.setItem(key, value),
});
export const manufacturingStore = OVManufacturingStore.create(pageKeyValue);
const PLAN_MESSAGE = '计划生产套数须为 1 至 9999';

export const errorText = (e) => (e && e.message !== undefined ? String(e.message) : String(e));
const isPlan = (n) => Number.isInteger(n) && n >= 1 && n <= 9999;

// Waits for the browser database when its manufacturing data are not loaded yet.
export async function storageReady() {
  const storage = globalThis.OVStorage;
  if (storage.manufacturingStatus().ready) return;
  await storage.ready;
}

function samePieces(a, b) {
  const plain = (ps) => JSON.stringify(ps.map((p) => [p.id, p.label, p.dxf, p.perComponent]));
  return plain(a) === plain(b);
}

function sameItem(item, k, material, thickness, pieces) {
  return item.k === k && (item.material || '') === material
    && (item.thickness === null || item.thickness === undefined ? null : item.thickness) === thickness
    && samePieces(item.snapshot.pieces, pieces);
}

// Damaged stored records that storage moved aside when it loaded (their
// stored list then reads as empty), kept here until they are said.
const asideUnsaid = [];
export function takeSetAside(kind) {
  if (typeof globalThis.OVStorage.manufacturingSetAside === 'function') asideUnsaid.push(...globalThis.OVStorage.manufacturingSetAside());
  const taken = asideUnsaid.filter((a) => kind === undefined || a.kind === kind);
  for (const a of taken) asideUnsaid.splice(asideUnsaid.indexOf(a), 1);
  return taken;
}

export const setAsideText = (kind) => (kind === 'workgroups' ? '工作组' : '排版自动保存') + '数据损坏，已另存备份，未覆盖：';

export async function openAddToWorkgroupSheet() {
  try {
    await storageReady();
  } catch (e) {
    toast('工作组存储检查失败：' + errorText(e), 1);
    return;
  }
  // A damaged list is said, and the panel does not open on an empty one.
  const damaged = takeSetAside('workgroups');
  if (damaged.length) {
    toast(damaged.map((a) => setAsideText(a.kind) + a.message).join('；'), 1);
    return;
  }
  let prepared;
  let groups;
  try {
    prepared = componentPieces(WORKGROUP_WORDING);
    groups = manufacturingStore.readWorkgroups();
  } catch (e) {
    toast(errorText(e), 1);
    return;
  }
  const page = pageOf(S.cur);
  const remembered = manufacturingStore.readSelectedGroup();
  const options = '<option value="">新建工作组</option>' + groups.map((g, i) => '<option value="' + i + '"'
    + (g.id === remembered ? ' selected' : '') + '>' + esc(g.name) + '</option>').join('');
  ovOpen('加入工作组', '<p class="exnote">' + esc(page ? page.name : '') + ' · ' + esc(prepared.size)
    + '。保存后可在排版组件库中反复添加，当前展开尺寸会随图形一起保存。</p>'
    + '<label class="fld"><span class="lb">选择工作组</span><select data-wg-group>' + options + '</select></label>'
    + '<label class="fld" data-wg-new-row><span class="lb">新工作组名称</span><input data-wg-name type="text" maxlength="60" placeholder="例如：今天的镀锌板订单"></label>'
    + '<label class="fld"><span class="lb">计划生产套数</span><input data-wg-plan type="number" min="1" max="9999" step="1" value="1"></label>'
    + '<div class="nest-choice"><button type="button" class="vbtn big" data-wg-save>加入工作组</button></div>');
  const panel = EX_OV;
  if (!panel) return;
  const select = panel.querySelector('[data-wg-group]');
  const newRow = panel.querySelector('[data-wg-new-row]');
  const showNew = () => { newRow.hidden = select.value !== ''; };
  showNew();
  select.addEventListener('change', showNew);
  const chosenId = () => (select.value === '' ? null : groups[Number(select.value)].id);
  const button = panel.querySelector('[data-wg-save]');
  button.addEventListener('click', () => saveToWorkgroup(panel, button, prepared, chosenId(),
    panel.querySelector('[data-wg-name]').value, panel.querySelector('[data-wg-plan]').value));
}

async function saveToWorkgroup(panel, button, prepared, chosenId, newName, planText) {
  const label0 = button.textContent;
  button.disabled = true;
  button.textContent = '正在保存…';
  const stillOpen = () => EX_OV === panel;
  try {
    const list = manufacturingStore.readWorkgroups();
    let group = list.find((g) => g.id === chosenId);
    if (!group) {
      const name = String(newName).trim();
      if (!name) throw new Error('请填写工作组名称');
      group = { id: crypto.randomUUID(), name, items: [] };
      list.push(group);
    }
    const label = componentLabel(prepared.pieces);
    const material = S.material || '';
    const thickness = machineThickness();
    const plan = planText.trim() === '' ? NaN : Number(planText);
    if (!isPlan(plan)) throw new Error(PLAN_MESSAGE);
    const id = crypto.randomUUID();
    const snapshot = componentSnapshot(id, prepared.pieces, label);
    const same = group.items.find((it) => sameItem(it, S.cur, material, thickness, snapshot.pieces));
    let message;
    if (same) {
      same.requiredSets = plan;
      message = '已更新「' + group.name + '」中该构件的计划套数：' + plan;
    } else {
      group.items.push({ id, k: S.cur, label, size: prepared.size, material, thickness, requiredSets: plan, snapshot });
      message = '已加入「' + group.name + '」：' + label;
    }
    const written = manufacturingStore.writeWorkgroups(list);
    if (!same) manufacturingStore.writeSelectedGroup(group.id);
    await written;
    if (stillOpen()) {
      ovClose();
      toast(message);
    }
  } catch (e) {
    toast(errorText(e), 1);
  } finally {
    if (stillOpen()) {
      button.disabled = false;
      button.textContent = label0;
    }
  }
}

/* ---------- the library of the nesting panel ---------- */

// ctx: {panel, layout, session, act, render, report, toast, select, nestOptions}
export function createLibrary(ctx) {
  const { panel, session } = ctx;
  let groups = [];

  function chosenGroup() {
    return groups.find((g) => g.id === session.groupId) || null;
  }

  function progressOf(group, item) {
    return OVNestingModel.workgroupProgress(ctx.layout, group.id, item);
  }

  function setsToAdd(item, progress) {
    const limit = OVNestingModel.maxSetsPerAdd(item);
    if (!isPlan(item.requiredSets)) return Math.min(1, limit);
    return Math.min(limit, Math.max(0, item.requiredSets - progress.added));
  }

  function rowMarkup(group, item, i) {
    const p = progressOf(group, item);
    const n = setsToAdd(item, p);
    const details = [item.size || '毫米 1:1', item.material, item.thickness !== null && item.thickness !== undefined
      ? item.thickness + ' mm' : ''].filter((x) => x !== '' && x !== undefined && x !== null).map(esc).join(' · ');
    const add = n === 0
      ? '<button type="button" disabled data-wg-add="' + i + '" aria-label="' + esc('添加 ' + item.label + ' 到板材') + '">已达计划</button>'
      : '<button type="button" data-wg-add="' + i + '" aria-label="' + esc('添加 ' + item.label + ' 到板材') + '">添加 ' + n + ' 套</button>';
    return '<li class="nest-wg-row"><b>' + esc(item.label) + '</b><small>' + details + '</small>'
      + '<small>已添加 ' + p.added + ' 套 · 板上 ' + p.complete + ' · 待放 ' + p.waiting + ' · 缺片 ' + p.incomplete + '</small>'
      + '<label class="fld"><span class="lb">计划套数</span><input type="number" min="1" max="9999" step="1" placeholder="未设" data-wg-plan-row="'
      + i + '" value="' + (isPlan(item.requiredSets) ? item.requiredSets : '') + '"></label>'
      + add + '<button type="button" data-wg-remove="' + i + '" aria-label="' + esc('从工作组删除 ' + item.label) + '">删除</button></li>';
  }

  function renderGroupLibrary() {
    const host = panel.querySelector('[data-wg-library]');
    if (!host) return;
    try {
      groups = manufacturingStore.readWorkgroups();
    } catch (e) {
      host.innerHTML = '<p class="warn">' + esc(errorText(e)) + '</p>';
      return;
    }
    if (!session.groupId) session.groupId = manufacturingStore.readSelectedGroup();
    const group = chosenGroup();
    const options = '<option value="">选择工作组…</option>' + groups.map((g, i) => '<option value="' + i + '"'
      + (group && g.id === group.id ? ' selected' : '') + '>' + esc(g.name) + ' · ' + g.items.length + ' 种</option>').join('');
    host.innerHTML = '<label class="fld"><span class="lb">工作组</span><select data-wg-choose>' + options + '</select></label>'
      + (group ? '<ul class="nest-wg">' + group.items.map((it, i) => rowMarkup(group, it, i)).join('') + '</ul>'
        : '<p class="exnote">先完成构件，点“加入工作组”；再返回这里选择工作组。</p>');
  }

  function freshItem(index) {
    const list = manufacturingStore.readWorkgroups();
    const group = list.find((g) => g.id === session.groupId);
    const shown = chosenGroup();
    const wanted = shown && shown.items[index];
    const item = group && wanted ? group.items.find((it) => it.id === wanted.id) : null;
    return { list, group, item };
  }

  async function editPlan(index, text) {
    try {
      const { list, item } = freshItem(index);
      if (!item) throw new Error('工作组构件已不存在');
      if (text.trim() === '') delete item.requiredSets;
      else {
        const n = Number(text);
        if (!isPlan(n)) throw new Error(PLAN_MESSAGE);
        item.requiredSets = n;
      }
      await manufacturingStore.writeWorkgroups(list);
    } catch (e) {
      ctx.report(e);
    }
    renderGroupLibrary();
  }

  // Asks by the row as shown; the list is read and written after the answer, in one step.
  async function remove(index) {
    const shown = chosenGroup();
    const wanted = shown && shown.items[index];
    if (!wanted) return;
    if (!(await ctx.ask('从工作组删除「' + wanted.label + '」？板上已添加的构件会保留。'))) return;
    try {
      const list = manufacturingStore.readWorkgroups();
      const group = list.find((g) => g.id === session.groupId);
      if (group && group.items.some((it) => it.id === wanted.id)) {
        group.items = group.items.filter((it) => it.id !== wanted.id);
        await manufacturingStore.writeWorkgroups(list);
      }
    } catch (e) {
      ctx.report(e);
    }
    renderGroupLibrary();
  }

  function materialCheck(item) {
    const parts = ctx.layout.parts.concat(ctx.layout.tray);
    if (item.material && parts.some((p) => p.material && p.material !== item.material)) {
      throw new Error('材质与现有构件不同，不能放在同一张板上');
    }
    const t = item.thickness;
    if (t !== null && t !== undefined && parts.some((p) => typeof p.thickness === 'number' && Math.abs(p.thickness - t) > 1e-6)) {
      throw new Error('板厚与现有构件不同，不能放在同一张板上');
    }
  }

  async function addSets(index) {
    const { group, item } = freshItem(index);
    if (!group || !item) throw new Error('工作组构件已不存在，请重新选择工作组');
    materialCheck(item);
    const n = setsToAdd(item, progressOf(group, item));
    if (n < 1) throw new Error('该构件已达到计划套数；请先调整计划数量');
    const ids = await ctx.long('添加构件', 'add-component', {
      snapshot: OVNestingModel.snapshotOf(item), quantity: n, groupId: group.id, nestOptions: ctx.nestOptions(),
    });
    const added = Array.isArray(ids) ? ids : [];
    if (added.length) ctx.select(added[added.length - 1]);
    ctx.render(false);
    const waiting = new Set(ctx.layout.tray.map((p) => p.id));
    const inTray = added.filter((id) => waiting.has(id)).length;
    ctx.toast('已添加 ' + n + ' 套「' + item.label + '」，共 ' + added.length + ' 片；'
      + (inTray > 0 ? inTray + ' 片放不下，留在待放组件中' : '全部放入板材'));
  }

  function onClick(ev) {
    const add = ev.target.closest && ev.target.closest('[data-wg-add]');
    if (add && !add.disabled) {
      ctx.guard(() => addSets(Number(add.getAttribute('data-wg-add'))));
      return true;
    }
    const rm = ev.target.closest && ev.target.closest('[data-wg-remove]');
    if (rm) {
      remove(Number(rm.getAttribute('data-wg-remove')));
      return true;
    }
    return false;
  }

  function onChange(ev) {
    const t = ev.target;
    if (t.matches('[data-wg-choose]')) {
      const g = t.value === '' ? null : groups[Number(t.value)];
      session.groupId = g ? g.id : '';
      try { manufacturingStore.writeSelectedGroup(session.groupId); } catch (_) { /* the choice still holds for now */ }
      renderGroupLibrary();
      return true;
    }
    if (t.matches('[data-wg-plan-row]')) {
      editPlan(Number(t.getAttribute('data-wg-plan-row')), t.value);
      return true;
    }
    return false;
  }

  return Object.freeze({ renderGroupLibrary, onClick, onChange });
}

/* ---------- device templates ---------- */

export function templatesMarkup() {
  return '<details class="nest-block"><summary>设备与材料模板（本机离线保存）</summary>'
    + '<p class="exnote">保存下方实际填写的设备、材料与工艺参数。调出模板不改变展开尺寸或零件位置；模板参数不是经验证的推荐工艺，上机前仍须校核。</p>'
    + '<label class="fld"><span class="lb">已存设备模板</span><select id="nest-template" data-template-select></select></label>'
    + '<label class="fld"><span class="lb">新模板名称</span><input id="nest-templateName" type="text" maxlength="80" placeholder="如：车间1号机 · 铝板2.5mm"></label>'
    + '<div class="nest-row"><button type="button" data-nest="template-save">保存为新模板</button>'
    + '<button type="button" data-nest="template-load">调出所选模板</button>'
    + '<button type="button" data-nest="template-delete">删除所选模板</button></div>'
    + '<p class="exnote" role="status" data-template-status></p></details>';
}

export function renderTemplates(panel, chosenId) {
  const sel = panel.querySelector('[data-template-select]');
  if (!sel) return;
  const list = Array.isArray(S.machineTemplates) ? S.machineTemplates : [];
  sel.innerHTML = '<option value="">请选择模板</option>' + list.map((t, i) => '<option value="' + i + '"'
    + (t.id === chosenId ? ' selected' : '') + '>' + esc(t.name) + '</option>').join('');
}

// settings: {readMachine, persist(machine), restore()}; answers the status text.
export function templateAction(action, panel, settings) {
  const sel = panel.querySelector('[data-template-select]');
  const list = Array.isArray(S.machineTemplates) ? S.machineTemplates : setMachineTemplates([]);
  const chosen = sel && sel.value !== '' ? list[Number(sel.value)] : null;
  if (action === 'template-save') {
    const name = panel.querySelector('#nest-templateName').value.trim();
    if (!name) throw new Error('请填写模板名称');
    const template = { id: 'machine-' + crypto.randomUUID(), name, machine: plainCopy(settings.readMachine()) };
    list.push(template);
    if (!save()) {
      list.splice(list.indexOf(template), 1);
      return '模板未能写入本机存储，请释放空间后重试';
    }
    renderTemplates(panel, template.id);
    return '已保存：' + name;
  }
  if (!chosen) throw new Error('请先选择设备模板');
  if (action === 'template-load') {
    if (!chosen.machine) throw new Error('设备模板缺少参数，无法调出');
    settings.persist(new SheetMachineConfig(chosen.machine));
    settings.restore();
    return '已调出：' + chosen.name;
  }
  const before = list.slice();
  setMachineTemplates(list.filter((t) => t !== chosen));
  if (!save()) {
    setMachineTemplates(before);
    return '删除未能保存，请重试';
  }
  renderTemplates(panel, null);
  return '已删除模板：' + chosen.name + '；当前设备参数未改变';
}
