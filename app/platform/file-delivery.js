// File delivery: hands a file to whichever host is present (phone bridge,
// desktop shell, browser download) and reports only what the host knows
// happened. Never throws; every failure is a result with its reason.

const CHUNK = 0x8000;
const DOWNLOAD_CLEANUP_MS = 3000;

function bytesOf(data) {
  if (typeof data === 'string') return new TextEncoder().encode(data);
  if (data instanceof Uint8Array) return data;
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  return Uint8Array.from(data || []);
}

function bytesB64(bytes) {
  const b = bytesOf(bytes);
  let binary = '';
  for (let i = 0; i < b.length; i += CHUNK) binary += String.fromCharCode.apply(null, b.subarray(i, i + CHUNK));
  return btoa(binary);
}

function reason(err) {
  if (typeof err === 'string') return err;
  return (err && err.message) || String(err);
}

function bridgeAnswer(answer) {
  return answer === undefined || answer === null ? '' : String(answer);
}

const okPath = (answer) => answer.replace(/^OK:?/, '');
const errText = (answer) => answer.replace(/^ERR:?/, '');
const isOk = (answer) => answer !== '' && !answer.startsWith('ERR');

function appBridge(member) {
  const app = globalThis.OVApp;
  return app && typeof app[member] === 'function' ? app : null;
}

function saveOnPhone(app, name, mime, bytes) {
  try {
    const answer = bridgeAnswer(app.saveFile(name, bytesB64(bytes), mime));
    if (isOk(answer)) return { ok: true, delivery: 'native-saved', path: okPath(answer) };
    return { ok: false, delivery: 'failed', err: errText(answer) || '原生保存失败' };
  } catch (err) {
    return { ok: false, delivery: 'failed', err: reason(err) };
  }
}

async function saveOnDesktop(desktop, name, mime, bytes) {
  try {
    const path = await desktop.saveFile(name, Array.from(bytes), mime);
    if (typeof path === 'string' && path !== '') return { ok: true, delivery: 'native-saved', path };
    return { ok: false, delivery: 'cancelled', err: '已取消保存' };
  } catch (err) {
    return { ok: false, delivery: 'failed', err: reason(err) };
  }
}

function download(name, mime, bytes) {
  try {
    const url = globalThis.URL.createObjectURL(new globalThis.Blob([bytes], { type: mime }));
    const link = globalThis.document.createElement('a');
    link.href = url;
    link.download = name;
    link.style.display = 'none';
    globalThis.document.body.appendChild(link);
    link.click();
    globalThis.setTimeout(() => {
      link.remove();
      globalThis.URL.revokeObjectURL(url);
    }, DOWNLOAD_CLEANUP_MS);
    return { ok: true, delivery: 'browser-download', name };
  } catch (err) {
    return { ok: false, delivery: 'failed', err: reason(err) };
  }
}

async function save(name, mime, data) {
  let bytes;
  try {
    bytes = bytesOf(data);
  } catch (err) {
    return { ok: false, delivery: 'failed', err: reason(err) };
  }
  const app = appBridge('saveFile');
  if (app) return saveOnPhone(app, name, mime, bytes);
  const desktop = globalThis.OVDesktop;
  if (desktop && typeof desktop.saveFile === 'function') return saveOnDesktop(desktop, name, mime, bytes);
  return download(name, mime, bytes);
}

function share(name, mime, data) {
  const app = appBridge('shareFile');
  if (!app) return { ok: false, err: 'no-bridge' };
  try {
    const answer = bridgeAnswer(app.shareFile(name, bytesB64(data), mime));
    if (isOk(answer)) return { ok: true, path: okPath(answer) };
    return { ok: false, err: errText(answer) || '系统分享失败' };
  } catch (err) {
    return { ok: false, err: reason(err) };
  }
}

function message(result, name) {
  const r = result || {};
  if (r.delivery === 'browser-download') return '已交给浏览器下载：' + (r.name || name);
  return '已保存：' + (r.path || name);
}

// A dialog the user closed is no failure: one neutral note for every format.
const CANCELLED_NOTE = '已取消保存，可在当前页面重试';

function cancelled(result) {
  return !!result && result.delivery === 'cancelled';
}

function canShare() {
  return appBridge('shareFile') !== null;
}

const OVFileDelivery = Object.freeze({ bytesB64, share, save, message, canShare, cancelled, CANCELLED_NOTE });

export { OVFileDelivery };
