// A new user's Chromium profile on the page the service stand-in serves, and
// the account panel's steps the account tests share.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { launchBrowser } = require('./browser.js');

// options: browserArgs (extra Chromium flags), beforeLoad(page).
async function newProfile(t, origin, options = {}) {
  const browser = await launchBrowser(options.browserArgs || []);
  t.after(() => browser.close());
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  if (options.beforeLoad) await options.beforeLoad(page);
  await page.goto(origin + '/index.html');
  await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
  // A first start asks for the machining mode.
  await page.click('[data-first-mode="manual"]');
  await page.waitForSelector('[data-first-mode]', { state: 'detached' });
  return { browser, context: browser.context, page, errors };
}

const lineIs = (page, sel, re, timeout = 20000) => page.waitForFunction(([q, src]) => {
  const el = document.querySelector(q);
  return el && new RegExp(src).test(el.textContent);
}, [sel, re.source], { timeout });

async function openAccount(page) {
  await page.click('#navbtn');
  await page.click('[data-navaccount]');
  await page.waitForSelector('.dlgov .vpanel');
}

// From the account panel's login form to logged in, with the stand-in's test code.
async function logInBySms(page, s, phone) {
  await page.fill('#vphone', phone);
  await page.click('#vsms');
  await lineIs(page, '#verr', /^测试验证码已生成$/);
  await page.type('#vcode', s.service.control.lastCode(phone));
  await page.waitForSelector('#vsyncbox');
}

const SYNCED = /^已同步 · |^同步完成/;

async function switchSyncOn(page) {
  await page.click('#vsyncbox summary');
  await lineIs(page, '#vsynctoggle', /^开启云同步$/);
  await page.click('#vsynctoggle');
  await lineIs(page, '#vsyncstatus', SYNCED);
}

// Every file under dir that holds one of the tokens, as UTF-8 or UTF-16 text.
function filesHolding(dir, tokens) {
  const hits = [];
  const walk = (d) => {
    if (!fs.existsSync(d)) return;
    for (const name of fs.readdirSync(d)) {
      const p = path.join(d, name);
      const st = fs.lstatSync(p);
      if (st.isDirectory()) walk(p);
      else if (st.isFile()) {
        const bytes = fs.readFileSync(p);
        if (tokens.some((tok) => bytes.includes(Buffer.from(tok)) || bytes.includes(Buffer.from(tok, 'utf16le')))) hits.push(p);
      }
    }
  };
  walk(dir);
  return hits;
}

module.exports = { newProfile, lineIs, openAccount, logInBySms, switchSyncOn, filesHolding, SYNCED };
