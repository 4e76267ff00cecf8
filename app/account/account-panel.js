// The account panel: the login form when logged out, the account with its
// cloud-sync section, log-out and account deletion when logged in.
import { apiAuth, mStore, getAuthMessage, devBound } from './service-client.js';
import { requestSmsCode, loginWithDeviceKey, onCodeInput, stopCountdown, onLoggedIn } from './login.js';
import { cloudSoon, loadSyncControls, forgetSyncAccount } from './cloud-sync.js';
import { noticeMaybePopup } from './notices.js';
import { redrawPage } from './page-redraw.js';
import { S, esc, setSignedOut } from '../calculator/main-state.js';
import { ovClose, ovOpen, toast } from '../calculator/main-feedback.js';
import { BRAND } from '../calculator/page-art.js';

export const DELETE_PHRASE = '我确认注销本账号';
const AVATAR = '<svg viewBox="0 0 24 24" width="28" height="28" aria-hidden="true"><circle cx="12" cy="8" r="4" fill="currentColor"/>'
  + '<path d="M4 21c0-4.4 3.6-7 8-7s8 2.6 8 7" fill="currentColor"/></svg>';

let ACCOUNT_OV = null;
let focusBefore = null;
let overflowBefore = '';

export const accountPanelOpen = () => Boolean(ACCOUNT_OV);

// A login that lands shows the account in the open panel and starts a sync there.
export function installAccountPanel() {
  onLoggedIn(() => {
    if (ACCOUNT_OV) {
      renderAccountPanel();
      cloudSoon();
    }
    redrawPage();
    noticeMaybePopup();
  });
}
const loggedIn = () => Boolean(S.member && S.member.at && S.member.phone);
const byId = (id) => document.getElementById(id);

export function openAccountPanel() {
  if (ACCOUNT_OV) return;
  focusBefore = document.activeElement;
  overflowBefore = document.body.style.overflow;
  document.body.style.overflow = 'hidden';
  const ov = document.createElement('div');
  ov.className = 'dlgov';
  ov.addEventListener('click', (ev) => { if (ev.target === ov) closeAccountPanel(); });
  document.body.appendChild(ov);
  ACCOUNT_OV = ov;
  renderAccountPanel();
}

export function closeAccountPanel() {
  stopCountdown();
  if (!ACCOUNT_OV) return;
  ACCOUNT_OV.remove();
  ACCOUNT_OV = null;
  document.body.style.overflow = overflowBefore;
  if (focusBefore && document.contains(focusBefore) && typeof focusBefore.focus === 'function') focusBefore.focus();
  focusBefore = null;
}

export function accountPanelFrame(title, subtitle, body) {
  return '<div class="dlg vpanel" role="dialog" aria-modal="true" aria-labelledby="vtitle">'
    + '<div class="vph"><div class="vbrand"><img src="' + BRAND.mark + '" alt="" width="28" height="28">'
    + '<span><b>沃岚钣金</b><small>账号与云同步</small></span></div>'
    + '<button type="button" class="dlgx" aria-label="关闭账号与云同步">×</button></div>'
    + '<div class="vpb"><div class="vintro"><span class="vk">账号</span><h2 id="vtitle">' + esc(title) + '</h2>'
    + '<p>' + esc(subtitle) + '</p></div>' + body + '</div></div>';
}

function accountViewHTML() {
  return '<div class="vstat">' + AVATAR + '<span><small>当前账号</small><b>' + esc(S.member.phone) + '</b></span></div>'
    + '<details id="vsyncbox" class="vsync"><summary>可选云同步</summary>'
    + '<p id="vsyncstatus" class="vsyncstatus" role="status">读取本机设置…</p>'
    + '<div class="vsyncbtns"><button type="button" id="vsyncnow" class="btn" hidden>立即同步</button>'
    + '<button type="button" id="vsynctoggle" class="btn">设置</button></div>'
    + '<p class="vnote">默认关闭。开启后只同步工程记录和模板；冲突会保留为副本，不会静默覆盖。</p></details>'
    + '<div class="vfoot"><button type="button" id="vlogout" class="btn">退出登录</button></div>'
    + '<div class="vdanger"><button type="button" id="vdelete" class="btn danger">注销账号</button>'
    + '<p class="vnote">注销后账号不能恢复，云同步的数据会一并删除。</p></div>';
}

