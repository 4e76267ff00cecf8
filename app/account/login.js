// Logging in by SMS code or by the device key.
// Every message goes to the login form's message line, when it is still open.
import {
  api, nativeDeviceKeyAsync, devId, devModel, devHwId, markDevBound, mStore, deviceKeyProblem,
} from './service-client.js';
import { setSignedIn } from '../calculator/main-state.js';
import { toast } from '../calculator/main-feedback.js';

export const NO_CONNECTION = '连不上服务器，请检查网络';
const BAD_PHONE = '请先填正确的 11 位手机号';
const INCOMPLETE_ANSWER = '登录没有完成：服务器的答复缺少登录凭证，请稍后重试';
const COUNTDOWN_S = 60;

const isPhone = (v) => /^1\d{10}$/.test(v);
const NO_DESKTOP_KEY = '本机设备密钥不可用，请重启程序后重试';

// In the desktop shell the device id is the native key's: without it the
// service would refuse the login for a missing device id, so the host's own
// reason is told instead.
function desktopKeyMissing() {
  if (!globalThis.OVDesktop || devId()) return '';
  return deviceKeyProblem() || NO_DESKTOP_KEY;
}
const field = (id) => document.getElementById(id);
const fieldValue = (id) => { const el = field(id); return el ? String(el.value).trim() : ''; };

export function verr(message, kind) {
  const line = field('verr');
  if (!line) return false;
  line.textContent = message;
  line.classList.remove('error', 'ok');
  if (kind) line.classList.add(kind);
  return true;
}

let loginBusy = false;
let countdownTimer = 0;

export function stopCountdown() {
  clearInterval(countdownTimer);
  countdownTimer = 0;
}

function startCountdown(button) {
  stopCountdown();
  let left = COUNTDOWN_S;
  button.disabled = true;
  button.textContent = left + 's';
  countdownTimer = setInterval(() => {
    left -= 1;
    const b = field('vsms');
    if (left <= 0) {
      stopCountdown();
      if (b) { b.textContent = '获取验证码'; b.disabled = false; }
      return;
    }
    if (b) b.textContent = left + 's';
  }, 1000);
}

export async function requestSmsCode() {
  const phone = fieldValue('vphone');
  if (!isPhone(phone)) { verr(BAD_PHONE, 'error'); return; }
  const button = field('vsms');
  if (!button || button.disabled) return;
  button.disabled = true;
  verr('发送中…');
  const res = await api('/api/auth/sms', { method: 'POST', body: JSON.stringify({ phone, purpose: 'login' }) });
  const again = () => { const b = field('vsms'); if (b) b.disabled = false; };
  if (!res) { verr(NO_CONNECTION, 'error'); again(); return; }
  if (res.j.err !== undefined) { verr(String(res.j.err), 'error'); again(); return; }
  verr(res.j.dev === true ? '测试验证码已生成' : '验证码已发送，5 分钟内有效', 'ok');
  const code = field('vcode');
  if (code) code.focus();
  const b = field('vsms');
  if (b) startCountdown(b);
}

// A login answer counts only with a text access token; anything else logs nobody in.
const hasTokens = (j) => typeof j.access_token === 'string' && j.access_token !== '';

export async function loginWithSmsCode() {
  const phone = fieldValue('vphone');
  const code = fieldValue('vcode');
  if (!isPhone(phone)) { verr(BAD_PHONE); return; }
  if (!/^\d{6}$/.test(code)) { verr('请填完整的六位验证码'); return; }
  if (loginBusy) return;
  loginBusy = true;
  const codeField = field('vcode');
  if (codeField) codeField.disabled = true;
  verr('正在验证并登录…');
  try {
    const key = await nativeDeviceKeyAsync();
    const missing = desktopKeyMissing();
    if (missing) { verr(missing, 'error'); return; }
    const body = { phone, code, device_id: devId(), model: devModel(), hw_id: key ? devHwId() : '' };
    if (key) Object.assign(body, { public_key: key.public_key, key_alg: key.key_alg });
    const ref = fieldValue('vref');
    if (ref) body.ref = ref;
    const res = await api(key ? '/api/v2/auth/login' : '/api/auth/login', { method: 'POST', body: JSON.stringify(body) });
    if (!res) verr(NO_CONNECTION);
    else if (res.j.err !== undefined) verr(String(res.j.err));
    else if (!hasTokens(res.j)) verr(INCOMPLETE_ANSWER, 'error');
    else {
      if (key) markDevBound();
      afterLogin(phone, res.j);
    }
  } finally {
    loginBusy = false;
    const c = field('vcode');
    if (c) { c.disabled = false; c.select(); c.focus(); }
  }
}

