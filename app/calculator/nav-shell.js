// The main menu: a modal drawer outside the desktop shell, a permanent rail
// inside it. It knows nothing of the page state: everything shown comes from
// model() and everything done goes through the callbacks given to create().

const CLOSE_MS = 210;   // matches the drawer's slide-out transition
const FOCUSABLE = 'button:not([disabled]),a[href],input:not([disabled]),select:not([disabled]),'
  + 'textarea:not([disabled]),[tabindex]:not([tabindex="-1"])';

const svg = (d) => '<svg viewBox="0 0 24 24" aria-hidden="true"><path d="' + d + '" fill="none" '
  + 'stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/></svg>';
const ICONS = {
  home: svg('M4 4h7v7H4zM13 4h7v7h-7zM4 13h7v7H4zM13 13h7v7h-7z'),
  log: svg('M6 3h9l4 4v14H6zM15 3v4h4M9 12h7M9 16h5'),
  tpl: svg('M6 3h12v18l-6-4-6 4z'),
  settings: svg('M4 7h10M18 7h2M4 17h4M12 17h8M14 4v6M8 14v6'),
  notices: svg('M6 16V11a6 6 0 0 1 12 0v5l2 2H4zM10 21h4'),
  account: svg('M12 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8zM4 21a8 8 0 0 1 16 0'),
  chevRight: svg('M9 5l7 7-7 7'),
  chevDown: svg('M5 9l7 7 7-7'),
};

function entry(attrs, icon, title, subtitle, chevron, active) {
  return '<button type="button" class="navitem' + (active ? ' active" aria-current="page" ' : '" ') + attrs + '><span class="navico">' + icon + '</span>'
    + '<span><b>' + title + '</b>' + subtitle + '</span><span class="navchev">' + chevron + '</span></button>';
}

function menuHTML(m, esc) {
  const current = activeView(m.view);
  const view = (key, title, sub) => entry('data-navview="' + key + '"', ICONS[key], title, '<small>' + sub + '</small>',
    ICONS.chevRight, current === key);
  const auto = m.mode === 'AUTO';
  return '<aside class="navdrawer" role="dialog" aria-modal="true" aria-label="主菜单">'
    + '<div class="navhead"><div class="navbrand"><img src="' + esc(m.mark || '') + '" alt="">'
    + '<span><b>沃岚钣金</b><small>钣金展开计算</small></span></div>'
    + '<button type="button" class="navclose" data-navclose aria-label="关闭菜单">×</button></div>'
    + '<div class="navbody">'
    + '<nav class="navgroup" aria-label="功能导航"><div class="navlabel">工作区</div>'
    + view('home', '形态库', '选择构件并开始计算')
    + view('log', '工程记录', '查看本机保存的作业')
    + view('tpl', '模板库', '复用常用参数')
    + entry('data-navsettings aria-expanded="false"', ICONS.settings, '显示设置', '<small>字号、主题与单位</small>', ICONS.chevDown)
    + '<div class="navsettings" hidden>'
    + '<button type="button" class="navsetting" data-setting="big"><b>A+</b><small>大字模式</small></button>'
    + '<button type="button" class="navsetting" data-setting="theme"><b>◐</b><small>深浅主题</small></button>'
    + '<button type="button" class="navsetting" data-setting="unitb"><b>' + esc(m.unit) + '</b><small>切换单位</small></button>'
    + '</div></nav>'
    + '<div class="navgroup"><div class="navlabel">账户</div>'
    + entry('data-navnotices', ICONS.notices, '运营通知', '<small>版本与优惠活动</small>', ICONS.chevRight)
    + entry('data-navaccount', ICONS.account, '账号中心', '<small data-navstatus>' + esc(m.status) + '</small>', ICONS.chevRight)
    + '</div>'
    + '<div class="navmode" data-workmode-switch role="group" aria-label="加工方式">'
    + '<div class="navmodehead"><span>加工方式</span><b data-workmode-label>' + esc(m.modeName) + '</b></div>'
    + '<div class="navmodetrack" data-manufacturing-mode="' + esc(m.mode) + '">'
    + '<button type="button" class="navmodebtn" data-workmode="manual" aria-pressed="' + !auto + '"><b>手动</b><small>剪子 / 钳子</small></button>'
    + '<button type="button" class="navmodebtn" data-workmode="auto" aria-pressed="' + auto + '"><b>自动化</b><small>激光 / 等离子</small></button>'
    + '</div><p class="navmodehint" data-workmode-hint>' + esc(m.modeHint) + '</p></div>'
    + '<div class="navfoot">计算与绘图都在本机完成，没有网络也能用<br>版本 ' + esc(m.version) + '</div>'
    + '</div></aside>';
}

// The component page belongs to the catalogue entry.
const activeView = (view) => (view === 'calc' ? 'home' : view);

function isRendered(el) {
  return typeof el.getClientRects === 'function' && el.getClientRects().length > 0;
}