function loginFormHTML() {
  const phone = S.member && S.member.phone ? S.member.phone : '';
  const bound = devBound();
  return '<div class="vlg vloginform">'
    + '<label class="vrow" for="vphone"><span class="vstep">1</span><span>手机号</span></label>'
    + '<input id="vphone" type="tel" inputmode="numeric" maxlength="11" autocomplete="tel" placeholder="11 位手机号" value="' + esc(phone) + '">'
    + '<label class="vrow" for="vcode"><span class="vstep">2</span><span>短信验证码</span></label>'
    + '<div class="vcoderow"><input id="vcode" inputmode="numeric" maxlength="6" pattern="[0-9]*" autocomplete="one-time-code"'
    + ' aria-label="六位短信验证码" placeholder="六位验证码"><button type="button" id="vsms" class="btn">获取验证码</button></div>'
    + '<label class="vrow" for="vref">邀请码（选填）</label>'
    + '<input id="vref" maxlength="16" autocomplete="off" placeholder="没有可留空">'
    + '<p id="verr" class="verr" role="status">' + esc(getAuthMessage()) + '</p>'
    + '<p class="vnote">输入完整六位验证码后自动验证并登录。</p>'
    + (bound
      ? '<p class="vmark">已绑定过这台设备</p><button type="button" id="vdevlogin" class="btn big">本机免验证码登录</button>'
        + '<p class="vnote">这台手机已绑定安全密钥时可免验证码登录；重装、清数据、换手机或密钥丢失后必须重新短信验证。</p>'
      : '<p class="vnote">新手机号第一次登录即完成注册；之后这台设备可以免验证码登录。</p>')
    + '</div>';
}

export function renderAccountPanel() {
  if (!ACCOUNT_OV) return;
  const oldBody = ACCOUNT_OV.querySelector('.vpb');
  const scroll = oldBody ? oldBody.scrollTop : 0;
  const syncOpen = Boolean(byId('vsyncbox') && byId('vsyncbox').open);
  if (loggedIn()) {
    ACCOUNT_OV.innerHTML = accountPanelFrame('我的账号', '在这里管理登录状态和可选的云同步。', accountViewHTML());
    if (syncOpen) byId('vsyncbox').open = true;
    ACCOUNT_OV.querySelector('.vpb').scrollTop = scroll;
    wireClose();
    ACCOUNT_OV.querySelector('.dlgx').focus();
    byId('vlogout').addEventListener('click', logOut);
    byId('vdelete').addEventListener('click', () => { closeAccountPanel(); deleteAccountFlow(); });
    loadSyncControls();
    return;
  }
  ACCOUNT_OV.innerHTML = accountPanelFrame('登录账号', '用手机号和短信验证码登录，不用记密码。', loginFormHTML());
  wireClose();
  byId('vsms').addEventListener('click', requestSmsCode);
  byId('vcode').addEventListener('input', onCodeInput);
  if (byId('vdevlogin')) byId('vdevlogin').addEventListener('click', loginWithDeviceKey);
  byId('vphone').focus();
}

function wireClose() {
  ACCOUNT_OV.querySelector('.dlgx').addEventListener('click', closeAccountPanel);
}

function forgetLogin() {
  mStore({});
  setSignedOut(true);
}

function logOut() {
  forgetLogin();
  closeAccountPanel();
  redrawPage();
}

function deleteDialogHTML() {
  return '<div class="vintro"><span class="vk">不可恢复</span><h2>注销当前账号</h2>'
    + '<p>' + esc(S.member && S.member.phone ? S.member.phone : '') + ' 注销后不能再登录，也不能恢复成原来的账号。</p></div>'
    + '<ul class="vdel-list"><li>云同步的工程记录和模板会被删除；</li><li>本机工程记录不受影响，需要保留的请先导出；</li></ul>'
    + '<label for="vdelconfirm">输入「' + DELETE_PHRASE + '」确认</label>'
    + '<input id="vdelconfirm" data-autofocus autocomplete="off" autocapitalize="off" spellcheck="false" placeholder="' + DELETE_PHRASE + '">'
    + '<div class="vsyncbtns"><button type="button" id="vdelcancel" class="btn">取消</button>'
    + '<button type="button" id="vdelgo" class="btn danger" disabled>确认注销</button></div>'
    + '<p id="vdelmsg" class="verr" role="status"></p>';
}

export function deleteAccountFlow() {
  ovOpen('注销账号', deleteDialogHTML());
  const input = byId('vdelconfirm');
  const go = byId('vdelgo');
  if (!input || !go) return;
  byId('vdelcancel').addEventListener('click', () => ovClose());
  input.addEventListener('input', () => { go.disabled = input.value.trim() !== DELETE_PHRASE; });
  go.addEventListener('click', async () => {
    if (input.value.trim() !== DELETE_PHRASE) return;
    go.disabled = true;
    go.textContent = '注销中…';
    byId('vdelmsg').textContent = '';
    const res = await apiAuth('/api/account/delete', { method: 'POST', body: JSON.stringify({ confirm: DELETE_PHRASE }) });
    if (res && res.ok && res.j.ok === true) {
      forgetLogin();
      forgetSyncAccount();
      ovClose();
      redrawPage();
      toast('账号已注销');
      return;
    }
    const b = byId('vdelgo');
    if (b) { b.disabled = false; b.textContent = '确认注销'; }
    const msg = byId('vdelmsg');
    if (msg) msg.textContent = res && res.j.err !== undefined ? String(res.j.err) : '注销失败，请联网后重试或联系客服';
  });
}
