// A nesting panel whose layout is read from a project of a few rectangles,
// as the workspace's page checks start it. Page code reaches the page's
// modules by importing them.
'use strict';
const { openPage, pressNestAction } = require('./page-helpers.js');
const { installDesktopSave, installToastWatcher } = require('./documents-stand-ins.js');

const AUTO = { modeChosen: true, manufacturingMode: 'AUTO' };

const idle = (page) => page.waitForFunction(() => !document.querySelector('.dlgov[data-busy]'), null, { timeout: 60000 });
const waitToast = (page, re) => page.waitForFunction((src) => window.__toasts.some((t) => new RegExp(src).test(t.text)), re.source);

// The live session's layout, read in the page.
const session = (page, read) => page.evaluate('(async () => { const { NEST_SESSION } = await import(\'./workspace/nesting-ui.js\');'
  + ' return (' + String(read) + ')(NEST_SESSION); })()');

// Layout text of rectangles [id, x, y, w, h] on a sheet, made by the page's engine.
function rectanglesProject(rects, sheet) {
  return async ([list, stock]) => {
    const { SheetManufacturing } = await import('./manufacturing/sheet-manufacturing.js');
    const layout = new SheetManufacturing.NestingLayout(stock);
    for (const [id, x, y, w, h] of list) {
      layout.edit('nesting.addEntities', { id, entities: [{ type: 'POLYLINE', layer: 'CUT', closed: true,
        points: [{ x, y }, { x: x + w, y }, { x: x + w, y: y + h }, { x, y: y + h }] }] });
    }
    const text = layout.serialize();
    layout.free();
    return text;
  };
}

// Three 100 × 50 rectangles A, B, C side by side on a 1500 × 3000 sheet.
const THREE = [['A', 10, 200, 100, 50], ['B', 210, 200, 100, 50], ['C', 410, 200, 100, 50]];

async function openNestingPanel(page) {
  await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
  for (let i = 0; i < 8 && !(await page.isVisible('#nestbtn')); i++) await page.click('[data-flow="next"]');
  await page.click('#nestbtn');
}

// The t1 component's nesting panel with its layout replaced by `rects`.
async function panelWithRectangles(site, rects = THREE, options = {}) {
  const opened = await openPage(site, Object.assign({ storage: AUTO, query: '?screen=t1', csp: true }, options));
  const { page } = opened;
  await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
  await page.evaluate(installDesktopSave);
  await page.evaluate(installToastWatcher);
  await openNestingPanel(page);
  await page.waitForSelector('[data-nestlayer="material"], [data-start="new"]');
  if (await page.isVisible('[data-start="new"]')) await page.click('[data-start="new"]');
  await page.waitForSelector('[data-nestlayer="material"]');
  await idle(page);
  await page.evaluate(() => document.querySelector('[data-nest="layer-import"]').click());
  const text = await page.evaluate(rectanglesProject(), [rects, { width: 1500, height: 3000 }]);
  await chooseProject(page, text, 'parts.json');
  return opened;
}

// Gives the import stage's project chooser a file of this text, and waits until it is taken in and saved.
async function chooseProject(page, text, name) {
  await page.evaluate(([body, file]) => {
    const input = document.querySelector('[data-project-file]');
    const dt = new DataTransfer();
    dt.items.add(new File([body], file));
    input.files = dt.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
  }, [text, name]);
  await page.waitForFunction(() => __modules.NEST_SESSION.projectImported === true
    && __modules.NEST_SESSION.saveState === 'saved');
  // the worker's import ends once the page has taken the layout in
  await idle(page);
}

// Goes to a stage of the panel through its own action.
const toStage = (page, id) => pressNestAction(page, 'layer-' + id, '.nest-stages');

module.exports = { AUTO, THREE, idle, waitToast, session, panelWithRectangles, chooseProject, openNestingPanel, toStage };
