// The web service's requests, held in memory: SMS codes, logins (SMS and
// device key), refresh rotation, account deletion, version, notices and sync.
// handle() takes a parsed request and answers {status, body}; no sockets here.
'use strict';
const crypto = require('node:crypto');
const { publicKeyFromBase64, deviceIdOf, verifyDeviceSignature } = require('./device-signature');

const CODE_TTL_MS = 5 * 60 * 1000;
const CHALLENGE_TTL_MS = 2 * 60 * 1000;
const ACCESS_TTL_MS = 2 * 60 * 60 * 1000;
const PUSH_LIMIT = 100;
const PULL_LIMIT = 200;
// A code is void after this many wrong tries, and one phone gets at most
// CODES_PER_MINUTE new codes a minute: guessing one of a million codes stays hopeless.
const WRONG_CODE_LIMIT = 5;
const CODES_PER_MINUTE = 5;
const MINUTE_MS = 60 * 1000;
const NOTICE_READ_LIMIT = 1000;
const WRONG_CODE = '验证码不正确或已过期';
const TOO_MANY_WRONG = '验证码错误次数过多，请重新获取';
const DELETE_PHRASE = '我确认注销本账号';

const isPhone = (v) => typeof v === 'string' && /^1\d{10}$/.test(v);
const isText = (v) => typeof v === 'string';
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const token = () => crypto.randomBytes(32).toString('base64url');

const answer = (status, body) => ({ status, body });
const refused = (status, err) => answer(status, { err });
// A body of the wrong shape, answered the way a validating framework does.
const invalid = (field, msg) => answer(422, { detail: [{ loc: ['body', field], msg, type: 'value_error' }] });