function signChallenge(text) {
  const { OVDesktop, OVApp } = globalThis;
  if (OVDesktop && typeof OVDesktop.signDeviceChallenge === 'function') return Promise.resolve(OVDesktop.signDeviceChallenge(text));
  if (OVApp && typeof OVApp.signDeviceChallenge === 'function') return Promise.resolve(OVApp.signDeviceChallenge(text));
  return null;
}

const canSign = () => (globalThis.OVDesktop && typeof globalThis.OVDesktop.signDeviceChallenge === 'function')
  || (globalThis.OVApp && typeof globalThis.OVApp.signDeviceChallenge === 'function');

export async function loginWithDeviceKey() {
  const phone = fieldValue('vphone');
  if (!isPhone(phone)) { verr(BAD_PHONE); return; }
  const button = field('vdevlogin');
  if (!button || button.disabled) return;
  button.disabled = true;
  verr('正在用本机登录…');
  const enable = () => { const b = field('vdevlogin'); if (b) b.disabled = false; };
  const key = await nativeDeviceKeyAsync();
  const missing = desktopKeyMissing();
  if (missing) { enable(); verr(missing, 'error'); return; }
  if (!key || !canSign()) { enable(); verr('当前环境没有可信设备密钥，请使用短信验证码登录'); return; }
  const deviceId = devId();
  const ch = await api('/api/v2/auth/challenge', { method: 'POST', body: JSON.stringify({ phone, device_id: deviceId }) });
  if (!ch || ch.j.err !== undefined) { enable(); verr(ch && ch.j.err !== undefined ? String(ch.j.err) : '获取设备挑战失败'); return; }
  let signature = '';
  try {
    signature = String((await signChallenge('orvsm-device-login-v2|' + ch.j.challenge_id + '|' + ch.j.challenge)) || '');
  } catch (_) {
    signature = '';
  }
  if (!signature) { enable(); verr('设备密钥签名失败，请使用短信登录'); return; }
  const res = await api('/api/v2/auth/device', { method: 'POST', body: JSON.stringify({
    phone, device_id: deviceId, challenge_id: ch.j.challenge_id, signature, model: devModel() }) });
  enable();
  if (!res) { verr(NO_CONNECTION); return; }
  if (res.j.err !== undefined) { verr(String(res.j.err)); return; }
  if (!hasTokens(res.j)) { verr(INCOMPLETE_ANSWER, 'error'); return; }
  afterLogin(phone, res.j);
}

// What shows a login once it lands; the account panel, whose form starts every login, sets it.
let showLoggedIn = () => {};
export function onLoggedIn(show) { showLoggedIn = show; }

export function afterLogin(phone, answer) {
  const member = setSignedIn({ at: answer.access_token, rt: answer.refresh_token, phone });
  mStore(member).then(tellUnkeptLogin);
  showLoggedIn();
}

// The host could not keep the login (its secure store refused it): the user
// stays logged in for this run only, and is told why.
function tellUnkeptLogin(problem) {
  if (typeof problem === 'string' && problem) toast('本次登录只在这次运行有效（' + problem + '）', true);
}

export function onCodeInput(ev) {
  const el = ev.target;
  const digits = String(el.value).replace(/\D+/g, '').slice(0, 6);
  if (digits !== el.value) el.value = digits;
  if (digits.length === 6) loginWithSmsCode();
}
