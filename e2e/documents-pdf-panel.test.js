// The work-sheet PDF panel on the real page in Chromium, with a desktop
// bridge stand-in: cancel, failure and success of the save, the number used
// only after a success, late results dropped, refusals as toasts.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { serve } = require('../config/static-server.js');
const { launchBrowser } = require('./browser.js');
const { checkPdf } = require('../app/tests/helpers/documents-pdf-checks.js');
const { installDesktopSave } = require('./documents-stand-ins.js');


test('the PDF panel saves, cancels and fails as the user sees it', async (t) => {
  const server = await serve(path.join(__dirname, '..', 'app'), 0);
  const browser = await launchBrowser();
  t.after(async () => { await browser.close(); server.close(); });
  const base = `http://127.0.0.1:${server.address().port}/`;
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(base + 'index.html');
  await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
  await page.evaluate(() => window.__pageModules);
  // The page's own modules draw the sheet; only the desktop bridge is a stand-in.
  await page.evaluate(installDesktopSave);

  const toastIs = (text) => page.waitForFunction((x) => {
    const el = document.querySelector('.toast');
    return el && el.textContent === x;
  }, text, { timeout: 60000 });
  const clickSave = () => page.evaluate(() => {
    const b = document.querySelector('#wogo');
    b.click();
    return [b.textContent, b.disabled];
  });

  await page.evaluate(() => { __modules.S.cur = null; __modules.openPdfSheet(); });
  await toastIs('请先选择构件');

  await page.evaluate(() => __modules.go('calc', 's1'));
  await page.evaluate(() => document.querySelector('#pdfbtn').click());
  await page.waitForSelector('#exov[data-export-kind="pdf"] #wono');
  const no1 = await page.$eval('#wono', (el) => el.value);
  assert.match(no1, /^OV-\d{6}-001$/);
  assert.equal(await page.$eval('#exov', (el) => el.querySelector('#woshare')), null);
  // The page counts as the desktop shell once it has seen the bridge.
  const desktop = await page.evaluate(() => __modules.isDesktopShell());
  const where = desktop ? '系统「另存为」选择位置' : '保存到浏览器下载位置';
  assert.ok((await page.$eval('#exov', (el) => el.textContent)).includes(where + ' · 保存成功后使用作业单号。'));

  await page.evaluate(() => { window.__answers.push(''); });
  assert.deepEqual(await clickSave(), ['生成中…', true]);
  await toastIs('已取消保存，可在当前页面重试');
  assert.equal(await page.evaluate(() => __modules.S.wo), null);
  assert.equal(await page.$eval('#wogo', (b) => b.textContent), '保存 PDF');

  await page.evaluate(() => { window.__answers.push(() => Promise.reject('写入失败：磁盘已满')); });
  await clickSave();
  await toastIs('保存失败：写入失败：磁盘已满');
  assert.equal(await page.evaluate(() => __modules.S.wo), null);

  await page.evaluate(() => { window.__answers.push('/home/u/work.pdf'); });
  await clickSave();
  await toastIs('已保存：/home/u/work.pdf');
  assert.equal(await page.$('#exov'), null);
  const saved = await page.evaluate(() => {
    const s = window.__saves[window.__saves.length - 1];
    return { name: s.name, mime: s.mime, bytes: s.bytes, wo: __modules.S.wo, title: __modules.pageOf('s1').name };
  });
  assert.equal(saved.mime, 'application/pdf');
  assert.ok(saved.name.endsWith('-作业单-' + no1 + '.pdf'), saved.name);
  assert.equal(saved.wo.n, 1);
  assert.deepEqual(saved.wo.used, [no1]);
  // s1 prints its plan view too, on a page of its own when the first is full.
  const pdf = Buffer.from(saved.bytes);
  const pages = (pdf.toString('latin1').match(/\/Type \/Page /g) || []).length;
  assert.ok(pages >= 1);
  checkPdf(pdf, { pages, title: saved.title + ' 下料作业单 ' + no1, images: Array(pages).fill({ w: 1654, h: 2339, kind: 'gray' }) });

  // A generation that finishes after the panel closed is dropped without a word.
  await page.evaluate(() => __modules.openPdfSheet());
  assert.match(await page.$eval('#wono', (el) => el.value), /-002$/);
  const savesBefore = await page.evaluate(() => window.__saves.length);
  await page.evaluate(() => { document.querySelector('#wogo').click(); __modules.ovClose(); });
  await page.waitForTimeout(4000);
  assert.equal(await page.evaluate(() => window.__saves.length), savesBefore);
  assert.doesNotMatch(await page.evaluate(() => (document.querySelector('.toast') || {}).textContent || ''), /生成失败/);

  // A typed number is used as typed but does not move the day's counter.
  await page.evaluate(() => __modules.openPdfSheet());
  await page.evaluate(() => {
    document.querySelector('#wono').value = ' 手写-7 ';
    document.querySelector('#wonote').value = '3 号炉';
    window.__answers.push('/home/u/typed.pdf');
  });
  await clickSave();
  await toastIs('已保存：/home/u/typed.pdf');
  const wo = await page.evaluate(() => __modules.S.wo);
  assert.equal(wo.n, 1);
  assert.deepEqual(wo.used, [no1, '手写-7']);

  // A capture that yields no drawing (the figure hook answers null).
  await page.evaluate(() => { window.figGeo = () => null; __modules.openPdfSheet(); });
  await clickSave();
  await toastIs('生成失败：作业单展开图几何无效');
  assert.ok(await page.$('#exov'));
  assert.deepEqual(errors, []);
});