function createService(options = {}) {
  const now = options.now || (() => Date.now());
  const log = options.log || (() => {});
  const users = new Map(); // phone → {phone, disabled, devices: Map(device_id → key), data}
  const codes = new Map(); // phone → {code, expires, wrong}
  const codesSent = new Map(); // phone → times of its codes in the last minute
  const challenges = new Map(); // challenge_id → {phone, device_id, challenge, expires}
  const sessions = new Map(); // session id → {phone, device_id, ended}
  const accessTokens = new Map(); // access token → {session, expires}
  const refreshTokens = new Map(); // refresh token → {session, used}
  const reads = [];
  let version = { version: '3.21.7', min_version: '', windows_url: '', apk_url: '' };
  let notices = [];

  function userOf(phone) {
    if (!users.has(phone)) {
      users.set(phone, { phone, disabled: false, devices: new Map(), data: newData() });
    }
    return users.get(phone);
  }

  function newData() {
    return { items: new Map(), seq: 0, conflictCounts: new Map() };
  }

  function openSession(phone, deviceId) {
    const id = token();
    sessions.set(id, { phone, device_id: deviceId, ended: false });
    return issueTokens(id);
  }

  function issueTokens(sessionId) {
    const access = token();
    const refresh = token();
    accessTokens.set(access, { session: sessionId, expires: now() + ACCESS_TTL_MS });
    refreshTokens.set(refresh, { session: sessionId, used: false });
    return { access_token: access, refresh_token: refresh, token_type: 'bearer', expires_in: ACCESS_TTL_MS / 1000 };
  }

  function endSession(sessionId) {
    const s = sessions.get(sessionId);
    if (s) s.ended = true;
  }

  function endSessionsOf(phone) {
    for (const [id, s] of sessions) if (s.phone === phone) endSession(id);
  }

  // The user behind a Bearer header, or a refusal.
  function bearer(headers) {
    const m = /^Bearer (\S+)$/.exec(String(headers.authorization || ''));
    const entry = m ? accessTokens.get(m[1]) : null;
    const session = entry ? sessions.get(entry.session) : null;
    if (!entry || !session || session.ended || entry.expires <= now()) return { refusal: refused(401, '登录已过期，请重新登录') };
    const user = users.get(session.phone);
    if (!user) return { refusal: refused(401, '账号不存在或已注销') };
    if (user.disabled) return { refusal: refused(403, '账号已停用，请联系客服') };
    return { user, session };
  }

  // null when the code is right (and now used up), else the refusal.
  function takeCode(phone, code) {
    const held = codes.get(phone);
    if (!held || held.expires <= now()) return refused(400, WRONG_CODE);
    if (held.wrong >= WRONG_CODE_LIMIT) return refused(429, TOO_MANY_WRONG);
    if (held.code !== code) {
      held.wrong += 1;
      return held.wrong >= WRONG_CODE_LIMIT ? refused(429, TOO_MANY_WRONG) : refused(400, WRONG_CODE);
    }
    codes.delete(phone);
    return null;
  }

  // Records a new code for the phone unless it had its share this minute.
  function codeAllowed(phone) {
    const recent = (codesSent.get(phone) || []).filter((t) => t > now() - MINUTE_MS);
    if (recent.length >= CODES_PER_MINUTE) return false;
    recent.push(now());
    codesSent.set(phone, recent);
    return true;
  }

  function sms(body) {
    if (!isPhone(body.phone)) return invalid('phone', '手机号格式不对');
    if (body.purpose !== 'login') return invalid('purpose', '用途只能是 login');
    if (!codeAllowed(body.phone)) return refused(429, '验证码请求太频繁，请一分钟后再试');
    const code = String(crypto.randomInt(0, 1000000)).padStart(6, '0');
    codes.set(body.phone, { code, expires: now() + CODE_TTL_MS, wrong: 0 });
    log(`test SMS code for ${body.phone}: ${code}`);
    return answer(200, { ok: true, dev: true });
  }

  function checkLoginBody(body) {
    if (!isPhone(body.phone)) return invalid('phone', '手机号格式不对');
    if (!isText(body.code) || !/^\d{6}$/.test(body.code)) return invalid('code', '验证码必须是六位数字');
    if (!isText(body.device_id) || !body.device_id || body.device_id.length > 128) return invalid('device_id', '缺少设备标识');
    if (!isText(body.model) || body.model.length > 80) return invalid('model', '设备型号不对');
    if (body.hw_id !== undefined && !isText(body.hw_id)) return invalid('hw_id', '硬件标识不对');
    if (body.ref !== undefined && (!isText(body.ref) || body.ref.length > 16)) return invalid('ref', '邀请码最多 16 个字符');
    return null;
  }

  function loginAnswer(phone, deviceId) {
    const user = userOf(phone);
    if (user.disabled) return refused(403, '账号已停用，请联系客服');
    return answer(200, openSession(phone, deviceId));
  }

  function login(body) {
    const bad = checkLoginBody(body);
    if (bad) return bad;
    if (users.get(body.phone) && users.get(body.phone).disabled) return refused(403, '账号已停用，请联系客服');
    const wrong = takeCode(body.phone, body.code);
    if (wrong) return wrong;
    return loginAnswer(body.phone, body.device_id);
  }

  // An SMS login that also registers the device key; the id must be derived from the key.
  function loginV2(body) {
    const bad = checkLoginBody(body);
    if (bad) return bad;
    if (body.key_alg !== 'P-256') return invalid('key_alg', '只支持 P-256 设备密钥');
    const pub = publicKeyFromBase64(body.public_key);
    if (!pub) return invalid('public_key', '设备公钥不是有效的 P-256 公钥');
    if (body.device_id !== deviceIdOf(pub.der)) return refused(400, '设备标识与设备公钥不符');
    if (users.get(body.phone) && users.get(body.phone).disabled) return refused(403, '账号已停用，请联系客服');
    const wrong = takeCode(body.phone, body.code);
    if (wrong) return wrong;
    userOf(body.phone).devices.set(body.device_id, pub.key);
    return loginAnswer(body.phone, body.device_id);
  }

  function challenge(body) {
    if (!isPhone(body.phone)) return invalid('phone', '手机号格式不对');
    if (!isText(body.device_id) || !body.device_id) return invalid('device_id', '缺少设备标识');
    const user = users.get(body.phone);
    if (!user || !user.devices.has(body.device_id)) return refused(404, '这台设备没有绑定该手机号，请使用短信验证码登录');
    const id = crypto.randomUUID();
    const text = token();
    challenges.set(id, { phone: body.phone, device_id: body.device_id, challenge: text, expires: now() + CHALLENGE_TTL_MS });
    return answer(200, { challenge_id: id, challenge: text });
  }

  function deviceLogin(body) {
    if (!isPhone(body.phone)) return invalid('phone', '手机号格式不对');
    for (const f of ['device_id', 'challenge_id', 'signature']) {
      if (!isText(body[f]) || !body[f]) return invalid(f, '缺少 ' + f);
    }
    if (body.model !== undefined && (!isText(body.model) || body.model.length > 80)) return invalid('model', '设备型号不对');
    const held = challenges.get(body.challenge_id);
    challenges.delete(body.challenge_id); // one attempt per challenge, right or wrong
    if (!held || held.expires <= now() || held.phone !== body.phone || held.device_id !== body.device_id) {
      return refused(401, '设备挑战已失效，请重试');
    }
    const user = users.get(body.phone);
    const key = user && user.devices.get(body.device_id);
    if (!key || !verifyDeviceSignature(key, body.challenge_id, held.challenge, body.signature)) {
      return refused(401, '设备签名校验失败，请使用短信验证码登录');
    }
    return loginAnswer(body.phone, body.device_id);
  }

  // Every refresh rotates; a second use of a refresh token is taken as a
  // stolen token and ends the whole session.
  function refresh(body) {
    if (!isText(body.refresh_token) || !body.refresh_token) return invalid('refresh_token', '缺少 refresh_token');
    if (!isText(body.device_id)) return invalid('device_id', '缺少设备标识');
    const held = refreshTokens.get(body.refresh_token);
    const session = held ? sessions.get(held.session) : null;
    if (!held || !session || session.ended) return refused(401, '登录已失效，请重新登录');
    if (held.used) {
      endSession(held.session);
      return refused(401, '登录凭证已被重复使用，请重新登录');
    }
    if (session.device_id !== body.device_id) return refused(401, '登录设备不符，请重新登录');
    const user = users.get(session.phone);
    if (!user) return refused(401, '账号不存在或已注销');
    if (user.disabled) return refused(403, '账号已停用，请联系客服');
    held.used = true;
    return answer(200, issueTokens(held.session));
  }

  function deleteAccount(body, who) {
    if (body.confirm !== DELETE_PHRASE) return refused(400, '确认文字不对');
    users.delete(who.user.phone);
    endSessionsOf(who.user.phone);
    return answer(200, { ok: true });
  }

  function noticesRead(body) {
    if (!Array.isArray(body.ids)) return invalid('ids', 'ids 必须是数字列表');
    if (body.ids.length > NOTICE_READ_LIMIT) return refused(413, `一次最多标记 ${NOTICE_READ_LIMIT} 条公告`);
    if (!body.ids.every((id) => Number.isFinite(id))) return invalid('ids', 'ids 必须是数字列表');
    for (const id of body.ids) reads.push(id);
    return answer(200, { ok: true });
  }

  function checkChange(c, i) {
    const at = (f, msg) => invalid(`changes.${i}.${f}`, msg);
    if (!isObject(c)) return at('', '变更必须是对象');
    if (!isText(c.id) || !c.id || c.id.length > 200) return at('id', '变更缺少 id');
    if (c.kind !== 'record' && c.kind !== 'template') return at('kind', 'kind 只能是 record 或 template');
    if (!Number.isInteger(c.base_rev) || c.base_rev < 0) return at('base_rev', 'base_rev 必须是非负整数');
    if (typeof c.deleted !== 'boolean') return at('deleted', 'deleted 必须是布尔值');
    if (!c.deleted && !isObject(c.payload)) return at('payload', '缺少 payload');
    return null;
  }

  function record(data, kind, id, rev, deleted, payload) {
    data.seq += 1;
    data.items.set(kind + ':' + id, { id, kind, rev, deleted, payload: deleted ? null : payload, cursor: data.seq });
  }

  // One change against the stored revision: applied, or kept as a conflict copy.
  function pushOne(data, c) {
    const key = c.kind + ':' + c.id;
    const current = data.items.get(key);
    const rev = current ? current.rev : 0;
    if (c.base_rev === rev) {
      record(data, c.kind, c.id, rev + 1, c.deleted, c.payload);
      return { rev: rev + 1, conflict: false, stored_id: c.id };
    }
    if (c.deleted) return { rev, conflict: true, stored_id: c.id }; // a stale deletion deletes nothing
    const n = (data.conflictCounts.get(key) || 0) + 1;
    data.conflictCounts.set(key, n);
    const copyId = `${c.id}:conflict:${n}`;
    record(data, c.kind, copyId, 1, false, c.payload);
    return { rev: 1, conflict: true, stored_id: copyId };
  }

  function push(body, who) {
    if (!isText(body.device_id) || !body.device_id) return invalid('device_id', '缺少设备标识');
    if (!Array.isArray(body.changes)) return invalid('changes', 'changes 必须是列表');
    if (body.changes.length > PUSH_LIMIT) return invalid('changes', '一次最多 100 条变更');
    for (let i = 0; i < body.changes.length; i += 1) {
      const bad = checkChange(body.changes[i], i);
      if (bad) return bad;
    }
    return answer(200, { results: body.changes.map((c) => pushOne(who.user.data, c)) });
  }

  function pull(query, who) {
    const cursor = query.has('cursor') ? Number(query.get('cursor')) : 0;
    const limit = query.has('limit') ? Number(query.get('limit')) : PULL_LIMIT;
    if (!Number.isInteger(cursor) || cursor < 0) return invalid('cursor', 'cursor 必须是非负整数');
    if (!Number.isInteger(limit) || limit < 1 || limit > PULL_LIMIT) return invalid('limit', 'limit 必须在 1 到 200 之间');
    const newer = [...who.user.data.items.values()].filter((it) => it.cursor > cursor).sort((a, b) => a.cursor - b.cursor);
    const page = newer.slice(0, limit).map((it) => Object.assign({}, it));
    const next = page.length ? page[page.length - 1].cursor : cursor;
    return answer(200, { changes: page, cursor: next, has_more: newer.length > page.length });
  }

  const routes = {
    'POST /api/auth/sms': { run: sms },
    'POST /api/auth/login': { run: login },
    'POST /api/v2/auth/login': { run: loginV2 },
    'POST /api/v2/auth/challenge': { run: challenge },
    'POST /api/v2/auth/device': { run: deviceLogin },
    'POST /api/auth/refresh': { run: refresh },
    'POST /api/account/delete': { run: deleteAccount, auth: true },
    'GET /api/app/version': { run: () => answer(200, Object.assign({}, version)) },
    'GET /api/app/notices': { run: () => answer(200, { items: notices.slice() }) },
    'POST /api/app/notices/read': { run: noticesRead, auth: true },
    'POST /api/v2/sync': { run: push, auth: true },
    'GET /api/v2/sync': { run: (body, who, query) => pull(query, who), auth: true },
  };

  // request: {method, path, query (URLSearchParams), headers, body (parsed or undefined), bodyError}
  function handle(request) {
    const route = routes[request.method + ' ' + request.path];
    if (!route) {
      const known = Object.keys(routes).some((k) => k.endsWith(' ' + request.path));
      return known ? refused(405, '请求方法不对') : refused(404, '接口不存在');
    }
    if (request.bodyError) return refused(400, '请求内容不是有效的 JSON');
    const body = request.method === 'POST' ? request.body : {};
    if (request.method === 'POST' && !isObject(body)) return invalid('', '请求体必须是 JSON 对象');
    let who = null;
    if (route.auth) {
      who = bearer(request.headers);
      if (who.refusal) return who.refusal;
    }
    return route.run(body, who, request.query);
  }

  // Test-mode controls, reached only through the server's test routes.
  const control = {
    lastCode: (phone) => (codes.get(phone) || {}).code || null,
    setVersion: (v) => { version = Object.assign({}, v); },
    setNotices: (items) => { notices = Array.isArray(items) ? items : []; },
    setDisabled: (phone, disabled) => { userOf(phone).disabled = Boolean(disabled); },
    reads: () => reads.slice(),
    items: (phone) => {
      const u = users.get(phone);
      return u ? [...u.data.items.values()].map((it) => Object.assign({}, it)) : [];
    },
  };

  return { handle, control };
}

module.exports = { createService, PUSH_LIMIT, PULL_LIMIT, DELETE_PHRASE };