function create(options) {
  const o = Object.assign({}, options);
  const doc = globalThis.document;
  let overlay = null;
  let opener = null;
  let keysOn = false;

  const readModel = () => o.model() || {};
  const later = (fn, ms) => globalThis.setTimeout(fn, ms);

  function onKey(e) {
    if (e.key !== 'Tab' || !overlay) return;
    const items = Array.from(overlay.querySelectorAll(FOCUSABLE)).filter(isRendered);
    if (!items.length) return;
    const first = items[0];
    const last = items[items.length - 1];
    const active = doc.activeElement;
    const inside = overlay.contains(active);
    if (e.shiftKey && (active === first || !inside)) { e.preventDefault(); last.focus(); }
    else if (!e.shiftKey && (active === last || !inside)) { e.preventDefault(); first.focus(); }
  }
  function startKeys() { if (!keysOn) { doc.addEventListener('keydown', onKey); keysOn = true; } }
  function stopKeys() { if (keysOn) { doc.removeEventListener('keydown', onKey); keysOn = false; } }

  function toggleSettings(btn) {
    const row = overlay && overlay.querySelector('.navsettings');
    if (!row) return;
    row.hidden = !row.hidden;
    btn.setAttribute('aria-expanded', String(!row.hidden));
  }

  function pressTitleBarButton(btn) {
    const id = btn.dataset.setting;
    const target = doc.getElementById(id);
    if (target) target.click();
    if (id === 'unitb') {
      const label = btn.querySelector('b');
      if (label) label.textContent = readModel().unit;
    }
  }

  function onClick(e) {
    const t = e.target;
    if (!t || typeof t.closest !== 'function') return;
    const hit = (sel) => t.closest(sel);
    let el;
    if (t === e.currentTarget || hit('[data-navclose]')) close();
    else if ((el = hit('[data-navview]'))) { close(); o.onView(el.dataset.navview); }
    else if ((el = hit('[data-navsettings]'))) toggleSettings(el);
    else if ((el = hit('[data-setting]'))) pressTitleBarButton(el);
    else if ((el = hit('[data-workmode]'))) o.onMode(el.dataset.workmode);
    else if (hit('[data-navnotices]')) { close(); later(() => o.onNotices(), CLOSE_MS); }
    else if (hit('[data-navaccount]')) { close(); later(() => o.onAccount(), CLOSE_MS); }
  }

  function open() {
    if (overlay) return;
    o.beforeOpen();
    opener = doc.activeElement;
    const m = readModel();
    const el = doc.createElement('div');
    el.className = 'navov';
    el.innerHTML = menuHTML(m, o.escape);
    el.addEventListener('click', onClick);
    doc.body.appendChild(el);
    overlay = el;
    if (!o.isDesktop()) {
      startKeys();
      doc.body.classList.add('nav-open');
    }
    globalThis.requestAnimationFrame(() => el.classList.add('open'));
    later(() => {
      const btn = el.querySelector('.navclose');
      if (btn && overlay === el) btn.focus();
    }, 0);
  }

  function close(force = false) {
    if (!overlay) return;
    if (o.isDesktop() && !force) { refreshStatus(); return; }
    const el = overlay;
    overlay = null;
    el.classList.remove('open');
    stopKeys();
    doc.body.classList.remove('nav-open');
    later(() => el.remove(), CLOSE_MS);
    const back = opener;
    opener = null;
    if (back && back.isConnected && typeof back.focus === 'function') back.focus();
  }

  function refreshStatus() {
    const slot = overlay && overlay.querySelector('[data-navstatus]');
    if (slot) slot.textContent = readModel().statusLabel;
  }

  function markActive() {
    const m = readModel();
    const view = activeView(m.view);
    const mode = m.mode === 'AUTO' ? 'auto' : 'manual';
    doc.querySelectorAll('.navmodetrack').forEach((el) => { el.dataset.manufacturingMode = m.mode; });
    doc.querySelectorAll('[data-workmode]').forEach((el) => {
      el.setAttribute('aria-pressed', String(el.dataset.workmode === mode));
    });
    doc.querySelectorAll('[data-workmode-label]').forEach((el) => { el.textContent = m.modeName; });
    doc.querySelectorAll('[data-workmode-hint]').forEach((el) => { el.textContent = m.modeHint; });
    // The unit can change without a click here (an entry opened in its own unit).
    doc.querySelectorAll('[data-setting="unitb"] b').forEach((el) => { el.textContent = m.unit; });
    doc.querySelectorAll('.navitem[data-navview]').forEach((el) => {
      const on = el.dataset.navview === view;
      el.classList.toggle('active', on);
      if (on) el.setAttribute('aria-current', 'page');
      else el.removeAttribute('aria-current');
    });
  }

  function asSidebar() {
    if (!overlay) return;
    const aside = overlay.querySelector('.navdrawer');
    if (aside) {
      aside.setAttribute('role', 'navigation');
      aside.removeAttribute('aria-modal');
    }
    stopKeys();
    doc.body.classList.remove('nav-open');
  }

  return Object.freeze({
    element: () => overlay,
    open,
    close,
    refreshStatus,
    markActive,
    asSidebar,
  });
}

export const OVNavShell = Object.freeze({ create });
